// The rule tables of the six transfers and the strategies built on them.
#include "transfer/TransferStrategies.h"

namespace transfer {

// Holds the rule tables as plain data, read from the top until the first match, and bundles them
// into one strategy per transfer. Within one folder, the rows for wanted items must stand before
// the row that leaves out the rest. A wildcard row reaches only the items directly in its folder,
// so anything deeper that no row names takes the catch-all and follows its parent folder. An empty
// destination, written LEFT_OUT, drops the item.
#define LEFT_OUT u""

// C:\P\Settings\Temp falls through to the Settings\* row and is dropped, while
// C:\P\Settings\FP\Sub fits no row and is carried along inside FP.
const TransferRule ImportProfileFolders[] = {
    {u"<SourceRoot>\\Settings", u"<DestRoot>\\Settings"},
    {u"<SourceRoot>\\Settings\\FP", u"*"},
    {u"<SourceRoot>\\Settings\\Lib", u"*"},
    {u"<SourceRoot>\\Settings\\UserLib", u"*"},
    {u"<SourceRoot>\\Settings\\CalStdlib", u"*"},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {u"<SourceRoot>\\Data", u"<DestRoot>\\Data"},
    {u"<SourceRoot>\\Data\\CalibrationSummary", u"<DestRoot>\\Data\\CalibrationSummary"},
    {u"<SourceRoot>\\Data\\*", LEFT_OUT},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// With the serial number 123, Settings\Quelva123.sdf is taken, but Settings\Quelva456.sdf reaches
// the Settings\* row and stays behind.
const TransferRule ImportProfileFiles[] = {
    {u"<SourceRoot>\\Settings\\Quelva<SN>.sdf", u"*"},
    {u"<SourceRoot>\\Settings\\QuelvaCalib<SN>.sdf", u"*"},
    {u"<SourceRoot>\\Settings\\XRAYLINES.txt", u"*"},
    {u"<SourceRoot>\\Settings\\*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {u"<SourceRoot>\\Data\\QuelvaData<SN>.sdf", u"*"},
    {u"<SourceRoot>\\Data\\*.sts", u"*"},
    {u"<SourceRoot>\\Data\\*", LEFT_OUT},
    {u"<SourceRoot>\\*.ini", u"<DestRoot>\\*"},
    {u"<SourceRoot>\\serial.txt", u"<DestRoot>\\*"},
    {u"<SourceRoot>\\config.fkf", u"<DestRoot>\\*"},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// Accepts two layouts: the library folders directly under the source root are moved below
// Settings, and a Settings folder is taken as it is. No row covers Settings\*, so its subfolders
// come along through the catch-all.
const TransferRule ExportProfileFolders[] = {
    {u"<SourceRoot>\\FP", u"<DestRoot>\\Settings\\FP"},
    {u"<SourceRoot>\\Lib", u"<DestRoot>\\Settings\\Lib"},
    {u"<SourceRoot>\\UserLib", u"<DestRoot>\\Settings\\UserLib"},
    {u"<SourceRoot>\\CalStdlib", u"<DestRoot>\\Settings\\CalStdlib"},
    {u"<SourceRoot>\\Settings", u"<DestRoot>\\Settings"},
    {u"<SourceRoot>\\Data", u"<DestRoot>\\Data"},
    {u"<SourceRoot>\\Data\\CalibrationSummary", u"<DestRoot>\\Data\\CalibrationSummary"},
    {u"<SourceRoot>\\Data\\*", LEFT_OUT},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// The root's LEFT_OUT row may stand before the Settings rows because it cannot match them: the
// parent of C:\P\Settings\a.dat is C:\P\Settings\, not C:\P\. Root files are sorted into Settings,
// Data or the destination root by name.
const TransferRule ExportProfileFiles[] = {
    {u"<SourceRoot>\\*.dat", u"<DestRoot>\\Settings\\*"},
    {u"<SourceRoot>\\Quelva<SN>.sdf", u"<DestRoot>\\Settings\\*"},
    {u"<SourceRoot>\\QuelvaCalib<SN>.sdf", u"<DestRoot>\\Settings\\*"},
    {u"<SourceRoot>\\QuelvaData<SN>.sdf", u"<DestRoot>\\Data\\*"},
    {u"<SourceRoot>\\XRAYLINES.txt", u"<DestRoot>\\Settings\\*"},
    {u"<SourceRoot>\\*.ini", u"<DestRoot>\\*"},
    {u"<SourceRoot>\\serial.txt", u"<DestRoot>\\*"},
    {u"<SourceRoot>\\config.fkf", u"<DestRoot>\\*"},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {u"<SourceRoot>\\Settings\\Quelva<SN>.sdf", u"*"},
    {u"<SourceRoot>\\Settings\\QuelvaCalib<SN>.sdf", u"*"},
    {u"<SourceRoot>\\Settings\\XRAYLINES.txt", u"*"},
    {u"<SourceRoot>\\Settings\\*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {nullptr, nullptr},
};

const TransferRule DataFolders[] = {
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// The data file is looked for directly under the source root, not in a Data folder below it as in
// ImportProfileFiles.
const TransferRule DataFiles[] = {
    {u"<SourceRoot>\\QuelvaData<SN>.sdf", u"*"},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// FindRule maps a null table the same way, so this table differs from null only in being present;
// the strategies pass it where they merge.
const TransferRule MergeEverything[] = {
    {u"*", u"*"},
    {nullptr, nullptr},
};

// The Settings folder itself is let through, or nothing that the file rules name could arrive.
const TransferRule ImportEmpiricalFolders[] = {
    {u"<SourceRoot>\\Settings", u"<DestRoot>\\Settings"},
    {u"<SourceRoot>\\Settings\\CalStdlib", u"*"},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {u"<SourceRoot>\\Data", LEFT_OUT},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// Other files directly in Settings, such as the Quelva<SN>.sdf that the profile import takes, are
// left out here.
const TransferRule ImportEmpiricalFiles[] = {
    {u"<SourceRoot>\\Settings\\CalStdlib\\*", u"*"},
    {u"<SourceRoot>\\Settings\\EmpCalShotLib*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\EmpCalProcLib*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\empirical-*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// CalStdlib ends up in the same destination folder whether it lies in the source root or in
// Settings.
const TransferRule ExportEmpiricalFolders[] = {
    {u"<SourceRoot>\\CalStdlib", u"<DestRoot>\\Settings\\CalStdlib"},
    {u"<SourceRoot>\\Settings\\CalStdlib", u"<DestRoot>\\Settings\\CalStdlib"},
    {u"<SourceRoot>\\Settings", u"*"},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {nullptr, nullptr},
};

// Files inside CalStdlib fit no row here and follow their folder through the catch-all.
const TransferRule ExportEmpiricalFiles[] = {
    {u"<SourceRoot>\\Settings\\empirical-*.dat", u"<DestRoot>\\Settings\\*"},
    {u"<SourceRoot>\\Settings\\EmpCalShotLib*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\EmpCalProcLib*.dat", u"*"},
    {u"<SourceRoot>\\*", LEFT_OUT},
    {u"<SourceRoot>\\Settings\\*", LEFT_OUT},
    {u"<SourceRoot>\\Data\\*", LEFT_OUT},
    {nullptr, nullptr},
};

#undef LEFT_OUT

// The values are positional, and the folder and file tables share one type, so swapping two of
// them still compiles.
const TransferStrategy ProfileImport{true, ImportProfileFolders, ImportProfileFiles, nullptr, nullptr, true, nullptr};
const TransferStrategy DataOnlyImport{true, DataFolders, DataFiles, MergeEverything, MergeEverything, true, u"Data"};
// Merged, so that the rest of the PC profile stays where it is beside the imported files.
const TransferStrategy EmpiricalImport{true,           ImportEmpiricalFolders, ImportEmpiricalFiles, MergeEverything,
                                       MergeEverything, true,                  nullptr};
const TransferStrategy ProfileExport{false, ExportProfileFolders, ExportProfileFiles, nullptr, nullptr, true, nullptr};
const TransferStrategy DataOnlyExport{false, DataFolders, DataFiles, MergeEverything, MergeEverything, true, u"Data"};
// Unlike EmpiricalImport, this one passes no merge tables.
const TransferStrategy EmpiricalExport{false, ExportEmpiricalFolders, ExportEmpiricalFiles, nullptr, nullptr, false,
                                       nullptr};

} // namespace transfer
