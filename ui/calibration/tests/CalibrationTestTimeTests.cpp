// The calibration page's test time is a whole number of seconds: anything else is refused with the
// field's message before a standard is measured or the time is stored, so a standard keeps the
// shot it has (and its point on the curve).
#include "CalibrationRunFixture.h"
#include "calc/EmpiricalModelValues.h"
#include "pages/SettingWrappers.h"

using namespace calfixture;
using namespace calrun;
using plat::gui::FindControl;

namespace {

std::u16string StoredTestTime(const PageContext& context) {
    unsigned seconds = 0;
    GetUIntProperty(context.CurrentMode().Get(), EmpiricalModelValues::TestTimeKey(u"M").c_str(), seconds);
    return plat::Format(u"%u", seconds);
}

}  // namespace

TEST_F(CalibrationPageTest, ATestTimeThatIsNoWholeNumberOfSecondsIsRefusedAndTheShotStays) {
    SaveModelToLibrary();
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(context_.system->IsStandardized() || Standardize());
    auto* standards = FindControl<QTableWidget>(page, Page::kStandards);
    auto* time = FindControl<QLineEdit>(page, Page::kTestTime);
    ASSERT_EQ(standards->rowCount(), 3);
    time->setText(QStringLiteral("30"));
    standards->selectRow(0);
    Click(page, Page::kAcquire);
    ASSERT_TRUE(WaitForRun([&] { return !page->IsAcquiring(); }));
    ASSERT_EQ(standards->item(0, Page::kTimeColumn)->text(), QStringLiteral("30"));
    const QString acquiredAt = standards->item(0, Page::kAcqTimeColumn)->text();
    const int shots = Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots();
    const std::u16string refusal = u"Время (с): " + plat::Format(context_.String(9102).c_str(), u"1", u"3600");

    for (const char* typed : {"abc", "", "0", "12.5", "-3", "3601", "30s"}) {
        SCOPED_TRACE(typed);
        standards->selectRow(0);
        time->setText(QString::fromUtf8(typed));
        const std::size_t boxes = BoxCount();
        Click(page, Page::kAcquire);
        ASSERT_EQ(BoxCount(), boxes + 1);
        EXPECT_EQ(LastBox(), refusal);
        EXPECT_FALSE(page->IsAcquiring());
        EXPECT_EQ(StoredTestTime(context_), u"30");
        // Save and back is refused too: the page stays.
        Click(page, Page::kOk);
        EXPECT_EQ(LastBox(), refusal);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(StoredTestTime(context_), u"30");
    }
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("calibration-page-refused-time"));
    // The standard still has its shot: the list built anew shows it, and no run was started.
    page->RefreshPage();
    EXPECT_EQ(Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots(), shots);
    EXPECT_EQ(standards->item(0, Page::kAcqTimeColumn)->text(), acquiredAt);
    EXPECT_EQ(standards->item(0, Page::kTimeColumn)->text(), QStringLiteral("30"));

    time->setText(QStringLiteral("45"));
    Click(page, Page::kOk);
    EXPECT_EQ(StoredTestTime(context_), u"45");
}
