// The data interface: length-checked, optionally type-filtered copies of data records.
#include "framework/DataInterface.h"

#include <cstring>

// Screens records before the memory interface copies them. Post reads the type text and total
// length from the record's header, refuses what does not fit, and passes on the header's length
// instead of the caller's size.
CDataInterface::CDataInterface(const char16_t* instanceName)
    : CMemoryInterface(kId, VersionRecord::Of(1, 0, 0, 10, 4, 2006), u"CDataInterface", instanceName) {}

CDataInterface::CDataInterface(const char16_t* id, const VersionRecord& version, const char16_t* className,
                               const char16_t* instanceName)
    : CMemoryInterface(id, version, className, instanceName) {}

CDataInterface::~CDataInterface() { StopAndWait(); }

void CDataInterface::Delete() { delete this; }

bool CDataInterface::Post(void* record, std::int32_t size) {
    // The record's own length is only trusted within the memory handed in.
    if (!record || size < 0 || (size > 0 && static_cast<std::size_t>(size) < kDataRecordHeaderBytes))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(record);
    char16_t type[kQelTextField];
    // A type without a terminator is harmless here, because IdTextEquals stops after 50
    // characters.
    std::memcpy(type, bytes, sizeof(type));
    if (NameFilter() && !framework::IdTextEquals(type, GetName()))
        return false;
    std::uint32_t total = 0;
    std::memcpy(&total, bytes + kDataRecordTypeBytes, sizeof(total));
    // Size 0 means the caller gave none, so only kMaxRecordBytes bounds the header's length. With
    // size 5000, a header claiming 5001 is refused.
    const std::uint32_t limit = size > 0 ? static_cast<std::uint32_t>(size) : kMaxRecordBytes;
    if (total < kDataRecordHeaderBytes || total > limit)
        return false;
    return CMemoryInterface::Post(record, static_cast<std::int32_t>(total));
}
