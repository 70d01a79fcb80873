// A memory interface for data records: it queues a copy of each record at the record's own total
// size, optionally only records whose type text equals the interface's instance name.
#pragma once
#include "framework/DataRecordHeader.h"
#include "framework/MemoryInterface.h"

class QUELVA_EXPORT CDataInterface : public CMemoryInterface {
public:
    static constexpr const char16_t* kId = u"{D74DBDB7-6CD9-4ec4-BB40-9D34C25A81D4}";
    // Largest record accepted when the caller gives no size.
    static constexpr std::uint32_t kMaxRecordBytes = 64u * 1024u * 1024u;

    explicit CDataInterface(const char16_t* instanceName = nullptr);
    ~CDataInterface() override;

    // size is the memory handed in (0: unknown). Refused (false, nothing queued): no record, a size
    // below the header, a filtered type, a total size below the header or above size (or above
    // kMaxRecordBytes when size is 0).
    bool Post(void* record, std::int32_t size) override;
    void Delete() override;

    void SetNameFilter(bool on) { nameFilter_.store(on); }
    bool NameFilter() const { return nameFilter_.load(); }

protected:
    CDataInterface(const char16_t* id, const VersionRecord& version, const char16_t* className,
                   const char16_t* instanceName);

private:
    std::atomic<bool> nameFilter_{true};
};
