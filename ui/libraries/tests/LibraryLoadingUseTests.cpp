// The library loading page used as a user uses it: a preset and the libraries of the user's own
// choice saved, then seen again after a restart of the measuring system; Back after a change
// saves on "Да"; the page with the user's own choice laid out at both sizes.
#include "LibraryPagesFixture.h"
#include "TestScratch.h"
#include "libraries/LoadLibView.h"

namespace {

using namespace libpages;
using Page = CLoadLibView;

class LibraryLoadingUseTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() { SetUpPages({{Page::kPageIndex, CreateSetupPage<Page>}}); }
    static void TearDownTestSuite() { TearDownPages(); }
    int Stored(const char16_t* key) {
        plat::Variant v;
        v.vt = plat::VT_I4;
        return SUCCEEDED(Mode()->GetSectionValue(u"gradelibrary", key, &v)) ? v.lVal : -99;
    }
    // The program closed and started again over the same folders.
    void Restart() {
        TearDown();
        std::string problem;
        ASSERT_TRUE(scratch::ResetStandIn(&problem)) << problem;
        SetUp();
    }
    std::vector<bool> Checks(Page* page) {
        std::vector<bool> checks;
        for (int id : Page::kLibraryButtons) checks.push_back(Checked(page, id));
        return checks;
    }
};

TEST_F(LibraryLoadingUseTest, TheUsersOwnChoiceIsSavedAndComesBackAfterARestart) {
    Page* page = Open<Page>(Page::kPageIndex);
    ASSERT_NE(page, nullptr);
    Click(page, Page::kOwn);
    for (int id : Page::kLibraryButtons) EXPECT_TRUE(Enabled(page, id)) << id;
    // "Все" had every library chosen: the standard library and "Польз. 2" off.
    Tap(page, Page::kLibraryButtons[0]);
    Tap(page, Page::kLibraryButtons[2]);
    const std::vector<bool> chosen{false, true, false, true};
    ASSERT_EQ(Checks(page), chosen);
    prompter_->Answer(plat::gui::IDYES);  // few grades in the user libraries: the question comes
    Click(page, Page::kSave);
    EXPECT_EQ(Shown(), Page::kHubPage);
    EXPECT_EQ(Stored(u"SelectInd"), 2);
    EXPECT_EQ(Stored(u"Standard"), 0);
    EXPECT_EQ(Stored(u"User2"), 0);
    EXPECT_EQ(Stored(u"User3"), 1);

    Restart();
    page = Open<Page>(Page::kPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(plat::gui::FindControl<QAbstractButton>(page, Page::kOwn)->isChecked());
    EXPECT_FALSE(plat::gui::FindControl<QAbstractButton>(page, Page::kAll)->isChecked());
    EXPECT_EQ(Checks(page), chosen);
    for (int id : Page::kLibraryButtons) EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_FALSE(Enabled(page, Page::kSave)) << "nothing changed yet";
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("library-loading-own-choice"));

    // A preset sets the libraries it names and locks the buttons; Back asks, and "Да" saves it.
    Click(page, Page::kFactory);
    for (int id : Page::kLibraryButtons) EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_EQ(Checks(page), (std::vector<bool>{true, false, false, false}));
    prompter_->Answer(plat::gui::IDYES);
    Click(page, Page::kBack);
    EXPECT_EQ(Shown(), Page::kHubPage);
    EXPECT_EQ(Stored(u"SelectInd"), 1);
    EXPECT_EQ(Stored(u"Standard"), 1);
    EXPECT_EQ(Stored(u"User3"), 0);
}

} // namespace
