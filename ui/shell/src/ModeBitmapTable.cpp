// The mode pictures, drawn once per process.
#include "shell/ModeBitmapTable.h"
#include "pages/PageFont.h"
#include "shell/Mode.h"
#include <QPainter>
#include <map>

namespace {

QPixmap DrawTile(int resource, const QString& text) {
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
    painter.drawText(QRect(3, 3, 42, 42), Qt::AlignCenter, text);
    return pixmap;
}

}  // namespace

QPixmap DrawModeTile(int resource, int index) {
    return DrawTile(resource, index == CMode::kBackImage ? QStringLiteral("<<") : QString::number(index));
}

const QPixmap* ModeBitmapTable(int modeId) {
    // Every mode shows its own number, whatever its id; a tile is drawn when first asked for and
    // kept, so the pointer stays valid.
    static std::map<int, QPixmap> tiles;
    if (modeId < 0) return nullptr;
    auto it = tiles.find(modeId);
    if (it == tiles.end())
        it = tiles.emplace(modeId, DrawTile(CMode::PictureResource(modeId), QString::number(modeId))).first;
    return &it->second;
}
