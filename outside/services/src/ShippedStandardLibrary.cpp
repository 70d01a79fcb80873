// Installing the reference samples as calibration standards.
#include "ShippedStandardLibrary.h"
#include "ShippedGradeLibrary.h"
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "simulator/ReferenceSampleSet.h"

// The lambda writes only below the staging folder it is handed. InstallStaged decides whether it
// runs at all, and its result decides whether that folder is renamed into place or removed, so
// nothing here may write to the final path.
bool ShippedStandardLibrary::InstallIfMissing(const std::filesystem::path& settingsFolder, std::string& error) {
    return ShippedGradeLibrary::InstallStaged(
        settingsFolder / kRootFolder,
        [](const std::filesystem::path& staging, std::string& why) {
            const std::filesystem::path library = staging / kLibraryName;
            std::error_code ec;
            std::filesystem::create_directories(library, ec);
            if (ec) {
                why = library.string() + ": " + ec.message();
                return false;
            }
            for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
                const std::filesystem::path file = library / (sample.name + ".asy2");
                CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::ToU16(file));
                record.ResizeElementSlots();
                for (const sim::ElementFraction& e : sample.elements) {
                    // The sample gives a fraction of one and the record holds percent: a
                    // massFraction of 0.18 is stored as 18, with the unit "%" set for the same
                    // element.
                    record.SetFirstValue(e.z, static_cast<float>(e.massFraction * 100.0));
                    record.SetUnit(e.z, u"%");
                }
                // One record that cannot be written fails the whole library, so a partial set of
                // standards is not installed.
                if (!CGradeRecordBuilder::Write(record, CDataFile::kElementTableWithUnits)) {
                    why = file.string() + ": " + plat::ToUtf8(record.GetErrorText());
                    return false;
                }
            }
            return true;
        },
        error);
}
