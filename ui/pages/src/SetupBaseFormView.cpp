// Setup-page base: white background, setup fonts.
#include "pages/SetupBaseFormView.h"
#include "pages/PageFont.h"
#include "platform/gui/Controls.h"
#include <QLabel>
#include <QPainter>

namespace {

} // namespace

// Paints a plain white page and, each time it is shown, has showEvent run ApplySetupFonts before
// the base handler, so that child controls get their setup font and labels their background
// colour.
CSetupBaseFormView::CSetupBaseFormView(int templateId, int, int, QWidget* parent)
    : QWidget(parent), templateId_(templateId) {}

const QFont& CSetupBaseFormView::SetupFont16() {
    // Built on the first call rather than at program start, because a QFont needs the application
    // object to exist.
    static const QFont font = PageFont(16);
    return font;
}

const QFont& CSetupBaseFormView::SetupFont18() {
    static const QFont font = PageFont(18);
    return font;
}

void CSetupBaseFormView::ApplySetupFonts() {
    // findChildren walks the whole subtree, so nested controls are covered too; one added while
    // the page is visible waits for the next show.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (m_bUseSetupFonts)
            child->setFont(plat::gui::ControlId(child) == kLargeFontControl ? SetupFont18() : SetupFont16());
        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (const auto color = GetBackgroundBrush(label)) {
                // A label fills itself with its palette's Window colour only when auto-fill is on,
                // so both are set.
                label->setAutoFillBackground(true);
                QPalette palette = label->palette();
                palette.setColor(QPalette::Window, *color);
                label->setPalette(palette);
            }
        }
    }
}

void CSetupBaseFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void CSetupBaseFormView::showEvent(QShowEvent* event) {
    ApplySetupFonts();
    QWidget::showEvent(event);
}
