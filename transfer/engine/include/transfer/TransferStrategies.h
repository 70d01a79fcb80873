// What each kind of transfer moves and where each item lands: rule tables and the strategies
// of the transfer dialog built on them.
#pragma once
#include "transfer/TransferTypes.h"

namespace transfer {

extern const TransferRule ImportProfileFolders[];
extern const TransferRule ImportProfileFiles[];
extern const TransferRule ExportProfileFolders[];
extern const TransferRule ExportProfileFiles[];
extern const TransferRule DataFolders[];
extern const TransferRule DataFiles[];
extern const TransferRule MergeEverything[];
extern const TransferRule ImportEmpiricalFolders[];
extern const TransferRule ImportEmpiricalFiles[];
extern const TransferRule ExportEmpiricalFolders[];
extern const TransferRule ExportEmpiricalFiles[];

struct TransferStrategy {
    bool import;                         // handheld to PC
    const TransferRule* folders;
    const TransferRule* files;
    const TransferRule* mergeFolders;    // the merge runs when both merge tables are given
    const TransferRule* mergeFiles;
    bool staged;                         // false: straight into the destination
    const char16_t* subfolder;           // null: the whole profile
    bool Merges() const { return mergeFolders && mergeFiles; }
};

extern const TransferStrategy ProfileImport;
extern const TransferStrategy DataOnlyImport;
extern const TransferStrategy EmpiricalImport;
extern const TransferStrategy ProfileExport;
extern const TransferStrategy DataOnlyExport;
extern const TransferStrategy EmpiricalExport;

} // namespace transfer
