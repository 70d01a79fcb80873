// The library loading page over the stand-in: the stored "SelectInd" shown as its preset with the
// library buttons enabled or not, the count text and the question before a small selection is
// saved, the libraries in use changed only by "Сохранить", and the layout at both sizes.
#include "LibraryPagesFixture.h"
#include "common/DataFile.h"
#include "libraries/LoadLibView.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <filesystem>

namespace {

using namespace libpages;
using Page = CLoadLibView;

// Settings written with Store and grade files under user1_ live on disk, outside any one page, so
// a test has to write the state it needs before it opens the page.
class LoadLibViewTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() { SetUpPages({{Page::kPageIndex, CreateSetupPage<Page>}}); }
    static void TearDownTestSuite() { TearDownPages(); }
    void SetUp() override {
        LibraryPagesTest::SetUp();
        user1_ = std::filesystem::path(std::getenv("QUELVA_SETTINGS")) / "lib" / "User1";
    }
    void TearDown() override {
        std::error_code ec;
        // Passing the error code makes a missing folder yield an empty range instead of an
        // exception, so tests that never call WriteGrades can still tear down. The files go and
        // the folder stays.
        for (const auto& f : std::filesystem::directory_iterator(user1_, ec)) std::filesystem::remove(f.path(), ec);
        LibraryPagesTest::TearDown();
    }
    // Sets only the keys given, then saves once. The ASSERT macros need a void function, and a
    // failure returns from this helper alone, not from the calling test.
    void Store(std::initializer_list<std::pair<const char16_t*, int>> values) {
        QelPtr<QelMode> mode = Mode();
        for (const auto& [key, value] : values)
            ASSERT_TRUE(SUCCEEDED(mode->SetSectionValue(u"gradelibrary", key, plat::Variant::FromInt(value))));
        ASSERT_TRUE(SUCCEEDED(mode->Save()));
    }
    // Fetches Mode() anew on each call. A failed read gives -99, which no test stores or expects,
    // so it cannot pass for a real value.
    int Stored(const char16_t* key) {
        plat::Variant v;
        v.vt = plat::VT_I4;
        return SUCCEEDED(Mode()->GetSectionValue(u"gradelibrary", key, &v)) ? v.lVal : -99;
    }
    // Writes G0.grd up to G(count-1).grd; a count of 0 just leaves the folder in place. Files
    // already there are not removed, so exact counts depend on TearDown having emptied the folder.
    void WriteGrades(int count) {
        std::filesystem::create_directories(user1_);
        for (int i = 0; i < count; ++i) {
            CDataFile record(CDataFile::kGrade, 0, plat::ToU16(user1_ / ("G" + std::to_string(i) + ".grd")));
            record.ResizeElementSlots();
            record.SetFirstValue(26, 50.0f);
            record.SetSecondValue(26, 100.0f);
            record.OpenWrite();
            record.Save();
            record.Close();
        }
    }
    std::filesystem::path user1_;
};

TEST_F(LoadLibViewTest, TheStoredSelectionChoosesThePresetAndTheButtons) {
    // Values outside 0 to 3, here -1 and 5, must look the same as 0. Only 2 enables the library
    // buttons, and 3 is accepted but matches no preset.
    const struct {
        int stored;
        int radio;  // -1: none
        bool buttonsEnabled;
    } cases[] = {{-1, Page::kAll, false}, {0, Page::kAll, false}, {1, Page::kFactory, false},
                 {2, Page::kOwn, true},   {3, -1, false},         {5, Page::kAll, false}};
    for (const auto& c : cases) {
        // The alternating 1, 0, 1, 0 matches flags below in button order, so a swapped or ignored
        // key shows up as a mismatch.
        Store({{u"SelectInd", c.stored}, {u"Standard", 1}, {u"User1", 0}, {u"User2", 1}, {u"User3", 0}});
        Page* page = Open<Page>(Page::kPageIndex);
        ASSERT_NE(page, nullptr);
        SCOPED_TRACE(c.stored);
        // For stored 3 the radio is -1, which equals none of these ids, so all three must be
        // unchecked.
        for (int id : {Page::kAll, Page::kFactory, Page::kOwn})
            EXPECT_EQ(plat::gui::FindControl<QAbstractButton>(page, id)->isChecked(), id == c.radio) << id;
        for (int id : Page::kLibraryButtons) EXPECT_EQ(Enabled(page, id), c.buttonsEnabled) << id;
        const bool flags[] = {true, false, true, false};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Checked(page, Page::kLibraryButtons[i]), flags[i]) << i;
        EXPECT_EQ(Text(page, Page::kLibraryButtons[1]), QStringLiteral("User1"));
        EXPECT_FALSE(Enabled(page, Page::kSave));
    }
    // "SelectInd" 3 with nothing else chosen saves 3 again (the shipped grades are many: no question).
    Store({{u"SelectInd", 3}});
    Page* page = Open<Page>(Page::kPageIndex);
    EXPECT_EQ(page->SelectionIndex(), 3);
    // Called directly because Save is disabled on a page that has just been opened and not
    // changed.
    page->OnSave();
    EXPECT_EQ(Stored(u"SelectInd"), 3);
}

TEST_F(LoadLibViewTest, SmallSelectionsAskFirstAndOnlySaveChangesWhatIsInUse) {
    // 10 and 11 sit on either side of the limit: 10 grades still ask, 11 save at once. The texts
    // are compared exactly, spaces included.
    const struct {
        int grades;
        const char16_t* question;  // empty: saved without asking
    } cases[] = {
        {0, u"Внимание: Нет   марки выбрано! Продолжить?"},
        {1, u"Внимание: Только 1 марка выбрано! Продолжить?"},
        {10, u"Внимание: Только 10 марки выбрано! Продолжить?"},
        {11, u""},
    };
    for (const auto& c : cases) {
        WriteGrades(c.grades);
        Store({{u"SelectInd", 2}, {u"Standard", 1}, {u"User1", 1}, {u"User2", 1}, {u"User3", 1}});
        Page* page = Open<Page>(Page::kPageIndex);
        ASSERT_NE(page, nullptr);
        // All four libraries start stored as 1 and "SelectInd" 2 keeps their buttons enabled, so
        // tapping these three turns them off and the total is just the files from WriteGrades.
        SCOPED_TRACE(c.grades);
        // Only "User1" chosen.
        for (int id : {Page::kLibraryButtons[0], Page::kLibraryButtons[2], Page::kLibraryButtons[3]}) Tap(page, id);
        EXPECT_EQ(Text(page, Page::kCount),
                  QString::fromStdU16String(plat::Format(u"Всего выбрано  %s : %i", c.grades == 1 ? u"марка" : u"марки",
                                                         c.grades)));
        EXPECT_TRUE(Enabled(page, Page::kSave));
        EXPECT_EQ(Stored(u"Standard"), 1) << "nothing in use changes before Save";
        // Taken before the first click, so the later check sees two boxes when the question is
        // asked (No, then Yes) and none for 11 grades.
        const std::size_t boxes = prompter_->Boxes().size();
        if (c.question[0]) {
            // The answer has to be set before the click that raises the question. After No the
            // page stays open with its choices, so the second click asks again.
            prompter_->Answer(plat::gui::IDNO);
            Click(page, Page::kSave);
            EXPECT_EQ(LastBox(), c.question);
            EXPECT_EQ(Stored(u"Standard"), 1) << "No saves nothing";
            EXPECT_EQ(Shown(), Page::kPageIndex);
            prompter_->Answer(plat::gui::IDYES);
        }
        Click(page, Page::kSave);
        EXPECT_EQ(prompter_->Boxes().size(), boxes + (c.question[0] ? 2 : 0));
        EXPECT_EQ(Shown(), Page::kHubPage);
        EXPECT_EQ(Stored(u"Standard"), 0);
        EXPECT_EQ(Stored(u"User1"), 1);
        EXPECT_EQ(Stored(u"User3"), 0);
        // Run by hand to delete this case's grade files before the next count is written. SetUp
        // comes last so that the framework's own TearDown after the final case has a matching
        // setup.
        TearDown();
        SetUp();
    }
}

TEST_F(LoadLibViewTest, BackWithNoChangesNothing) {
    Store({{u"SelectInd", 0}, {u"Standard", 1}, {u"User1", 1}, {u"User2", 1}, {u"User3", 1}});
    Page* page = Open<Page>(Page::kPageIndex);
    Click(page, Page::kBack);  // unchanged: no question
    EXPECT_TRUE(prompter_->Boxes().empty());
    page = Open<Page>(Page::kPageIndex);
    // Choosing this preset unchecks "User1" on the page only; its stored value must still be 1
    // after the question is answered No.
    Click(page, Page::kFactory);
    EXPECT_FALSE(Checked(page, Page::kLibraryButtons[1]));
    prompter_->Answer(plat::gui::IDNO);
    Click(page, Page::kBack);
    EXPECT_EQ(LastBox(), u"Сохранить новые настройки?");
    EXPECT_EQ(Stored(u"User1"), 1);
    EXPECT_EQ(Stored(u"SelectInd"), 0);
    pagelayout::ExpectPageFitsEverySize(*Open<Page>(Page::kPageIndex), QStringLiteral("library-loading"));
}

} // namespace
