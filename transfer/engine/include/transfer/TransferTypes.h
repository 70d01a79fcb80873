// The progress record, notification numbers, result codes and rule tables of a transfer run.
#pragma once
#include <cstdint>

namespace transfer {

// Copied whole between threads; the paths are zero-terminated.
struct TransferProgressRecord {
    std::uint32_t reserved;
    std::int32_t result;          // the run's TransferResult; set for the finished notification
    std::uint32_t direction;      // 1 handheld to PC, 0 PC to handheld
    std::uint32_t fileSize;       // size of the file being copied (low 32 bits); 0 for a merge copy
    std::uint32_t bytesDone;      // bytes of that file written so far
    char16_t sourcePath[260];
    char16_t destinationPath[260];  // the folder being deleted during a deletion
    std::uint32_t filesCopied;
    std::uint32_t filesMerged;
    std::uint32_t filesDeleted;
};

enum TransferEvent : int {
    kEventCopyStarted = 2,
    kEventBlockWritten = 3,
    kEventCopyFinished = 4,
    kEventMergeStarted = 6,
    kEventMergeStep = 7,
    kEventDeleteStarted = 8,
    kEventFinished = 12,
};

enum TransferResult : int {
    kResultSuccess = 0,
    kResultOpenSourceFailed = 100,
    kResultCreateFolderFailed = 101,
    kResultCreateFileFailed = 102,
    kResultReadFailed = 104,
    kResultWriteFailed = 105,       // also a short write, a full disk or a failed flush or close
    kResultCancelled = 106,
    kResultBackupFailed = 108,      // moving the old destination, or an old stage, aside failed
    kResultCommitFailed = 109,      // the stage could not take the destination's name; none was there
    kResultCommitRestored = 110,    // the same; the old destination was put back
    kResultPathTooLong = 111,       // a path would not fit into 260 units
    kResultMergeFailed = 112,       // a file or folder of the old destination could not be merged
    kResultInvalidSerialNumber = 113,  // the serial number is not letters and digits
    kResultListingFailed = 114,     // a source folder could not be listed
};

// One rule: source template and destination template; an empty destination leaves the item out.
// A table ends with a rule whose source template is null or empty.
struct TransferRule {
    const char16_t* source;
    const char16_t* destination;
};

// Called on the worker thread; false asks the run to stop (cancel).
using TransferProgressCallback = bool (*)(void* context, int event, const TransferProgressRecord* record);

} // namespace transfer
