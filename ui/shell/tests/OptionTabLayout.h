// Option pages are laid out as the user sees them: their test-conditions container on the settings
// page of a real main dialog of the desktop and of the touch layout, in the place of the dialog's
// own container, with the page's tab selected. The whole dialog is audited and kept as a screenshot.
#pragma once
#include "PageLayout.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelSystemControl.h"
#include "pages/SystemAccess.h"
#include <QTabBar>

namespace pagelayout {

// The tab of the container that shows the page (-1 none).
inline int TabOfPage(const CTestCondition2& container, const QWidget& page) {
    for (int tab = 0; tab < container.Tabs()->count(); ++tab)
        if (container.PageOfTab(tab) == &page) return tab;
    return -1;
}

// context: what the dialog's pages are given; page: one of the container's option pages; prepare brings it into the state to audit once it is shown.
inline void ExpectTabFitsEverySize(const PageContext& context, CTestCondition2& container, QWidget& page,
                                   const QString& name, const std::function<void()>& prepare = [] {}) {
    QWidget* const oldParent = container.parentWidget();
    const QRect oldGeometry = container.geometry();
    const bool wasVisible = container.isVisible();
    const bool oldTouch = CBaseForm::IsTouchPlatform();
    // A dialog made here takes the system's main window; a running program's gets it back.
    auto* running = qobject_cast<CMainDlg*>(container.window());
    QelEventHub* const hub = GetEventHub(true);
    void* const hubWindow = hub ? hub->GetMainWindow() : nullptr;
    for (const Size& size : kSizes) {
        {
            CMainDlg dialog(context, size.touch);
            dialog.resize(size.window);
            dialog.CompleteLogin();
            dialog.show();
            dialog.ShowPage(CMainDlg::kSettingsPage);
            auto* setup = dynamic_cast<CSetupInst*>(dialog.PageAt(CMainDlg::kSettingsPage));
            ASSERT_NE(setup, nullptr);
            setup->ShowPage(0, true);
            QCoreApplication::processEvents();
            CTestCondition2* own = setup->TestConditions();
            ASSERT_NE(own, nullptr);
            const QRect area = own->geometry();
            own->hide();
            container.setParent(setup);
            container.setGeometry(area);
            container.show();
            QCoreApplication::processEvents();
            // Its tab when the mode offers one, else by its kind as the pages that open it do.
            if (const int tab = TabOfPage(container, page); tab >= 0) {
                container.Tabs()->setCurrentIndex(tab);
            } else {
                for (int option = 0; option < CTestCondition2::kOptionPageCount; ++option)
                    if (container.OptionPage(static_cast<CTestCondition2::Option>(option)) == &page)
                        container.SelectPage(option + 2);
            }
            QCoreApplication::processEvents();
            prepare();
            QCoreApplication::processEvents();
            EXPECT_TRUE(page.isVisible()) << size.name;
            EXPECT_TRUE(plat::gui::LaysOutCleanly(dialog, size.window)) << size.name;
            SaveScreenshot(dialog, name + QLatin1Char('-') + QLatin1String(size.name));
            container.hide();
            container.setParent(oldParent);
        }
        if (hub) hub->SetMainWindow(hubWindow);
        if (QelSystemControl* control = GetSystemControlWrapper(true); control && running)
            control->SetMainWindow(static_cast<QWidget*>(running), CMainDlg::kMessageBoxRequest,
                                   CMainDlg::kOtherRequest);
    }
    container.setGeometry(oldGeometry);
    container.setVisible(wasVisible);
    CBaseForm::SetTouchPlatform(oldTouch);
}

} // namespace pagelayout
