// Creators of the factory pages for the settings container.
#include "factory/FactoryPages.h"
#include "factory/FactoryRegionTableDlg.h"
#include "pages/SetupPage.h"
#include "shell/SetupInst.h"

void RegisterFactoryPages() {
    CSetupInst::SetPageCreator(CFactoryRegionTableDlg::kPageIndex, CreateSetupPage<CFactoryRegionTableDlg>);
}
