// The grade-library hub over the stand-in: where each button leads in a grade and in a fingerprint
// mode (a page that is not built is not shown), the fingerprint-library selection in the record
// editor applied once on OK and not on Cancel, and the layout at both sizes.
#include "LibraryPagesFixture.h"
#include "libraries/GradeLibView.h"
#include "libraries/GridEditDlg.h"
#include "pages/GridCtrl.h"

namespace {

using namespace libpages;
using Hub = CGradeLibView;

// A stand-in for a page this suite does not test.
class BlankPage : public CSetupBaseFormView {
public:
    explicit BlankPage(QWidget* parent) : CSetupBaseFormView(kDefaultTemplate, 0, 0, parent) {}
};
// The page table takes functions that make a page for a parent widget. This one serves all four
// targets the suite needs only as destinations, since Shown() is compared by page index, not by
// content.
CSetupBaseFormView* Blank(QWidget* parent) { return new BlankPage(parent); }

class GradeLibViewTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() {
        SetUpPages({{Hub::kPageIndex, CreateSetupPage<Hub>},
                    {CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>},
                    {Hub::kLibraryEditorPage, Blank},
                    {Hub::kLoadLibraryPage, Blank},
                    {Hub::kMatchParametersPage, Blank},
                    {Hub::kFingerprintManagerPage, Blank}});
    }
    static void TearDownTestSuite() { TearDownPages(); }
    // One flag a library, in the order of the list: "1" for selected, "0" for not. Right after
    // MakeLibraries the answer is {"1", "0"}.
    std::vector<std::u16string> Flags() {
        std::vector<std::u16string> names, flags;
        context_.system->GetFingerprintLibraryList(names, flags);
        return flags;
    }
    // The names are fetched in full before the first deletion, so the loop does not walk a list
    // that shrinks under it. Setting the selection of an unknown name adds the library, even with
    // false, and the order of the two calls is the order of the flags and of the grid rows.
    void MakeLibraries() {
        std::vector<std::u16string> names, flags;
        context_.system->GetFingerprintLibraryList(names, flags);
        for (const std::u16string& n : names) context_.system->DeleteFingerprintLibrary(n);
        int index = -1;
        ASSERT_TRUE(context_.system->SetFingerprintLibrarySelected(u"Сталь", true, index));
        ASSERT_TRUE(context_.system->SetFingerprintLibrarySelected(u"Латунь", false, index));
    }
};

TEST_F(GradeLibViewTest, EachButtonLeadsToItsPageInEitherKindOfMode) {
    // Match settings lead to one page in both kinds of mode, while the edit and load buttons part
    // ways: in a fingerprint mode they open the fingerprint manager and the record editor.
    const struct {
        int mode, button, page;
    } cases[] = {
        {kModeAlloy, Hub::kMatchSettings, Hub::kMatchParametersPage},
        {kModeAlloy, Hub::kEditLibrary, Hub::kLibraryEditorPage},
        {kModeAlloy, Hub::kLoadLibrary, Hub::kLoadLibraryPage},
        {kModeAlloy, Hub::kPassFail, Hub::kPassFailPage},
        {kFingerprintMode, Hub::kMatchSettings, Hub::kMatchParametersPage},
        {kFingerprintMode, Hub::kEditLibrary, Hub::kFingerprintManagerPage},
        {kFingerprintMode, Hub::kLoadLibrary, CGridEditDlg::kPageIndex},
    };
    for (const auto& c : cases) {
        // The mode is set before the hub is opened, and the hub is opened afresh for each case, so
        // no case relies on the page the previous one ended on.
        SelectMode(c.mode);
        Hub* hub = Open<Hub>(Hub::kPageIndex);
        ASSERT_NE(hub, nullptr);
        Click(hub, c.button);
        EXPECT_EQ(Shown(), c.page) << "mode " << c.mode << " button " << c.button;
        // Back on the hub: the title again, the radios hidden.
        hub = Open<Hub>(Hub::kPageIndex);
        // The title is the same in both kinds of mode, so one expected text serves every case.
        EXPECT_EQ(Text(hub, Hub::kTitle), QStringLiteral("Биб-ки марок"));
        EXPECT_FALSE(Visible(hub, Hub::kRadio1));
        EXPECT_FALSE(Visible(hub, Hub::kFingerprintRadio));
    }
}

TEST_F(GradeLibViewTest, TheFingerprintLibrarySelectionIsAppliedOnceOnOkOnly) {
    MakeLibraries();
    SelectMode(kFingerprintMode);
    Hub* hub = Open<Hub>(Hub::kPageIndex);
    Click(hub, Hub::kLoadLibrary);
    auto* editor = dynamic_cast<CGridEditDlg*>(Settings()->Page(CGridEditDlg::kPageIndex));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(Shown(), CGridEditDlg::kPageIndex);
    CGridCtrl* grid = editor->Grid();
    ASSERT_EQ(grid->columnCount(), 2);
    // The title is read from the header item when there is one, otherwise from row -1 of the grid.
    EXPECT_EQ(grid->horizontalHeaderItem(0) ? grid->horizontalHeaderItem(0)->text() : grid->CellText(-1, 0),
              QStringLiteral("Библиотека"));
    // The grid may carry one extra row above the libraries: 3 rows count as 3 - 1 = 2, and 2 rows
    // count as they are. Taking the last two rows then finds the first library at row 1 or at row
    // 0.
    ASSERT_EQ(grid->rowCount() - (grid->rowCount() > 2 ? 1 : 0), 2);
    const int first = grid->rowCount() - 2;
    EXPECT_EQ(grid->CellText(first, 0), QStringLiteral("Сталь"));
    EXPECT_EQ(grid->CellText(first, 1), QStringLiteral("Yes"));
    EXPECT_EQ(grid->CellText(first + 1, 1), QStringLiteral("No"));
    pagelayout::ExpectPageFitsEverySize(*editor, QStringLiteral("fingerprint-library-selection"));

    // Cancel: nothing changes.
    grid->SetCellText(first, 1, QStringLiteral("No"));
    Click(editor, CGridEditDlg::kBackButton);
    EXPECT_EQ(Shown(), Hub::kPageIndex);
    EXPECT_EQ(Flags(), (std::vector<std::u16string>{u"1", u"0"}));

    // OK: applied, and once only (showing the hub again changes nothing more).
    hub = Open<Hub>(Hub::kPageIndex);
    Click(hub, Hub::kLoadLibrary);
    // The editor and its grid are the same objects as at the first opening, so the pointers still
    // hold. Both cells are changed, which turns {"1", "0"} into {"0", "1"} and shows that each row
    // reaches its own library.
    grid->SetCellText(first, 1, QStringLiteral("No"));
    grid->SetCellText(first + 1, 1, QStringLiteral("Yes"));
    Click(editor, CGridEditDlg::kSaveButton);
    EXPECT_EQ(Shown(), Hub::kPageIndex);
    EXPECT_EQ(Flags(), (std::vector<std::u16string>{u"0", u"1"}));
    int index = -1;
    // The first library is selected again behind the editor's back. If showing the hub applied the
    // edited table a second time, its flag would fall back to "0"; {"1", "1"} proves that it did
    // not.
    ASSERT_TRUE(context_.system->SetFingerprintLibrarySelected(u"Сталь", true, index));
    Open<Hub>(Hub::kPageIndex);
    EXPECT_EQ(Flags(), (std::vector<std::u16string>{u"1", u"1"}));
}

TEST_F(GradeLibViewTest, WithoutFingerprintLibrariesTheSelectionHasOnlyItsTitles) {
    std::vector<std::u16string> names, flags;
    context_.system->GetFingerprintLibraryList(names, flags);
    for (const std::u16string& n : names) context_.system->DeleteFingerprintLibrary(n);
    SelectMode(kFingerprintMode);
    Click(Open<Hub>(Hub::kPageIndex), Hub::kLoadLibrary);
    auto* editor = dynamic_cast<CGridEditDlg*>(Settings()->Page(CGridEditDlg::kPageIndex));
    ASSERT_NE(editor, nullptr);
    // The titles are kept apart from the rows, so an empty selection has 0 rows and still names
    // its columns.
    EXPECT_EQ(editor->m_table.Rows(), 0);
    EXPECT_EQ(editor->m_table.titles[1], u"Выбран.");
}

TEST_F(GradeLibViewTest, LaysOutAtBothSizes) {
    Hub* hub = Open<Hub>(Hub::kPageIndex);
    ASSERT_NE(hub, nullptr);
    pagelayout::ExpectPageFitsEverySize(*hub, QStringLiteral("grade-library-hub"));
}

} // namespace
