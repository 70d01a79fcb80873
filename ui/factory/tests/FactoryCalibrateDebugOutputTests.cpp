// The calibration page's "Выходные данные отладки": the factor calculation it starts writes the
// pure steps' rates into the data folder's calibration summaries, and nothing without the tick.
#include "FactoryCalibrateFixture.h"
#include "calc/FactorSetProcedure.h"
#include "platform/Files.h"
#include <QCheckBox>
#include <fstream>
#include <sstream>

namespace {

using plat::gui::FindControl;

class FactoryCalibrateDebugOutputTest : public FactoryCalibrateFixture {
protected:
    static void SetUpTestSuite() { UseModes(kFactoryCalibrateModes); }
};

TEST_F(FactoryCalibrateDebugOutputTest, TheTickedDebugOutputGoesToTheDataFoldersSummariesAndOnlyThen) {
    ASSERT_NE(Open(), nullptr);
    pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("factory-calibrate-debug-output"));
    ASSERT_TRUE(Standardize());
    MeasureAllPureSteps(false);
    const std::filesystem::path output = CFactorSetProcedure::DebugOutputFileOf(
        plat::NativePath(context_.DataPath(u"CalibrationSummary")), 5);
    std::filesystem::remove(output);
    FindControl<QCheckBox>(page_, Page::kSkipFactorSet)->setChecked(true);
    struct Case {
        bool ticked;
        bool written;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.ticked);
        FindControl<QCheckBox>(page_, Page::kDebugOutput)->setChecked(c.ticked);
        // The second run redoes the factors of the first.
        const bool redo = c.ticked;
        if (redo) prompter_->Answer(plat::gui::IDYES);
        const std::size_t boxes = Boxes().size();
        Click(Page::kSetFactors);
        ASSERT_TRUE(WaitFor([this] { return !page_->IsCalculating(); }));
        EXPECT_EQ(Boxes().size(), boxes + (redo ? 1 : 0)) << plat::ToUtf8(LastBox());
        EXPECT_EQ(std::filesystem::exists(output), c.written) << output;
    }
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("Stage;Beam;Step;Element;", 0), 0u) << text.str();
    // A row per pure step of both beams: eleven elements on two beams.
    std::size_t pure = 0;
    for (std::size_t at = text.str().find("\nPure;"); at != std::string::npos; at = text.str().find("\nPure;", at + 1)) ++pure;
    EXPECT_EQ(pure, 22u) << text.str();
    EXPECT_NE(text.str().find("\nPure;1;Ti;Ti;;;;22Ka;"), std::string::npos) << text.str();
}

}  // namespace
