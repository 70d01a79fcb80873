// The calibration page's test time is a whole number of seconds: anything else is refused with the
// field's message before a standard is measured or the time is stored, so a standard keeps the
// shot it has (and its point on the curve).
#include "CalibrationRunFixture.h"
#include "calc/EmpiricalModelValues.h"
#include "pages/SettingWrappers.h"
#include "calc/CalibrationShot.h"
#include "platform/Files.h"
#include "platform/Time.h"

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
    // Lib\A measured before for 30 s (real time): its shot in the library.
    CCalibrationModule* module = Module();
    CFactorSetStep* a = module->GetCalibrationProcedureLibrary()->GetFactorSetProcedure(u"M")->FindFactorSetStep(u"Lib\\A", 1);
    ASSERT_NE(a, nullptr);
    a->m_acquisitionTimeMs = 30000;
    a->m_timeType = kTestTimeReal;
    ASSERT_TRUE(module->GetCalibrationProcedureLibrary()->Save());
    auto shot = std::make_unique<CCalibrationShot>();
    shot->m_name = u"Lib\\A";
    shot->m_testTimeMs = 30000;
    shot->m_timeType = kTestTimeReal;
    shot->m_condition = CExposureCondition(40.0f, 10.0f, 0);
    shot->m_spectrum = CopperShot(0.1);
    plat::GetLocalTime(&shot->m_time);
    CCalibrationShotLibrary* library = module->GetCalibrationShotLibrary();
    if (library->m_filePath.empty()) library->m_filePath = plat::ToU16(settings_ / "EmpCalShotLib1.dat");
    library->AddCalibrationShot(std::move(shot));
    ASSERT_TRUE(library->Save());
    // The suite's other cases start from the shots they take themselves (the page reads the
    // library anew, so the shot is found by its name).
    struct Unseed {
        CCalibrationModule* module;
        ~Unseed() {
            CCalibrationShotLibrary* shots = module->GetCalibrationShotLibrary();
            for (int i = shots->GetNumberOfCalibrationShots() - 1; i >= 0; --i)
                if (shots->GetCalibrationShot(i)->GetName() == u"Lib\\A") shots->RemoveCalibrationShot(shots->GetCalibrationShot(i));
            shots->Save();
        }
    } unseed{module};
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    // The instrument standardized for this case only: the suite's other cases find it as it was.
    std::u16string standardizedAt;
    context_.system->GetSettingText(u"Hardware", u"User1", u"StandardizedAt", standardizedAt);
    struct Restore {
        QelSystem* system;
        std::u16string at;
        ~Restore() { system->SetSetting(u"Hardware", u"User1", u"StandardizedAt", at.empty() ? u"0" : at.c_str(), true); }
    } restore{context_.system, standardizedAt};
    ASSERT_TRUE(context_.system->IsStandardized() || Standardize());
    auto* standards = FindControl<QTableWidget>(page, Page::kStandards);
    auto* time = FindControl<QLineEdit>(page, Page::kTestTime);
    ASSERT_EQ(standards->rowCount(), 3);
    ASSERT_EQ(standards->item(0, Page::kStandardColumn)->text(), QStringLiteral("A"));
    ASSERT_NE(standards->item(0, Page::kTimeColumn), nullptr) << "the shot is the standard's";
    ASSERT_EQ(standards->item(0, Page::kTimeColumn)->text(), QStringLiteral("30"));
    const QString acquiredAt = standards->item(0, Page::kAcqTimeColumn)->text();
    time->setText(QStringLiteral("30"));
    Click(page, Page::kOk);
    page = OpenCalibrationPage();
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
