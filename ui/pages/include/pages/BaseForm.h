// The base of the main dialog's five main pages (login, mode, analysis, data, settings):
// their background, the shared main-page font and the link to the main dialog.
#pragma once
#include "platform/gui/Geometry.h"
#include <QFont>
#include <QWidget>
#include <atomic>

class MainDialogLink;

class CBaseForm : public QWidget {
    Q_OBJECT
public:
    static constexpr plat::gui::COLORREF kBackground = 0xD1B7B3;

    explicit CBaseForm(int templateId, QWidget* parent = nullptr);
    CBaseForm();

    int TemplateId() const { return templateId_; }
    void SetMainDialog(MainDialogLink* dialog) { mainDialog_ = dialog; }
    MainDialogLink* MainDialog() const { return mainDialog_; }
    // A Tab or Shift+Tab press while one of the form's controls has the focus moves it to the
    // form's next (previous) control that takes Tab focus; true when the form handled the event.
    virtual bool IsDialogMessageHook(QEvent* event);
    // The dialog-message step on any window: Tab and Shift+Tab move the focus among `dialog`'s
    // own controls without sending the key anywhere, so a key filter cannot see it again.
    static bool HandleDialogKey(QWidget* dialog, QEvent* event);
    // Stored results changed outside the page (the result-group dialog): the data page lists
    // them again; other pages list none.
    virtual void ReloadResultList() {}

    // 16 px, medium weight "Franklin Gothic", shared by every main page.
    static const QFont& MainPageFont();
    // The touch platform leaves a wider band at the bottom for the button row.
    static void SetTouchPlatform(bool touch) { touchPlatform_ = touch; }
    static bool IsTouchPlatform() { return touchPlatform_; }
    // The rectangle the background fills: the client area grown by 5 px on every side, its bottom
    // 30 px (touch) or 10 px (PC) above the client area's bottom.
    static QRect BackgroundRect(const QRect& client, bool touch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int templateId_ = 0;
    MainDialogLink* mainDialog_ = nullptr;
    static std::atomic<bool> touchPlatform_;
};
