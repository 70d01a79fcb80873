// Reading the standards' assay files.
#include "calibration/StandardFile.h"
#include "calc/CalibrationShot.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/FactorSetStep.h"
#include "common/DataFile.h"
#include "common/Elements.h"
#include "common/FileOps.h"

namespace empcal {

// Drops one trailing separator so the path does not get two: "D:\Set\" with step "S1" gives
// "D:\Set\CalStdlib\S1.asy2".
std::u16string StandardFilePath(const std::u16string& settingsFolder, const std::u16string& stepName) {
    std::u16string folder = settingsFolder;
    if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    return folder + u"\\CalStdlib\\" + stepName + u".asy2";
}

// A missing file returns with exists false and no elements, which callers can tell from a file
// that exists but sets readFailed.
StandardFile ReadStandardFile(const std::u16string& settingsFolder, const std::u16string& stepName) {
    StandardFile out;
    const std::u16string path = StandardFilePath(settingsFolder, stepName);
    if (!FileExists(path)) return out;
    out.exists = true;
    CDataFile file(34, 0, path);
    file.OpenRead();
    const bool loaded = !file.HasError() && file.Load();
    file.Close();
    out.readFailed = !loaded || file.HasError();
    for (int z = 0; z < file.GetSecondaryValueCount(); ++z) {
        // There may be more concentrations than primary values; an index beyond the latter gets an
        // error of 0.
        const double error = z < file.GetPrimaryValueCount() ? file.GetError(z) : 0.0;
        out.elements.push_back({z, ElementSymbol(z), file.GetConcentration(z), error});
    }
    return out;
}

// Searches from the highest index down, so the last matching shot in the library counts as newest.
// Returns -1 if none belongs to the step.
int NewestShotOf(const CCalibrationShotLibrary& shots, const CFactorSetStep& step) {
    for (int i = shots.GetNumberOfCalibrationShots() - 1; i >= 0; --i)
        if (const CCalibrationShot* shot = shots.GetCalibrationShot(i); shot && shot->BelongsTo(step)) return i;
    return -1;
}

}  // namespace empcal
