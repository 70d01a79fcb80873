// The base of every component: a worker thread with a table of the interface IDs it deals with,
// each with an inbound handler and an outbound link, and an error handler.
#pragma once
#include "framework/DataRecordHeader.h"
#include "framework/HandlerRecord.h"
#include "framework/IFACEID.h"
#include "framework/QuelvaThread.h"

#include <vector>

class CEventInterface;

class QUELVA_EXPORT CQuelvaComponent : public CQuelvaThread {
public:
    static constexpr const char16_t* kId = u"{4250308B-E669-467c-B5E0-506116405E38}";
    // The instance name of the interface that carries error reports.
    static constexpr const char16_t* kErrorReportId = u"{9EC546F2-593E-4c31-9BBF-23259ED8B478}";

    explicit CQuelvaComponent(const char16_t* instanceName = nullptr);
    // Derived classes call StopAndWait() first in their own destructor.
    ~CQuelvaComponent() override;

    // A copy of the matching entry's inbound handler when valid, else an empty record.
    virtual HandlerRecord GetInterfaceHandler(const CQuelvaID& id);
    // Links a matching entry's outbound link to the interface; true only when the interface carries
    // error reports and became the error handler.
    virtual bool SetErrorHandler(CEventInterface* eventInterface);
    // The object's own ID or the component base ID.
    virtual bool IsA(const char16_t* id);
    // Offered another component; the base keeps none.
    virtual bool AttachComponent(QelObject* component);

    // The text and record forms use a temporary ID object whose ID and instance name are the text.
    virtual bool SetInterfaceHandler(const char16_t* id, HandlerRecord handler);
    virtual bool SetInterfaceHandler(const CQuelvaID& id, HandlerRecord handler);
    virtual bool SetInterfaceHandler(const DataRecordHeader* record, HandlerRecord handler);
    // Declares an interface; declaring again clears its outbound link.
    virtual bool AddInterface(const char16_t* id);
    virtual bool AddInterface(const CQuelvaID& id);
    virtual bool AddInterface(const DataRecordHeader* record);
    // Copies the outbound link; true when it is valid.
    virtual bool GetHandler(const char16_t* id, HandlerRecord& out);
    virtual bool GetHandler(const CQuelvaID& id, HandlerRecord& out);
    virtual bool GetHandler(const DataRecordHeader* record, HandlerRecord& out);
    virtual bool RemoveInterface(const char16_t* id);
    virtual bool RemoveInterface(const CQuelvaID& id);
    virtual bool RemoveInterface(const DataRecordHeader* record);
    // An entry matches on the ID object's instance name, else its ID. With remove set the entry is
    // deleted and out stays null.
    virtual bool FindInterface(const char16_t* id, CIFACEID** out, bool remove);
    virtual bool FindInterface(const CQuelvaID& id, CIFACEID** out, bool remove);
    virtual bool FindInterface(const DataRecordHeader* record, CIFACEID** out, bool remove);
    // Invokes the outbound link with the two values; the record form sends (record address, 0).
    virtual bool CallInterface(const char16_t* id, std::intptr_t first, std::intptr_t second);
    virtual bool CallInterface(const CQuelvaID& id, std::intptr_t first, std::intptr_t second);
    virtual bool CallInterface(const DataRecordHeader* record);

    bool Start(int priority = 0, std::intptr_t reserved = 0) override;
    void Stop() override;
    void Delete() override;

protected:
    CQuelvaComponent(const char16_t* id, const VersionRecord& version, const char16_t* className,
                     const char16_t* instanceName);

    HandlerRecord errorHandler_;

private:
    // Stores handler as inbound or outbound link, creating the entry on demand.
    bool StoreLink(const CQuelvaID& id, const HandlerRecord& handler, bool inbound);

    std::vector<CIFACEID*> table_;
    plat::CriticalSection tableLock_;
};
