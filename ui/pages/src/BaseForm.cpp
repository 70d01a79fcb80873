// Main-page base: background and shared font.
#include "pages/BaseForm.h"
#include "platform/gui/PainterDc.h"
#include <QPainter>

std::atomic<bool> CBaseForm::touchPlatform_{false};

CBaseForm::CBaseForm(int templateId, QWidget* parent) : QWidget(parent), templateId_(templateId) {
    setFont(MainPageFont());
}

CBaseForm::CBaseForm() : QWidget(nullptr) {}

const QFont& CBaseForm::MainPageFont() {
    static const QFont font = []() {
        QFont f(QStringLiteral("Franklin Gothic"));
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        f.setStyleHint(QFont::SansSerif);
        return f;
    }();
    return font;
}

QRect CBaseForm::BackgroundRect(const QRect& client, bool touch) {
    QRect r = client.adjusted(-5, -5, 5, 5);
    r.setBottom(client.bottom() - (touch ? 30 : 10));
    return r;
}

void CBaseForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(BackgroundRect(rect(), IsTouchPlatform()), plat::gui::ToQColor(kBackground));
}
