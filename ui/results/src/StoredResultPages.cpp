// The stored-result pages the container creates by number.
#include "results/StoredResultPages.h"
#include "pages/SetupPage.h"
#include "results/ElementFilterView.h"
#include "results/SearchFilterView.h"
#include "results/TestInfoFilterView.h"
#include "results/TrendingFilterSetupView.h"
#include "results/TrendingSetupView.h"

// Hands the container one factory per stored-result page, each filed under that page's own
// kPageIndex, so that a page can be created from its number alone. A null registrar registers
// nothing.
void RegisterStoredResultPages(StoredResultPageRegistrar registrar) {
    if (!registrar) return;
    registrar(CSearchFilterView::kPageIndex, CreateSetupPage<CSearchFilterView>);
    registrar(CElementFilterView::kPageIndex, CreateSetupPage<CElementFilterView>);
    registrar(CTestInfoFilterView::kPageIndex, CreateSetupPage<CTestInfoFilterView>);
    registrar(CTrendingSetupView::kPageIndex, CreateSetupPage<CTrendingSetupView>);
    registrar(CTrendingFilterSetupView::kPageIndex, CreateSetupPage<CTrendingFilterSetupView>);
}
