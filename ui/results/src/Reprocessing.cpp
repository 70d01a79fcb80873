// Re-processing until the calculation library's UI manager is linked: nothing is re-run, so the
// page reports that the data could not be processed.
#include "results/Reprocessing.h"

std::u16string RegressionLogName(const std::u16string& rerunFolder, const std::u16string& displayName) {
    (void)displayName;
    return rerunFolder;
}

bool RecalculateStoredTest(const PageContext& context, std::u16string& displayName) {
    (void)context;
    (void)displayName;
    return false;
}

void ShowRegressionSeries(const PageContext& context, QWidget* parent) {
    (void)context;
    (void)parent;
}
