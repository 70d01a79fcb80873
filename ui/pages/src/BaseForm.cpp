// Main-page base: background and shared font.
#include "pages/BaseForm.h"
#include "pages/PageFont.h"
#include "platform/gui/PainterDc.h"
#include <QKeyEvent>
#include <QPainter>

// One flag for the whole program, atomic so that threads may read and set it without a lock.
std::atomic<bool> CBaseForm::touchPlatform_{false};

CBaseForm::CBaseForm(int templateId, QWidget* parent) : QWidget(parent), templateId_(templateId) {
    setFont(MainPageFont());
}

CBaseForm::CBaseForm() : QWidget(nullptr) {}

const QFont& CBaseForm::MainPageFont() {
    static const QFont font = PageFont(16);
    return font;
}

// The fill reaches 5 pixels past the left, top and right edges but stops short of the bottom. A
// client 100 high has bottom() 99, so the fill ends at 89, or at 69 on a touch platform.
QRect CBaseForm::BackgroundRect(const QRect& client, bool touch) {
    QRect r = client.adjusted(-5, -5, 5, 5);
    r.setBottom(client.bottom() - (touch ? 30 : 10));
    return r;
}

void CBaseForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(BackgroundRect(rect(), IsTouchPlatform()), plat::gui::ToQColor(kBackground));
}

bool CBaseForm::IsDialogMessageHook(QEvent* event) { return HandleDialogKey(this, event); }

bool CBaseForm::HandleDialogKey(QWidget* dialog, QEvent* event) {
    if (!dialog || !event || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both mean
    // backwards.
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    QWidget* focused = dialog->window()->focusWidget();
    if (!focused || (focused != dialog && !dialog->isAncestorOf(focused))) return false;
    // The focus chain is circular: one lap finds the next control or comes back.
    for (QWidget* next = back ? focused->previousInFocusChain() : focused->nextInFocusChain(); next != focused;
         next = back ? next->previousInFocusChain() : next->nextInFocusChain()) {
        // The chain runs through the whole window, so the ancestor test is what keeps the focus
        // inside this dialog.
        if (dialog->isAncestorOf(next) && next->isVisibleTo(dialog) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
    }
    // No other control can take the focus: the key still counts as handled and the focus stays
    // where it is.
    return true;
}
