// The test-information setup page (page 6) in the running main dialog as a touch user meets it:
// a label typed on the on-screen keyboard is stored as it is typed, the type and step at once,
// and a fresh main dialog over the same folders shows every definition again.
#include "PageLayout.h"
#include "StandIn.h"
#include "pages/FieldKeyboard.h"
#include "pages/K73Button.h"
#include "pages/SetupPage.h"
#include "platform/gui/Controls.h"
#include "platform/gui/TestInput.h"
#include "results/TestInfoEdit.h"
#include "results/TestInfoSetup.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "testing/PageContextOverStandIn.h"
#include "testing/Wait.h"
#include <QComboBox>
#include <QLineEdit>
#include <deque>

namespace {

using plat::gui::FindControl;
using S = CTestInfoSetup;

// Drives the real touch dialog with scripted input and then reads the stored values back. SetUp
// puts hooks into static setters (page creators, field keyboard, keyboard runner), so TearDown has
// to take them out again. A test queues texts in typed_, gets the page from OpenPage, acts through
// Tap and Choose, and compares the widgets, read by Shown, with the mode's values, read by
// Section.
class TestInfoSetupBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::Load();
        // Section reads from whichever mode is current, so the mode has to be set before a page
        // stores anything.
        GetModeManager(true)->SetCurrentMode(kModeSoil, 0);
        CSetupInst::SetPageCreator(S::kPageIndex, CreateSetupPage<CTestInfoSetup>);
        CSetupInst::SetPageCreator(CTestInfoEdit::kPageIndex, CreateSetupPage<CTestInfoEdit>);
        context_ = uitest::PageContextOverStandIn();
        // The shell's keyboard, its typing scripted: each opening types the next text.
        SetFieldKeyboard([](QLineEdit* field, const std::u16string& prompt) {
            return CKeyBoardEdit::EditWithKeyboard(field, prompt, false);
        });
        // An opening takes one text from the front of typed_. With the queue empty the keyboard is
        // cancelled, so an opening the test did not plan changes nothing and never calls front()
        // on an empty deque.
        CKeyboard::SetRunner([this](CKeyboard& keyboard) {
            if (typed_.empty()) return static_cast<int>(QDialog::Rejected);
            keyboard.SetText(typed_.front());
            typed_.pop_front();
            return static_cast<int>(QDialog::Accepted);
        });
        // The touch flag is static and outlives the fixture; it is kept here so that TearDown can
        // put it back.
        touch_ = CBaseForm::IsTouchPlatform();
    }
    void TearDown() override {
        // The dialog goes first, while the hooks it was built with are still in place. The
        // keyboard runner captures this fixture and must be cleared before the fixture is
        // destroyed.
        dialog_.reset();
        CBaseForm::SetTouchPlatform(touch_);
        CKeyboard::SetRunner(nullptr);
        SetFieldKeyboard(nullptr);
        for (int page : {S::kPageIndex, CTestInfoEdit::kPageIndex}) CSetupInst::SetPageCreator(page, nullptr);
    }
    // The page in the analyser's touch main dialog, a fresh one when the old one is closed (a restart).
    S* OpenPage() {
        // The dialog is kept between calls, so a second call returns to the same instance. A test
        // that wants a restart resets dialog_ first; pages from the old dialog are then dangling
        // and must be fetched again.
        if (!dialog_) {
            dialog_ = std::make_unique<CMainDlg>(context_, true);
            dialog_->resize(plat::gui::kTouchWindowSize);
            dialog_->show();
            uitest::Pump();
        }
        // Two levels of navigation: the main dialog shows its settings page, then that page shows
        // the setup page by index.
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        auto* settings = dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage));
        settings->ShowPage(S::kPageIndex, true);
        uitest::Pump();
        return dynamic_cast<S*>(settings->Page(S::kPageIndex));
    }
    static void Tap(QWidget* page, int id) {
        auto* w = FindControl<QWidget>(page, id);
        ASSERT_NE(w, nullptr) << id;
        // A hidden or disabled widget is refused, because a user could not tap it. The id in the
        // message tells which tap failed.
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << id;
        plat::gui::Tap(w);
        uitest::Pump();
    }
    static void Choose(QWidget* page, int id, int row) {
        auto* combo = FindControl<QComboBox>(page, id);
        ASSERT_TRUE(combo && combo->isVisible());
        combo->setCurrentIndex(row);
        // In Qt, setCurrentIndex does not emit activated, which is kept for a user's choice. It is
        // emitted by hand so that slots connected to that signal run as well.
        emit combo->activated(row);
        uitest::Pump();
    }
    static QString Shown(QWidget* page, int id) { return FindControl<QLineEdit>(page, id)->text(); }
    static std::u16string Section(const std::u16string& key, const char16_t* section = u"res_test_info") {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        plat::Variant v;
        if (!mode || FAILED(mode->GetSectionValue(section, key.c_str(), &v))) return u"<none>";
        return std::u16string(plat::BstrView(v.bstrVal));
    }

    PageContext context_;
    std::unique_ptr<CMainDlg> dialog_;
    std::deque<std::u16string> typed_;
    bool touch_ = false;
};

} // namespace

TEST_F(TestInfoSetupBindingsTest, WhatTheKeyboardTypesIsStoredAtOnceAndAFreshDialogShowsItAgain) {
    S* page = OpenPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->SelectedField(), -1) << "a fresh installation has no field";
    // Buttons and SelectedField count from 0 while the stored keys count from 1: button 1 selects
    // field 1, whose values are Name2 and Type2.
    Tap(page, S::kUsedButtons[1]);
    ASSERT_EQ(page->SelectedField(), 1);
    // Two openings are planned: the tap on the name takes the first text, the later tap on the
    // step takes "0".
    typed_ = {u"Номер плавки", u"0"};
    Tap(page, S::kNameEdit);
    EXPECT_EQ(Shown(page, S::kNameEdit), QStringLiteral("Номер плавки"));
    EXPECT_EQ(Section(u"Name2"), u"Номер плавки") << "stored without leaving the field";
    // The label is also kept as a column name for the file export, in a section of its own.
    EXPECT_EQ(Section(u"Col40_Name", u"file_export_customizations_col_order"), u"Номер плавки");
    Choose(page, S::kTypeCombo, 2);
    // The stored type is one more than the combo row: row 2 is stored as 3.
    EXPECT_EQ(Section(u"Type2"), u"3");
    ASSERT_TRUE(FindControl<QWidget>(page, S::kStepEdit)->isVisible());
    // The keyboard's 0 is no step: 1 is stored and shown.
    Tap(page, S::kStepEdit);
    EXPECT_EQ(Shown(page, S::kStepEdit), QStringLiteral("1"));
    // Selecting the other field first means the step is then read from the mode, with its own
    // field no longer on the page.
    Tap(page, S::kUsedButtons[0]);
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    EXPECT_EQ(mode->GetAutoIncrementStep(1), 1);
    typed_ = {u"Цех"};
    Tap(page, S::kNameEdit);
    EXPECT_EQ(Section(u"Name1"), u"Цех");

    // Restarted: both fields come back, the last one selected; choosing field 2 shows its own.
    dialog_.reset();
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    auto* fields = FindControl<QComboBox>(page, S::kFieldCombo);
    ASSERT_EQ(fields->count(), 2);
    EXPECT_EQ(page->SelectedField(), 1);
    EXPECT_EQ(Shown(page, S::kNameEdit), QStringLiteral("Номер плавки"));
    EXPECT_EQ(FindControl<QComboBox>(page, S::kTypeCombo)->currentText(), QStringLiteral("Число АвтоПриращения"));
    EXPECT_EQ(Shown(page, S::kStepEdit), QStringLiteral("1"));
    // Row 0 is the field named "Цех". It was never given the auto-increment type, so its step edit
    // stays hidden.
    Choose(page, S::kFieldCombo, 0);
    EXPECT_EQ(Shown(page, S::kNameEdit), QStringLiteral("Цех"));
    EXPECT_FALSE(FindControl<QWidget>(page, S::kStepEdit)->isVisible());
    EXPECT_EQ(Section(u"Name2"), u"Номер плавки") << "leaving a field as shown keeps it";
    Tap(page, S::kBackButton);
    // Back leads to the CTestInfoEdit page, which is why SetUp registers a creator for that page
    // too.
    EXPECT_TRUE(dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage))->Page(CTestInfoEdit::kPageIndex)->isVisible());
}
