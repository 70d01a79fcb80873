// The settings page of the main dialog: the setup menu on the left and every setup page of the
// system beside it, one at a time. Pages find their way back here to show another page by number.
#pragma once
#include "pages/BaseForm.h"
#include "pages/PageContext.h"
#include "pages/PageContextOwner.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Messages.h"
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CSetupBaseFormView;
class CTestCondition2;
class CUserManagementView;
class CUserEditView;
class CUserAddView;
class CGenericTextInputDlg;
class CViewLauncher;
class QListWidget;
class QListWidgetItem;

class CSetupInst : public CBaseForm, public SetupContainer, public PageContextOwner, public plat::gui::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 140;
    static constexpr int kMenuList = 1064;
    static constexpr int kPageCount = 47;
    static constexpr unsigned kPeriodicTableMessage = 0x415;
    static constexpr unsigned kViewRanMessage = 0x416;
    // Return targets of OpenPage.
    static constexpr int kReturnToData = 2;
    static constexpr int kReturnToAnalysis = 3;

    struct PageEntry {
        int index;
        int controlId;  // 0: no page
        const char* className;
    };
    static const std::array<PageEntry, kPageCount>& PageTable();
    // The numbers that have a page, in the order they were once all created at the start (each
    // is now made on its first show or lookup).
    static const std::vector<int>& CreationOrder();

    // A later part of the system puts in the creator of its page; pages without one are empty. A
    // container makes its pages with the creators put in by its OnInitialUpdate.
    using PageCreator = std::function<CSetupBaseFormView*(QWidget* parent)>;
    static void SetPageCreator(int index, PageCreator creator);

    explicit CSetupInst(const PageContext& context, QWidget* parent = nullptr);
    ~CSetupInst() override;

    void OnInitialUpdate();
    void ShowPage(int page, bool show) override;
    void OpenPage(int page, int returnTarget, int tab, void* object);
    void NavigateBack() override;
    void ShowSystemInfoPage() { ShowPage(3, true); }
    bool LaunchSelectedMenuItem(bool force);
    bool IsDialogMessageHook(QEvent* event) override;

    // Makes the page on its first lookup; null for a number without a page.
    CSetupBaseFormView* Page(int index) const override;
    bool IsPageMade(int index) const;
    // Called with every page once it is made (and at once with those already made).
    void SetPageMadeHook(std::function<void(CSetupBaseFormView*)> hook);
    // What the pages created here are given.
    const PageContext& Context() const override { return context_; }
    int PreviousPageIndex() const { return previousPage_; }
    int ReturnTarget() const { return returnTarget_; }
    QListWidget* MenuList() const { return menu_; }
    // Where a page goes when the container has this size.
    QRect PageRectIn(QSize client) const {
        return QRect(pageRect_.left(), pageRect_.top(), client.width() - pageRect_.left() - 10, client.height() - 15);
    }
    // Each made on its first lookup.
    CTestCondition2* TestConditions() const { return Page(0) ? testConditions_ : nullptr; }
    CUserManagementView* UserManagement() const { return Page(8) ? userManagement_ : nullptr; }
    CUserEditView* UserEdit() const { return Page(11) ? userEdit_ : nullptr; }
    CUserAddView* UserAdd() const { return Page(12) ? userAdd_ : nullptr; }
    CGenericTextInputDlg* TextInput() const { return Page(36) ? textInput_ : nullptr; }
    // The periodic table of the calibration spectrum page's chart (null without such a page).
    QWidget* PeriodicTable() const { return periodicTable_; }

    plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM lParam) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreatePage(int index);
    void BuildMenu();
    void Layout();
    void FitMenu();
    CViewLauncher* LauncherOf(QListWidgetItem* item) const;

    const PageContext& context_;
    QListWidget* menu_;
    QRect pageRect_;
    std::vector<CSetupBaseFormView*> pages_;
    std::vector<std::unique_ptr<CViewLauncher>> launchers_;
    CTestCondition2* testConditions_ = nullptr;
    CUserManagementView* userManagement_ = nullptr;
    CUserEditView* userEdit_ = nullptr;
    CUserAddView* userAdd_ = nullptr;
    CGenericTextInputDlg* textInput_ = nullptr;
    int lastInternalItem_ = -1;
    int previousPage_ = -1;
    int returnTarget_ = 0;
    QWidget* periodicTable_ = nullptr;
    std::function<void(CSetupBaseFormView*)> pageMade_;
    std::map<int, PageCreator> creators_;
    std::map<int, std::function<CSetupBaseFormView*(QWidget* parent)>> optionCreators_;
};
