// The soil beam page on the stand-ins: every selection with three and with two beams, the clicks
// that write at once and keep one beam, and a run that measures only the beams selected.
#include "OptionFixture.h"
#include "display/SpecDispOptions.h"
#include "options/SoilOption.h"
#include <QCheckBox>

namespace options {
// The symbols and the spectrum count come back through the two references, so a caller passes
// fresh variables for each run.
void RunOnce(const char16_t* sample, std::vector<std::u16string>& symbols, std::size_t& spectra);
}

namespace {

using namespace options;

// Registers the soil page's creator for one test at a time and reads the page through its three
// beam boxes, while the stored side is the mode's single "Leap" number. The tests compare the two
// sides through CSoilOption::BeamsOf.
class SoilOptionTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so the derived one has to
        // check for it before going on.
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Soil, CreateSetupPage<CSoilOption>);
    }
    // The creator is registered on the class, not on a container, so it would outlast the test if
    // it were not cleared here.
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::Soil, nullptr); }

    // The caller holds the container and must keep it alive while it uses the page. A failed cast
    // is recorded and returned as null, because a fatal assertion cannot be used in a function
    // that returns a value; callers assert on the pointer.
    CSoilOption* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        container->SelectPage(5);
        auto* page = dynamic_cast<CSoilOption*>(container->OptionPage(CTestCondition2::Soil));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    // Writes the raw number past the page, so a test can store selections the page itself would
    // not produce, such as 9. It has to run before Open, which fills the boxes.
    void StoreLeap(int modeId, int selection) {
        QelPtr<QelMode> mode = Mode(modeId);
        mode->SetSectionValue(u"Leap", u"setting", IntVariant(selection));
        ASSERT_TRUE(SUCCEEDED(mode->Save()));
    }
    static std::array<bool, 3> Boxes(QWidget* page) {
        return {Checked(page, CSoilOption::kBeam1), Checked(page, CSoilOption::kBeam2),
                Checked(page, CSoilOption::kBeam3)};
    }
};

TEST_F(SoilOptionTest, EverySelectionShowsItsBeamsAndSaveStoresWhatIsTicked) {
    struct Case {
        int modeId;
        int stored;
        std::array<bool, 3> shown;
        int click;  // then this box is clicked, which writes at once
        int written;
    };
    // The number stands for a set of beams: 0 is {1}, 1 is {2}, 2 is {1,2}, 3 is {3}, 4 is {1,3},
    // 5 is {2,3} and 6 is {1,2,3}. For example, stored 4 shows beams 1 and 3, and ticking beam 2
    // gives 6. With two beams, stored 5 shows beam 2 alone, so ticking beam 1 gives 2.
    const Case cases[] = {
        {7, 0, {true, false, false}, CSoilOption::kBeam2, 2},
        {7, 1, {false, true, false}, CSoilOption::kBeam3, 5},
        {7, 2, {true, true, false}, CSoilOption::kBeam1, 1},
        {7, 3, {false, false, true}, CSoilOption::kBeam1, 4},
        {7, 4, {true, false, true}, CSoilOption::kBeam2, 6},
        {7, 5, {false, true, true}, CSoilOption::kBeam2, 3},
        {7, 6, {true, true, true}, CSoilOption::kBeam3, 2},
        {7, 9, {true, false, false}, CSoilOption::kBeam2, 2},  // no such selection: beam 1 only
        {7, 0, {true, false, false}, CSoilOption::kBeam1, 0},  // the last beam cannot be unticked
        {19, 5, {false, true, false}, CSoilOption::kBeam1, 2},  // beam 3 of a two-beam mode is cleared
        {19, 6, {true, true, false}, CSoilOption::kBeam2, 0},
        {19, 1, {false, true, false}, CSoilOption::kBeam2, 1},
    };
    for (const Case& c : cases) {
        SelectMode(c.modeId);
        StoreLeap(c.modeId, c.stored);
        std::unique_ptr<CTestCondition2> container;
        CSoilOption* page = Open(container);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(Boxes(page), c.shown) << c.modeId << " " << c.stored;
        EXPECT_EQ(Control(page, CSoilOption::kBeam3)->isVisible(), c.modeId == 7);
        // Holds for the odd values too: a stored 9 is still 9 after the page has shown it as beam
        // 1, until a click writes.
        EXPECT_EQ(GetLeapSetting(Mode(c.modeId).Get()), c.stored) << "a fill writes nothing";
        Click(page, c.click);
        EXPECT_EQ(GetLeapSetting(Mode(c.modeId).Get()), c.written) << c.modeId << " " << c.stored;
        // Checks the boxes after the click as well, which matters where the click is undone:
        // unticking the last beam must leave it ticked.
        EXPECT_EQ(Boxes(page), CSoilOption::BeamsOf(c.written)) << c.modeId << " " << c.stored;
    }
}

TEST_F(SoilOptionTest, SaveOfABeamSelectionThatTheModeNoLongerHasWritesWhatIsShown) {
    SelectMode(19);
    StoreLeap(19, 5);
    std::unique_ptr<CTestCondition2> container;
    CSoilOption* page = Open(container);
    ASSERT_NE(page, nullptr);
    // No box is clicked first, so the change from 5 to 1 comes from Save alone: {2,3} without beam
    // 3 is {2}.
    Click(page, CSoilOption::kSaveButton);
    EXPECT_EQ(GetLeapSetting(Mode(19).Get()), 1) << "beam 2 alone";
}

TEST_F(SoilOptionTest, ThePageFitsTheDesktopAndTouchScreens) {
    SelectMode(7);
    std::unique_ptr<CTestCondition2> container;
    CSoilOption* page = Open(container);
    ASSERT_NE(page, nullptr);
    ExpectFitsEverySize(*page, QStringLiteral("soil-beams"));
}

TEST_F(SoilOptionTest, ARunMeasuresOnlyTheSelectedBeams) {
    SelectMode(7);
    const std::pair<int, std::size_t> cases[] = {{0, 1}, {2, 2}, {5, 2}, {6, 3}};
    for (const auto& [selection, spectra] : cases) {
        // Starts from a selection that differs from the wanted one, so at least one click has to
        // write: selection 0 starts from beams 1 and 2, the others from beam 1 alone.
        StoreLeap(7, CSoilOption::BeamsOf(selection) == std::array<bool, 3>{true, false, false} ? 2 : 0);
        std::unique_ptr<CTestCondition2> container;
        CSoilOption* page = Open(container);
        ASSERT_NE(page, nullptr);
        // Tick the selection's beams by clicking, as a user does.
        const std::array<bool, 3> want = CSoilOption::BeamsOf(selection);
        const int ids[] = {CSoilOption::kBeam1, CSoilOption::kBeam2, CSoilOption::kBeam3};
        // Missing beams are ticked before unwanted ones are unticked, because the last ticked beam
        // cannot be cleared. For selection 5 the start is {1}, ticking gives {1,2,3}, and the
        // second loop then removes beam 1 to leave {2,3}.
        for (int i = 0; i < 3; ++i)
            if (Checked(page, ids[i]) != want[static_cast<std::size_t>(i)] && want[static_cast<std::size_t>(i)])
                Click(page, ids[i]);
        for (int i = 0; i < 3; ++i)
            if (Checked(page, ids[i]) != want[static_cast<std::size_t>(i)]) Click(page, ids[i]);
        ASSERT_EQ(GetLeapSetting(Mode(7).Get()), selection);
        std::vector<std::u16string> symbols;
        std::size_t measured = 0;
        RunOnce(u"Soil SL-1", symbols, measured);
        // One spectrum is expected for each selected beam, so selection 5 gives 2 and selection 6
        // gives 3.
        EXPECT_EQ(measured, spectra) << "selection " << selection;
        EXPECT_FALSE(symbols.empty());
    }
}

} // namespace
