// The factory pages the container creates by number.
#include "factory/FactoryPages.h"
#include "factory/FactoryAdvanceDPPDlg.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactoryCalibrationSetupDlg.h"
#include "factory/FactoryShotLibraryDlg.h"
#include "factory/FactoryMethodsDlg.h"
#include "factory/FactoryModeBeamSetting.h"
#include "factory/FactoryDPPSTDDlg.h"
#include "factory/FactoryHardwareMiscDlg.h"
#include "factory/FactoryRegionTableDlg.h"
#include "factory/FactorySetup.h"
#include "factory/FactoryCalibrateDlg.h"
#include "pages/SetupPage.h"

// Hands the registrar one entry per factory page, pairing the page class's own kPageIndex with the
// CreateSetupPage instantiation that builds that class. It constructs no page itself; it only
// passes on the creators for later use by number. A null registrar makes the call return at once
// with nothing registered. Both halves of a line must name the same class: a mismatched pair still
// compiles, and the number would then open a different page.
void RegisterFactoryPages(FactoryPageRegistrar registrar) {
    if (!registrar) return;
    registrar(CFactorySetup::kPageIndex, CreateSetupPage<CFactorySetup>);
    registrar(CFactoryRegionTableDlg::kPageIndex, CreateSetupPage<CFactoryRegionTableDlg>);
    registrar(CFactoryCalculation::kPageIndex, CreateSetupPage<CFactoryCalculation>);
    registrar(CFactoryModeBeamSetting::kPageIndex, CreateSetupPage<CFactoryModeBeamSetting>);
    registrar(CFactoryMethodsDlg::kPageIndex, CreateSetupPage<CFactoryMethodsDlg>);
    registrar(CFactoryDPPSTDDlg::kPageIndex, CreateSetupPage<CFactoryDPPSTDDlg>);
    registrar(CFactoryAdvanceDPPDlg::kPageIndex, CreateSetupPage<CFactoryAdvanceDPPDlg>);
    registrar(CFactoryHardwareMiscDlg::kPageIndex, CreateSetupPage<CFactoryHardwareMiscDlg>);
    registrar(CFactoryCalibrateDlg::kPageIndex, CreateSetupPage<CFactoryCalibrateDlg>);
    registrar(CFactoryCalibrationSetupDlg::kPageIndex, CreateSetupPage<CFactoryCalibrationSetupDlg>);
    registrar(CFactoryShotLibraryDlg::kPageIndex, CreateSetupPage<CFactoryShotLibraryDlg>);
}
