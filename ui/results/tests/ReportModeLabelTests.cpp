// The report's mode line for a result stored without a mode name: the label of its mode where the
// mode has one, else the mode's title; read back from the printed PDF.
#include "PageHost.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PdfTesting.h"
#include "results/Results.h"
#include "testing/ModeFile.h"

namespace {

using uitest::modes::Section;

class ReportModeLabelTest : public pagehost::PageTest {
protected:
    void SetUp() override {
        folder_ = plat::gui::pdf::UsePdfPrinter(::testing::UnitTest::GetInstance()->current_test_info()->name());
        uitest::FreshStandInForThisCase(uitest::modes::File(
            -1, {Section{kModeAlloy, "Сплавы", "Label=Сплавы (полевой)\nModeValue 7=2\n" + uitest::modes::kAlloyBeams},
                 Section{kModeSoil, "Почвы", "ModeValue 7=3\n" + uitest::modes::kSoilBeams, {}, 1}}));
        Start(kModeAlloy);
        pagehost::SearchEverything();
        pagehost::ForgetPrintOptions();
        standin::System()->SetSetting(u"PrintOption", u"User1", u"TestInfo", u"1", true);
    }
    // A stored result of the mode that names no mode of its own.
    static void StoreUnnamed(int mode) {
        auto r = standin::NewResult();
        r->SetIdentity(mode, u"", u"", u"", 0, standin::At(21, 9));
        r->SetName(0, u"Проба");
        r->SetStatus(kResultStatusOk, u"");
        r->SetMeasurement(u"", 10.0f, 10000, true);
        ASSERT_GE(standin::System()->StoreResult(r.Get()), 1);
    }
    QString PrintedText() {
        CResults& page = data_.Show(context_, link_);
        EXPECT_NE(page.ShownResult(), nullptr);
        plat::gui::FindControl<CK73Button>(&page, CResults::kPrint)->click();
        const QStringList files = plat::gui::pdf::Files(folder_);
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? QString() : plat::gui::pdf::Text(files.back());
    }

    std::filesystem::path folder_;
    pagehost::DataPageWindow data_;
};

} // namespace

TEST_F(ReportModeLabelTest, AResultWithoutModeNameIsPrintedWithItsModesLabel) {
    StoreUnnamed(kModeAlloy);
    const QString text = PrintedText();
    EXPECT_TRUE(text.contains(QStringLiteral("Режим анализатора: Сплавы (полевой)"))) << text.toStdString();
}

TEST_F(ReportModeLabelTest, AModeWithoutLabelIsPrintedWithItsTitle) {
    StoreUnnamed(kModeSoil);
    const QString text = PrintedText();
    EXPECT_TRUE(text.contains(QStringLiteral("Режим анализатора: Почвы"))) << text.toStdString();
}
