// The module's pages by number and kind, in one place, so that the running module and the tests
// that walk every page register the same set.
#include "ModulePages.h"
#include "calibration/CalSpectrumView.h"
#include "calibration/CalStdSelectionDlg.h"
#include "calibration/EmpiricalCalibration.h"
#include "calibration/EmpiricalCurveView.h"
#include "calibration/EmpiricalSettings.h"
#include "calibration/UserFactors2Dlg.h"
#include "libraries/EditFPLibrary.h"
#include "libraries/EditLibrary.h"
#include "libraries/FingerprintMgr.h"
#include "libraries/GradeLibView.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "libraries/LoadLibView.h"
#include "libraries/MatchParametersDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "options/AlloySetup.h"
#include "options/AnalyticalPassFailOptionsDlg.h"
#include "options/AuKaratOptionDlg.h"
#include "options/CameraSettingsDlg.h"
#include "options/CollimatorDlg.h"
#include "options/CompoundSetupView.h"
#include "options/CustomDisplayDlg.h"
#include "options/ElementSelectorDlg.h"
#include "options/LBPTestEndDlg.h"
#include "options/LeadPaintCalibrationSettingsDlg.h"
#include "options/LeadPaintShieldingCalibrationSettingsDlg.h"
#include "options/PackagingDirectiveSetting.h"
#include "options/RoHSWEEEOption.h"
#include "options/SoilOption.h"
#include "options/SurfaceElementConfig.h"
#include "options/TestTime2Dlg.h"
#include "pages/DataPage.h"
#include "pages/SetupPage.h"
#include "results/DataManagement.h"
#include "results/DirFileInputDlg.h"
#include "results/ExportCustom.h"
#include "results/Results.h"
#include "results/StoredResultPages.h"
#include "results/TestInfoEdit.h"
#include "results/TestInfoSetup.h"
#include "shell/ModeBitmapTable.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"

// Fills the tables from which the program later builds its pages; it hands over maker functions
// and creates no widget itself. Settings pages are keyed by the page number that their class
// declares, option tabs by an enumerator of CTestCondition2, and the data and export pages each
// have a setter of their own. The container calls a maker when its page is first shown or looked
// up, so registration has to come before that. The factory pages are not part of this set: the
// module and the test suites that walk the pages add them with a separate call to
// RegisterFactoryPages.
void RegisterModulePages() {
    // The grade and fingerprint library pages.
    CSetupInst::SetPageCreator(CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>);
    // Each line names its class twice, once for the number and once for the maker. Both must be
    // the same class: makers share one type, so a mixed pair would still compile and open the
    // wrong page under that number.
    CSetupInst::SetPageCreator(CEditLibrary::kPageIndex, CreateSetupPage<CEditLibrary>);
    CSetupInst::SetPageCreator(CLibInputDlg::kPageIndex, CreateSetupPage<CLibInputDlg>);
    CSetupInst::SetPageCreator(CSelectGradeDlg::kPageIndex, CreateSetupPage<CSelectGradeDlg>);
    CSetupInst::SetPageCreator(CGradeLibView::kPageIndex, CreateSetupPage<CGradeLibView>);
    CSetupInst::SetPageCreator(CLoadLibView::kPageIndex, CreateSetupPage<CLoadLibView>);
    // MatchParametersTest passes this same pair to its own set-up, so it would still pass if this
    // line were dropped; only a test that calls this function covers the entry.
    CSetupInst::SetPageCreator(CMatchParametersDlg::kPageIndex, CreateSetupPage<CMatchParametersDlg>);
    CSetupInst::SetPageCreator(CEditFPLibrary::kPageIndex, CreateSetupPage<CEditFPLibrary>);
    CSetupInst::SetPageCreator(CFingerprintMgr::kPageIndex, CreateSetupPage<CFingerprintMgr>);
    // The option pages of the test-condition tabs.
    CTestCondition2::SetOptionCreator(CTestCondition2::Alloy, CreateSetupPage<CAlloySetup>);
    // Tabs are found by enumerator and not by page number, so nothing in the option class ties it
    // to its tab. The pairing is stated only here.
    CTestCondition2::SetOptionCreator(CTestCondition2::Soil, CreateSetupPage<CSoilOption>);
    CTestCondition2::SetOptionCreator(CTestCondition2::Packaging, CreateSetupPage<CPackagingDirectiveSetting>);
    CTestCondition2::SetOptionCreator(CTestCondition2::Surface, CreateSetupPage<CSurfaceElementConfig>);
    CTestCondition2::SetOptionCreator(CTestCondition2::AuKarat, CreateSetupPage<CAuKaratOptionDlg>);
    CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, CreateSetupPage<CRoHSWEEEOption>);
    CTestCondition2::SetOptionCreator(CTestCondition2::TestTime, CreateSetupPage<CTestTime2Dlg>);
    // The class name does not follow the tab's name here, so search by enumerator when looking for
    // the page behind a tab.
    CTestCondition2::SetOptionCreator(CTestCondition2::LeadPaint, CreateSetupPage<CLBPTestEndDlg>);
    CTestCondition2::SetOptionCreator(CTestCondition2::Camera, CreateSetupPage<CCameraSettingsDlg>);
    CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, CreateSetupPage<CCollimatorDlg>);
    // This is the option tab only; the calibration page itself, CEmpiricalCalibration, is a
    // settings page and is registered by number further down.
    CTestCondition2::SetOptionCreator(CTestCondition2::Empirical, CreateSetupPage<CEmpiricalSettings>);
    CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, CreateSetupPage<CUserFactors2Dlg>);
    // Although it follows the tabs, this page goes into the numbered table and is opened by its
    // page number.
    CSetupInst::SetPageCreator(CAnalyticalPassFailOptionsDlg::kPageIndex, CreateSetupPage<CAnalyticalPassFailOptionsDlg>);
    // The main dialog's data page, with the shell's mode pictures.
    SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
        // A lambda is used because this maker needs a third argument that CreateSetupPage has no
        // place for. Handing in the picture table here lets the results code use the shell's
        // pictures through a pointer. The lambda captures nothing, so it can be kept and called
        // long after this function has returned.
        return CResults::MakePage(context, parent, &ModeBitmapTable);
    });
    // Main page 6, the export template editor.
    SetExportCustomizePageMaker([](const PageContext& context, QWidget* parent) -> CExportCustomizePage* {
        // The declared return type is the base class, so whoever calls the maker works with
        // CExportCustomizePage and need not know the concrete editor.
        return new CExportCustom(context, parent);
    });
    // The lead-paint calibration pages, opened by number.
    CSetupInst::SetPageCreator(CLeadPaintCalibrationSettingsDlg::kPageIndex,
                               CreateSetupPage<CLeadPaintCalibrationSettingsDlg>);
    CSetupInst::SetPageCreator(CLeadPaintShieldingCalibrationSettingsDlg::kPageIndex,
                               CreateSetupPage<CLeadPaintShieldingCalibrationSettingsDlg>);
    // The display settings, compound display and element selector pages.
    CSetupInst::SetPageCreator(CCustomDisplayDlg::kPageIndex, CreateSetupPage<CCustomDisplayDlg>);
    CSetupInst::SetPageCreator(CCompoundSetupView::kPageIndex, CreateSetupPage<CCompoundSetupView>);
    CSetupInst::SetPageCreator(CElementSelectorDlg::kPageIndex, CreateSetupPage<CElementSelectorDlg>);
    // Data management: export, multi-print and print setup; the test-information pages and the
    // name input page; the search filter and trend pages.
    CSetupInst::SetPageCreator(CDataManagement::kPageIndex, CreateSetupPage<CDataManagement>);
    CSetupInst::SetPageCreator(CTestInfoEdit::kPageIndex, CreateSetupPage<CTestInfoEdit>);
    CSetupInst::SetPageCreator(CTestInfoSetup::kPageIndex, CreateSetupPage<CTestInfoSetup>);
    CSetupInst::SetPageCreator(CDirFileInputDlg::kPageIndex, CreateSetupPage<CDirFileInputDlg>);
    // The setter itself is passed on, and the callee enters its own numbers and makers into the
    // same table. A page of that group is therefore added there and not in this list.
    RegisterStoredResultPages(&CSetupInst::SetPageCreator);
    // The calibration: the standard selection page, the calibration page, its curve page and
    // the calibration spectrum page.
    CSetupInst::SetPageCreator(CCalStdSelectionDlg::kPageIndex, CreateSetupPage<CCalStdSelectionDlg>);
    CSetupInst::SetPageCreator(CEmpiricalCalibration::kPageIndex, CreateSetupPage<CEmpiricalCalibration>);
    CSetupInst::SetPageCreator(CEmpiricalCurveView::kPageIndex, CreateSetupPage<CEmpiricalCurveView>);
    // The class is named Dlg while the included header is named CalSpectrumView.h, so a search for
    // a header with the class's name finds nothing in the list above.
    CSetupInst::SetPageCreator(CCalSpectrumDlg::kPageIndex, CreateSetupPage<CCalSpectrumDlg>);
}
