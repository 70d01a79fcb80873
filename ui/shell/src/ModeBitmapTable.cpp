// The mode pictures, drawn once per process.
#include "shell/ModeBitmapTable.h"
#include "pages/PageFont.h"
#include "shell/Mode.h"
#include <QPainter>
#include <vector>

QPixmap DrawModeTile(int resource, int index) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromHsv((resource * 37) % 360, 150, 190);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawRoundedRect(QRect(3, 3, 42, 42), 6, 6);
    painter.setPen(Qt::white);
    painter.setFont(PageFont(14, QFont::Bold));
    painter.drawText(QRect(3, 3, 42, 42), Qt::AlignCenter,
                     index == CMode::kBackImage ? QStringLiteral("<<") : QString::number(index));
    return pixmap;
}

const QPixmap* ModeBitmapTable(int modeId) {
    static const std::vector<QPixmap> table = [] {
        std::vector<QPixmap> tiles;
        for (int id = 0; id < CMode::kBackImage; ++id) tiles.push_back(DrawModeTile(CMode::PictureResource(id), id));
        return tiles;
    }();
    return modeId >= 0 && modeId < static_cast<int>(table.size()) ? &table[static_cast<std::size_t>(modeId)] : nullptr;
}
