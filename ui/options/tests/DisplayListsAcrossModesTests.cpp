// The display lists of one mode after an element was hidden in another, as a user gets there in
// the running main dialog over the shipped modes: P hidden in the alloy mode and saved, the mining
// mode picked on the mode page (which loads its method), its display settings opened. Every
// element the mining results report stays in exactly one of the two lists.
#include "../../shell/tests/PageLayout.h"
#include "common/Elements.h"
#include "interfaces/QelElementList.h"
#include "options/CustomDisplayDlg.h"
#include "pages/SetupPage.h"
#include "platform/gui/Controls.h"
#include "shell/Mode.h"
#include "testing/MainDialogTest.h"
#include "testing/TestRun.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QListWidget>

namespace {

using C = CCustomDisplayDlg;
using plat::gui::FindControl;
using uitest::Pump;

class DisplayListsAcrossModesTest : public uitest::MainDialogTest {
protected:
    static void SetUpTestSuite() { CSetupInst::SetPageCreator(C::kPageIndex, CreateSetupPage<C>); }
    static void TearDownTestSuite() { CSetupInst::SetPageCreator(C::kPageIndex, nullptr); }
    void SetUp() override { OpenMainDialog({}, {.mode = kModeAlloy}); }
    void TearDown() override {
        if (engine_) engine_->Stop();
        engine_.Reset();
        uitest::MainDialogTest::TearDown();
    }

    C* Open() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->OpenPage(C::kPageIndex, 0, 0, nullptr);
        Pump();
        return dynamic_cast<C*>(Settings()->Page(C::kPageIndex));
    }
    static QStringList Items(QWidget* page, int id) {
        QStringList items;
        auto* list = FindControl<QListWidget>(page, id);
        for (int i = 0; list && i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
    static void Click(QWidget* page, int id) {
        auto* button = FindControl<QAbstractButton>(page, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
        Pump();
    }
    // The mode picked on the mode page as a user taps it.
    void PickMode(int modeId) {
        dialog_->ShowPage(CMainDlg::kModePage);
        Pump();
        auto* list = FindControl<QListWidget>(dialog_->PageAt(CMainDlg::kModePage), CMode::kModeList);
        ASSERT_NE(list, nullptr);
        const std::u16string title = context_.Mode(modeId)->GetTitle();
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < list->count() && !item; ++i)
            if (list->item(i)->text().startsWith(QString::fromStdU16String(title))) item = list->item(i);
        ASSERT_NE(item, nullptr) << "the mode page offers mode " << modeId;
        list->clearSelection();
        item->setSelected(true);
        list->setCurrentItem(item);
        emit list->itemClicked(item);
        Pump();
        // A mode of several methods offers them: its first one, as stored.
        auto* methods = FindControl<QListWidget>(dialog_->PageAt(CMainDlg::kModePage), CMode::kMethodList);
        if (methods && methods->isVisible() && methods->count() > 1) {
            methods->setCurrentRow(0);
            emit methods->itemClicked(methods->item(0));
        }
        ASSERT_TRUE(uitest::WaitUntil([&] { return context_.CurrentMode() && context_.CurrentMode()->GetModeId() == modeId; },
                                      "the picked mode made current"));
        // What the UI component hands on from the mode-changed event.
        dialog_->OnModeChanged(modeId);
        Pump();
    }
    // The element symbols a simulated test of the current mode reports.
    QStringList Reported() {
        if (!engine_) engine_ = uitest::StartEngine();
        const uitest::Events events = uitest::RunTest(engine_.Get());
        uitest::Deliver(*dialog_, events);
        QStringList symbols;
        QelPtr<QelAnalysisResult> result = uitest::ResultOf(events);
        EXPECT_TRUE(result) << "the test ended with a result";
        QelPtr<QelElementList> list;
        if (!result || FAILED(result->GetElementList(list.Out())) || !list) return symbols;
        for (int i = 0; i < list->GetRowCount(); ++i) {
            const char16_t* symbol = list->GetRows()[i].symbol;
            symbols << QString::fromUtf16(symbol, symbol[1] ? 2 : 1).trimmed();
        }
        return symbols;
    }

    // P hidden on the alloy mode's display settings and saved.
    void HidePInAlloy() {
        C* page = Open();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(Items(page, C::kShownList).contains(QStringLiteral("P")));
        auto* shown = FindControl<QListWidget>(page, C::kShownList);
        shown->clearSelection();
        for (QListWidgetItem* item : shown->findItems(QStringLiteral("P"), Qt::MatchExactly)) item->setSelected(true);
        Click(page, C::kToHidden);
        Click(page, CSetupPage::kSaveButton);
        ASSERT_EQ(Items(page, C::kHiddenList), QStringList{QStringLiteral("P")});
    }
    // The mining mode's lists as its page shows them now, then every element a mining test
    // reports in exactly one of them; nothing hidden there, as nothing was hidden in that mode.
    void ExpectMiningListsEveryReportedElement() {
        C* page = Open();
        ASSERT_NE(page, nullptr);
        const QStringList shown = Items(page, C::kShownList);
        const QStringList hidden = Items(page, C::kHiddenList);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(u' ').toStdString() << ": hidden in the alloy mode only";
        const QStringList reported = Reported();
        ASSERT_TRUE(reported.contains(QStringLiteral("P"))) << "the mining results report P";
        for (const QString& symbol : reported)
            EXPECT_EQ(shown.count(symbol) + hidden.count(symbol), 1) << symbol.toStdString();
    }

    QelPtr<QelMeasurementEngine> engine_;
};

} // namespace

TEST_F(DisplayListsAcrossModesTest, AnElementHiddenInTheAlloyModeStaysListedInTheMiningMode) {
    uitest::LogIn(*dialog_);
    HidePInAlloy();
    // Opened before any mining test, right after the switch loaded the mining method.
    PickMode(kModeMining);
    ExpectMiningListsEveryReportedElement();

    // Back in the alloy mode P is still hidden there, and listed once.
    PickMode(kModeAlloy);
    C* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Items(page, C::kHiddenList), QStringList{QStringLiteral("P")});
    EXPECT_FALSE(Items(page, C::kShownList).contains(QStringLiteral("P")));

    PickMode(kModeMining);
    ASSERT_NE(Open(), nullptr);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("display-settings-mining-after-alloy"), [&] {
        Settings()->OpenPage(C::kPageIndex, 0, 0, nullptr);
        Pump();
    });
}

TEST_F(DisplayListsAcrossModesTest, AfterAnAlloyTestAndARestartTheMiningModeStillListsTheElementHiddenInTheAlloyMode) {
    uitest::LogIn(*dialog_);
    ASSERT_TRUE(Reported().contains(QStringLiteral("P"))) << "the alloy results report P";
    HidePInAlloy();
    if (engine_) engine_->Stop();
    engine_.Reset();
    Restart();
    uitest::LogIn(*dialog_);
    PickMode(kModeMining);
    ExpectMiningListsEveryReportedElement();
}
