// The result-group dialog and its add dialog driven by control id over the real result-groups
// service: adding older and newer results, count 0, a cancelled add, removing, an average checked
// by hand, an earlier average's read-only group, and the layout of both dialogs at both sizes.
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "DialogClicks.h"
#include "PageLayout.h"
#include "results/AddResultToGroupDlg.h"
#include "results/ResultGroupDlg.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestInput.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "pages/FieldKeyboard.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

using plat::gui::FindControl;
constexpr int kMode = 5;

// The add dialog's answer: the choice to make, the count to type, OK or "Отмена"; what it showed.
struct AddAnswer {
    bool older = true;
    QString count;
    bool confirm = true;
};
// Filled before the script touches a control, so it tells what the dialog opened with and not what
// was entered.
struct AddShown {
    bool older = false;
    bool newer = false;
    QString count;
};

// Installs a runner that plays the user in the add dialog. It holds the answer as a copy but shown
// as a bare pointer, so the target has to live until the dialog has run.
void AnswerAddDialog(const AddAnswer& answer, AddShown* shown) {
    CAddResultToGroupDlg::SetRunner([answer, shown](CAddResultToGroupDlg& d) {
        d.show();
        QCoreApplication::processEvents();
        auto* older = FindControl<QRadioButton>(&d, CAddResultToGroupDlg::kOlder);
        auto* newer = FindControl<QRadioButton>(&d, CAddResultToGroupDlg::kNewer);
        auto* count = FindControl<QLineEdit>(&d, CAddResultToGroupDlg::kCount);
        shown->older = older->isChecked();
        shown->newer = newer->isChecked();
        shown->count = count->text();
        Click(&d, answer.older ? CAddResultToGroupDlg::kOlder : CAddResultToGroupDlg::kNewer);
        // Goes straight into the field, past the keyboard that a tap opens on a touch screen.
        count->setText(answer.count);
        Click(&d, answer.confirm ? CAddResultToGroupDlg::kOk : CAddResultToGroupDlg::kCancel);
        return d.result();
    });
}

// The active selection, the last add choice and the dialogs' runners live outside the dialog
// objects and would carry over from case to case. SetUp therefore resets the first two and
// installs a runner, and TearDown takes the runners out again.
class ResultGroupDialog : public standin::PageTest {
protected:
    void SetUp() override {
        StartWithoutResults(kMode);
        QelPtr<QelResultGroups> groups;
        ASSERT_GE(standin::System()->GetResultGroups(groups.Out()), 0);
        groups->NewActiveSelection();
        // LastAddChoice hands out shared state by reference. The default put back here opens the
        // add dialog on Старый with count 5, which the first step of the walk below expects.
        ResultGroupEditor::LastAddChoice() = AddResultsChoice{};
        context_ = ServiceContext();
        context_.strings = &plat::gui::StringTable::Instance();
        context_.prompter = &prompter_;
        // The dialog opens in sight; the test plays the user until it closes it.
        oldRunner_ = CResultGroupDlg::SetRunner([](CResultGroupDlg& d) {
            // Returning at once lets DoModal come back while the window stays visible, so the test
            // body can go on clicking in it. Accepted says nothing here about how the dialog was
            // closed.
            d.show();
            QCoreApplication::processEvents();
            return static_cast<int>(QDialog::Accepted);
        });
    }
    void TearDown() override {
        CResultGroupDlg::SetRunner(oldRunner_);
        CAddResultToGroupDlg::SetRunner(nullptr);
    }

    // The shown result has to be set before DoModal, as it decides the first view: an average
    // opens on its own group, null or a plain result on the active selection. The caller owns the
    // dialog and may have several open.
    std::unique_ptr<CResultGroupDlg> Open(QelAnalysisResult* shown = nullptr) {
        auto d = std::make_unique<CResultGroupDlg>(context_);
        d->SetShownResult(shown);
        d->DoModal();
        return d;
    }
    // "Доб." with the add dialog answered.
    AddShown Add(CResultGroupDlg& d, const AddAnswer& answer) {
        // The runner writes into this local through a pointer, which holds because Click runs the
        // add dialog to its end before returning. The next Add installs a new runner with a new
        // target.
        AddShown shown;
        AnswerAddDialog(answer, &shown);
        Click(&d, CResultGroupDlg::kAddButton);
        return shown;
    }
    static QListWidget* Members(CResultGroupDlg& d) { return FindControl<QListWidget>(&d, CResultGroupDlg::kMemberList); }
    static QComboBox* View(CResultGroupDlg& d) { return FindControl<QComboBox>(&d, CResultGroupDlg::kViewCombo); }
    static std::vector<int> MemberIds(CResultGroupDlg& d) { return ListedIds(&d, CResultGroupDlg::kMemberList); }
    // The buttons a user sees, in the dialog's order.
    static std::vector<int> VisibleButtons(CResultGroupDlg& d) {
        // isVisible needs the dialog itself to be on screen, which Open sees to. The fixed order
        // of ids lets the result be compared with the two button lists below by ==.
        std::vector<int> ids;
        for (int id : {CResultGroupDlg::kAddButton, CResultGroupDlg::kRemoveButton, CResultGroupDlg::kClearButton,
                       CResultGroupDlg::kAverageButton, CResultGroupDlg::kCopyButton, CResultGroupDlg::kCloseButton})
            if (FindControl<QWidget>(&d, id)->isVisible()) ids.push_back(id);
        return ids;
    }
    // The user picks an entry of "Обзор:".
    static void PickView(CResultGroupDlg& d, int index) {
        // setCurrentIndex sends no activated signal, as Qt keeps that for a choice made by the
        // user, so it is emitted by hand to make the dialog react.
        View(d)->setCurrentIndex(index);
        emit View(d)->activated(index);
        QCoreApplication::processEvents();
    }
    // Ids 1 ... 12 of the current mode with status 1, and rows that adding must pass over.
    static void StoreFixture() {
        // Seventeen rows can be added: 1 to 12 and 16 to 20. Rows 13 to 15 lie between them, each
        // barred for one reason, so an add that crosses the gap goes from 12 straight to 16.
        for (int id = 1; id <= 12; ++id) standin::InsertRow(id, kMode, 1);
        standin::InsertRow(13, 15, 1);                                  // another mode
        standin::InsertRow(14, kMode, 2);                               // stopped
        standin::InsertRow(15, kMode, 1, "2026-12-21 09:00:00.000", 3);  // an average
        for (int id = 16; id <= 20; ++id) standin::InsertRow(id, kMode, 1);
    }

    PageContext context_;
    plat::gui::ScriptedPrompter prompter_;
    CResultGroupDlg::Runner oldRunner_;
};

// An editable group offers no copy button, and an earlier average's group offers just copying and
// closing. Both lists keep the id order of VisibleButtons, or the comparisons would fail.
const std::vector<int> kEditableButtons = {CResultGroupDlg::kAddButton, CResultGroupDlg::kRemoveButton,
                                           CResultGroupDlg::kClearButton, CResultGroupDlg::kAverageButton,
                                           CResultGroupDlg::kCloseButton};
const std::vector<int> kReadOnlyButtons = {CResultGroupDlg::kCopyButton, CResultGroupDlg::kCloseButton};

// Both ends are included and more is appended: Ids(1, 12, {16, 17}) gives 14 ids.
std::vector<int> Ids(int from, int to, std::vector<int> more = {}) {
    std::vector<int> ids;
    for (int id = from; id <= to; ++id) ids.push_back(id);
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
}

} // namespace

TEST_F(ResultGroupDialog, AddsOlderAndNewerResultsAndKeepsTheLastConfirmedChoice) {
    StoreFixture();
    auto d = Open();
    EXPECT_EQ(View(*d)->count(), 1);
    EXPECT_EQ(View(*d)->itemText(0), QStringLiteral("Актив. выбор"));
    EXPECT_EQ(VisibleButtons(*d), kEditableButtons);
    const std::vector<int> all = Ids(1, 12, {16, 17, 18, 19, 20});
    // The steps build on one another, so their order matters: members is the list after the step,
    // and shown is the choice last confirmed before it. The cancelled step enters Старый and 9,
    // yet the next still opens with Новый and 3. That one asks for six after member 8 and gets 9
    // to 12, 16 and 17. Ten more then find just 18 to 20, so a count above what is left adds the
    // rest.
    struct Step {
        const char* what;
        AddAnswer answer;
        AddShown shown;  // what the add dialog opened with
        std::vector<int> members;
    };
    // One walk of clicks on the same selection.
    const Step steps[] = {
        {"Старый on the empty list: the five oldest", {true, "5"}, {true, false, "5"}, Ids(1, 5)},
        {"count 0 adds nothing", {true, "0"}, {true, false, "5"}, Ids(1, 5)},
        {"an empty count reads as 0", {true, ""}, {true, false, "0"}, Ids(1, 5)},
        {"Новый after the newest member", {false, "3"}, {true, false, "0"}, Ids(1, 8)},
        {"a cancelled add adds nothing and keeps no choice", {true, "9", false}, {false, true, "3"}, Ids(1, 8)},
        {"Новый passes over other modes, stopped tests and averages", {false, "6"}, {false, true, "3"},
         Ids(1, 12, {16, 17})},
        {"Новый up to the newest", {false, "10"}, {false, true, "6"}, all},
        {"Новый on the full list adds nothing", {false, "3"}, {false, true, "10"}, all},
        {"Старый on the full list adds nothing", {true, "3"}, {false, true, "3"}, all},
    };
    for (const Step& s : steps) {
        const AddShown shown = Add(*d, s.answer);
        EXPECT_EQ(shown.older, s.shown.older) << s.what;
        EXPECT_EQ(shown.newer, s.shown.newer) << s.what;
        EXPECT_EQ(shown.count, s.shown.count) << s.what;
        EXPECT_EQ(MemberIds(*d), s.members) << s.what;
    }
    // "Очистить", then Новый on the empty list: the newest, backwards, listed oldest first.
    Click(d.get(), CResultGroupDlg::kClearButton);
    EXPECT_TRUE(MemberIds(*d).empty());
    // With no member to start from, Новый takes 20, 19 and 18, where Старый would take 1, 2 and 3.
    Add(*d, {false, "3"});
    EXPECT_EQ(MemberIds(*d), Ids(18, 20));
    // A second dialog works on the same active selection.
    EXPECT_EQ(MemberIds(*Open()), Ids(18, 20));
}

// Follows a count from the tap to the added members: the tap opens the keyboard through the field
// hook, the scripted keyboard enters 7 and confirms, and OK then reads the filled field. The tap
// therefore has to come before OK, and the add script writes nothing itself.
TEST_F(ResultGroupDialog, OnTheTouchScreenTheCountIsTypedOnTheKeyboard) {
    StoreFixture();
    // The shell's keyboard, as the module installs it; the user types 7 on it.
    SetFieldKeyboard([](QLineEdit* field, const std::u16string& prompt) {
        return CKeyBoardEdit::EditWithKeyboard(field, prompt, false);
    });
    QString prompt;
    auto oldKeyboard = CKeyboard::SetRunner([&prompt](CKeyboard& k) {
        prompt = FindControl<QLabel>(&k, CKeyboard::kPromptLabel)->text();
        k.EditLine()->setText(QStringLiteral("7"));
        k.Confirm();
        return k.result();
    });
    const bool oldTouch = CBaseForm::IsTouchPlatform();
    CBaseForm::SetTouchPlatform(true);
    auto d = Open();
    CAddResultToGroupDlg::SetRunner([](CAddResultToGroupDlg& add) {
        add.show();
        QCoreApplication::processEvents();
        plat::gui::Tap(FindControl<QLineEdit>(&add, CAddResultToGroupDlg::kCount));
        Click(&add, CAddResultToGroupDlg::kOk);
        return add.result();
    });
    Click(d.get(), CResultGroupDlg::kAddButton);
    // Touch mode, the keyboard's runner and the field hook are shared beyond this case, so they
    // are undone here; the add dialog's runner is left to TearDown.
    CBaseForm::SetTouchPlatform(oldTouch);
    CKeyboard::SetRunner(oldKeyboard);
    SetFieldKeyboard(nullptr);
    EXPECT_EQ(prompt, QStringLiteral("Номер для доб."));
    EXPECT_EQ(MemberIds(*d), Ids(1, 7));
    EXPECT_EQ(ResultGroupEditor::LastAddChoice().count, 7);
}

TEST_F(ResultGroupDialog, RemoveTakesTheSelectedMemberAndNeedsASelection) {
    StoreFixture();
    auto d = Open();
    Add(*d, {true, "3"});
    auto* remove = FindControl<QPushButton>(d.get(), CResultGroupDlg::kRemoveButton);
    EXPECT_TRUE(remove->isVisible());
    EXPECT_FALSE(remove->isEnabled());
    // Row 1 is the second member, id 2, so 1 and 3 remain. The selection goes with the removed
    // row, which disables the button again.
    Members(*d)->setCurrentRow(1);
    EXPECT_TRUE(remove->isEnabled());
    Click(d.get(), CResultGroupDlg::kRemoveButton);
    EXPECT_EQ(MemberIds(*d), (std::vector<int>{1, 3}));
    EXPECT_FALSE(remove->isEnabled());
    // The service lost it too.
    EXPECT_EQ(MemberIds(*Open()), (std::vector<int>{1, 3}));
}

// Takes one average through its life: made from three members, read back from the store, copied
// into the active selection and opened in another dialog. Later steps start from the state that
// earlier ones left.
TEST_F(ResultGroupDialog, TheAverageOfThreeIsStoredAndItsGroupIsReadOnly) {
    const int a = standin::Store(kMode, standin::At(21, 9), {{u"Fe", 68.2}, {u"Cr", 18.1}, {u"Ni", 9.0}});
    const int b = standin::Store(kMode, standin::At(21, 10), {{u"Fe", 70.4}, {u"Cr", 17.3}, {u"Ni", 10.5}});
    // No chromium here, so Cr has to be divided by two and the others by three. Counting the gap
    // as zero would give 35.4 / 3 = 11.8 and not 17.7.
    const int c = standin::Store(kMode, standin::At(21, 11), {{u"Fe", 71.3}, {u"Ni", 11.1}});
    auto d = Open();
    Add(*d, {true, "5"});
    ASSERT_EQ(MemberIds(*d), (std::vector<int>{a, b, c}));
    Click(d.get(), CResultGroupDlg::kAverageButton);
    EXPECT_TRUE(prompter_.Boxes().empty());

    // The new average is the shown result, selected in "Обзор:", its group read-only.
    QelAnalysisResult* average = d->ShownResult();
    ASSERT_NE(average, nullptr);
    ASSERT_EQ(View(*d)->count(), 2);
    EXPECT_EQ(View(*d)->currentIndex(), 1);
    EXPECT_EQ(View(*d)->itemData(1).toInt(), average->GetId());
    EXPECT_TRUE(View(*d)->itemText(1).contains(QStringLiteral("Avg")));
    EXPECT_EQ(MemberIds(*d), (std::vector<int>{a, b, c}));
    EXPECT_EQ(VisibleButtons(*d), kReadOnlyButtons);
    Members(*d)->setCurrentRow(0);
    EXPECT_EQ(VisibleButtons(*d), kReadOnlyButtons);

    // By hand: Fe (68.2 + 70.4 + 71.3) / 3 = 69.9667; Cr over the two that have it (18.1 + 17.3) / 2
    // = 17.7; Ni (9.0 + 10.5 + 11.1) / 3 = 10.2.
    auto stored = standin::NewResult();
    // Loaded again by id, so the figures checked are the stored ones and not those held by the
    // dialog.
    ASSERT_GE(standin::System()->LoadResult(average->GetId(), stored.Get()), 0);
    QelPtr<QelElementList> elements;
    ASSERT_GE(stored->GetElementList(elements.Out()), 0);
    std::map<std::u16string, double> levels;
    for (int i = 0; i < elements->GetRowCount(); ++i)
        levels[elements->GetRows()[i].symbol] = elements->GetRows()[i].concentration;
    // Asserted before the lookups, because operator[] would add a missing symbol with level 0. It
    // also shows that no further element slipped in.
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_NEAR(levels[u"Fe"], 69.966666666666667, 1e-9);
    EXPECT_NEAR(levels[u"Cr"], 17.7, 1e-9);
    EXPECT_NEAR(levels[u"Ni"], 10.2, 1e-9);
    EXPECT_GE(stored->GetSourceGroupId(), 0);

    // Copied into the active selection that still holds them: no member twice.
    Click(d.get(), CResultGroupDlg::kCopyButton);
    EXPECT_EQ(View(*d)->currentIndex(), 0);
    EXPECT_EQ(VisibleButtons(*d), kEditableButtons);
    EXPECT_EQ(MemberIds(*d), (std::vector<int>{a, b, c}));
    // "Очистить" empties it; the earlier group stays and "Доб. к выбору" copies it back.
    Click(d.get(), CResultGroupDlg::kClearButton);
    EXPECT_TRUE(MemberIds(*d).empty());
    PickView(*d, 1);
    EXPECT_EQ(MemberIds(*d), (std::vector<int>{a, b, c}));
    EXPECT_EQ(VisibleButtons(*d), kReadOnlyButtons);
    Click(d.get(), CResultGroupDlg::kCopyButton);
    EXPECT_EQ(View(*d)->currentIndex(), 0);
    EXPECT_EQ(MemberIds(*d), (std::vector<int>{a, b, c}));
    EXPECT_EQ(VisibleButtons(*d), kEditableButtons);

    // Opened on the average, the dialog shows its group read-only under the average's name.
    auto reopened = Open(average);
    ASSERT_EQ(View(*reopened)->count(), 2);
    EXPECT_EQ(View(*reopened)->currentIndex(), 1);
    EXPECT_EQ(View(*reopened)->itemText(1), QString::fromStdU16String(average->GetDisplayName()));
    EXPECT_EQ(MemberIds(*reopened), (std::vector<int>{a, b, c}));
    EXPECT_EQ(VisibleButtons(*reopened), kReadOnlyButtons);
    // Opened on a result that is no average: the active selection.
    auto member = standin::NewResult();
    ASSERT_GE(standin::System()->LoadResult(a, member.Get()), 0);
    auto plain = Open(member.Get());
    // The stored average is not listed here, as the dialog was opened on another result.
    EXPECT_EQ(View(*plain)->count(), 1);
    EXPECT_EQ(VisibleButtons(*plain), kEditableButtons);
}

// Tries an empty selection and then a single member, since an average needs at least two. The
// refusal comes as a message box and must leave the dialog as it was: one view, no shown result,
// the edit buttons in place.
TEST_F(ResultGroupDialog, BelowTwoMembersNoAverageIsPossible) {
    const int only = standin::Store(kMode, standin::At(21, 9), {{u"Fe", 70.0}});
    for (bool withMember : {false, true}) {
        auto d = Open();
        if (withMember) Add(*d, {true, "5"});
        EXPECT_EQ(MemberIds(*d), withMember ? std::vector<int>{only} : std::vector<int>{});
        Click(d.get(), CResultGroupDlg::kAverageButton);
        ASSERT_FALSE(prompter_.Boxes().empty());
        EXPECT_EQ(prompter_.Boxes().back().text, u"Усреднение невозможно");
        EXPECT_EQ(View(*d)->count(), 1);
        EXPECT_EQ(d->ShownResult(), nullptr);
        EXPECT_EQ(VisibleButtons(*d), kEditableButtons);
    }
    EXPECT_EQ(prompter_.Boxes().size(), 2u);
}

TEST_F(ResultGroupDialog, BothDialogsLayOutCleanlyAtBothSizes) {
    const int a = standin::Store(kMode, standin::At(21, 9), {{u"Fe", 70.0}});
    standin::Store(kMode, standin::At(21, 10), {{u"Fe", 72.0}});
    auto d = Open();
    Add(*d, {true, "5"});
    for (bool readOnly : {false, true}) {
        // Averaging turns the same window into its read-only form, so the second pass lays out the
        // other set of buttons. It needs both results stored above.
        if (readOnly) Click(d.get(), CResultGroupDlg::kAverageButton);
        for (const pagelayout::Size& size : pagelayout::kSizes) {
            EXPECT_TRUE(plat::gui::LaysOutCleanly(*d, size.window)) << size.name << (readOnly ? " read-only" : "");
            pagelayout::SaveScreenshot(*d, QStringLiteral("result-groups-%1%2")
                                               .arg(QLatin1String(readOnly ? "average-" : ""), QLatin1String(size.name)));
        }
    }
    EXPECT_EQ(MemberIds(*d).front(), a);

    CAddResultToGroupDlg add;
    // Answers Rejected at once, without showing or clicking, so DoModal returns and the dialog is
    // left for the layout checks.
    CAddResultToGroupDlg::SetRunner([](CAddResultToGroupDlg&) { return static_cast<int>(QDialog::Rejected); });
    add.DoModal();
    for (const pagelayout::Size& size : pagelayout::kSizes) {
        EXPECT_TRUE(plat::gui::LaysOutCleanly(add, size.window)) << size.name;
        pagelayout::SaveScreenshot(add, QStringLiteral("add-results-%1").arg(QLatin1String(size.name)));
    }
}
