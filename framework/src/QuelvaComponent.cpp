// The component's interface table, its links and its error handler.
#include "framework/QuelvaComponent.h"

#include "framework/EventInterface.h"

using framework::IdTextEquals;

namespace {
// The temporary ID object of the text and record forms: ID and instance name are the text.
CQuelvaID IdObject(const char16_t* text) { return CQuelvaID(text, VersionRecord{}); }
// A null record becomes null text, which the ID object stores as an empty ID.
const char16_t* RecordText(const DataRecordHeader* record) { return record ? record->type : nullptr; }
} // namespace

CQuelvaComponent::CQuelvaComponent(const char16_t* instanceName)
    : CQuelvaThread(kId, VersionRecord::Of(1, 0, 0, 16, 3, 2006), u"QuelvaComponent", instanceName) {}

CQuelvaComponent::CQuelvaComponent(const char16_t* id, const VersionRecord& version, const char16_t* className,
                                   const char16_t* instanceName)
    : CQuelvaThread(id, version, className, instanceName) {}

CQuelvaComponent::~CQuelvaComponent() {
    // The worker ends before the table is emptied, so a handler running on it cannot reach a
    // deleted entry.
    StopAndWait();
    plat::CriticalSectionLock guard(tableLock_);
    for (CIFACEID* entry : table_)
        delete entry;
    table_.clear();
}

void CQuelvaComponent::Delete() { delete this; }

bool CQuelvaComponent::Start(int priority, std::intptr_t reserved) { return CQuelvaThread::Start(priority, reserved); }

void CQuelvaComponent::Stop() { CQuelvaThread::Stop(); }

// Besides the object's present ID, the component's own kId matches, so a derived class with
// another ID still counts as a component. Null matches nothing.
bool CQuelvaComponent::IsA(const char16_t* id) {
    return id && (IdTextEquals(id, IdText()) || IdTextEquals(id, kId));
}

bool CQuelvaComponent::AttachComponent(QelObject*) { return false; }

// An entry matches when its ID equals the given object's instance name or its ID; the first match
// in insertion order wins. The entry handed out stays owned by the table and is valid until it is
// removed. StoreLink and GetHandler call this with tableLock_ already held, so the lock has to be
// re-entrant.
bool CQuelvaComponent::FindInterface(const CQuelvaID& id, CIFACEID** out, bool remove) {
    if (out)
        *out = nullptr;
    plat::CriticalSectionLock guard(tableLock_);
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        CIFACEID* entry = *it;
        if (IdTextEquals(entry->IdText(), id.GetName()) || IdTextEquals(entry->IdText(), id.IdText())) {
            // Removal takes precedence over out, which stays null because the entry is deleted
            // here.
            if (remove) {
                table_.erase(it);
                delete entry;
            } else if (out) {
                *out = entry;
            }
            return true;
        }
    }
    return false;
}

// Finds or creates the entry for the ID, then replaces one side of it: inbound is the handler this
// component offers, outbound the link that CallInterface follows. The lock spans both steps, so
// two threads cannot each add an entry for the same ID.
bool CQuelvaComponent::StoreLink(const CQuelvaID& id, const HandlerRecord& handler, bool inbound) {
    plat::CriticalSectionLock guard(tableLock_);
    CIFACEID* entry = nullptr;
    if (!FindInterface(id, &entry, false)) {
        entry = new CIFACEID();
        // The qualified call copies the identity part and leaves the new entry's handlers as
        // constructed.
        entry->CQuelvaID::CopyFrom(id);
        table_.push_back(entry);
    }
    // The entry may have been found through the instance name; it takes the ID.
    if (entry->IdText()[0] != 0)
        entry->SetID(id.IdText());
    // An entry with an empty ID was not renamed above, so it gets past this check only if the
    // given ID is empty too.
    if (!IdTextEquals(id.IdText(), entry->IdText()))
        return false;
    if (inbound)
        entry->inbound = handler;
    else
        entry->outbound = handler;
    return true;
}

bool CQuelvaComponent::SetInterfaceHandler(const CQuelvaID& id, HandlerRecord handler) {
    return StoreLink(id, handler, true);
}
bool CQuelvaComponent::SetInterfaceHandler(const char16_t* id, HandlerRecord handler) {
    return SetInterfaceHandler(IdObject(id), handler);
}
bool CQuelvaComponent::SetInterfaceHandler(const DataRecordHeader* record, HandlerRecord handler) {
    return SetInterfaceHandler(IdObject(RecordText(record)), handler);
}

// Passes an empty outbound record, so adding an ID that is already in the table clears its
// outbound link and keeps its inbound handler.
bool CQuelvaComponent::AddInterface(const CQuelvaID& id) { return StoreLink(id, HandlerRecord{}, false); }
bool CQuelvaComponent::AddInterface(const char16_t* id) { return AddInterface(IdObject(id)); }
bool CQuelvaComponent::AddInterface(const DataRecordHeader* record) {
    return AddInterface(IdObject(RecordText(record)));
}

// When an entry is found, out is overwritten even if its link is empty, and the result is then
// false. With no entry, out keeps its old content.
bool CQuelvaComponent::GetHandler(const CQuelvaID& id, HandlerRecord& out) {
    plat::CriticalSectionLock guard(tableLock_);
    CIFACEID* entry = nullptr;
    if (!FindInterface(id, &entry, false))
        return false;
    out = entry->outbound;
    return out.IsValid();
}
bool CQuelvaComponent::GetHandler(const char16_t* id, HandlerRecord& out) { return GetHandler(IdObject(id), out); }
bool CQuelvaComponent::GetHandler(const DataRecordHeader* record, HandlerRecord& out) {
    return GetHandler(IdObject(RecordText(record)), out);
}

bool CQuelvaComponent::RemoveInterface(const CQuelvaID& id) { return FindInterface(id, nullptr, true); }
bool CQuelvaComponent::RemoveInterface(const char16_t* id) { return RemoveInterface(IdObject(id)); }
bool CQuelvaComponent::RemoveInterface(const DataRecordHeader* record) {
    return RemoveInterface(IdObject(RecordText(record)));
}

bool CQuelvaComponent::FindInterface(const char16_t* id, CIFACEID** out, bool remove) {
    return FindInterface(IdObject(id), out, remove);
}
bool CQuelvaComponent::FindInterface(const DataRecordHeader* record, CIFACEID** out, bool remove) {
    return FindInterface(IdObject(RecordText(record)), out, remove);
}

// Reads the inbound side and returns a copy, which stays usable after the lock is released or the
// entry removed. A missing entry or handler gives an empty record.
HandlerRecord CQuelvaComponent::GetInterfaceHandler(const CQuelvaID& id) {
    plat::CriticalSectionLock guard(tableLock_);
    CIFACEID* entry = nullptr;
    if (FindInterface(id, &entry, false) && entry->inbound.IsValid())
        return entry->inbound;
    return HandlerRecord{};
}

// Works on a copy of the outbound link. True means that the link was invoked; the handler's own
// result is not passed back.
bool CQuelvaComponent::CallInterface(const CQuelvaID& id, std::intptr_t first, std::intptr_t second) {
    HandlerRecord link;
    if (!GetHandler(id, link))
        return false;
    // Invoked after the table lock is released.
    link.Invoke(first, second);
    return true;
}
bool CQuelvaComponent::CallInterface(const char16_t* id, std::intptr_t first, std::intptr_t second) {
    return CallInterface(IdObject(id), first, second);
}
// The handler receives the record's address, with 0 as second argument, so the record must live as
// long as the handler uses it.
bool CQuelvaComponent::CallInterface(const DataRecordHeader* record) {
    if (!record)
        return false;
    return CallInterface(IdObject(record->type), reinterpret_cast<std::intptr_t>(record), 0);
}

// Does two separate things: a table entry matching the interface gets its subscriber record as
// outbound link, whatever its name, and an interface named kErrorReportId also becomes the error
// handler. False can therefore be returned after a link was made.
bool CQuelvaComponent::SetErrorHandler(CEventInterface* eventInterface) {
    if (!eventInterface)
        return false;
    {
        plat::CriticalSectionLock guard(tableLock_);
        CIFACEID* entry = nullptr;
        if (FindInterface(*eventInterface, &entry, false))
            entry->outbound = eventInterface->GetSubscriber();
    }
    if (!eventInterface->IsName(kErrorReportId))
        return false;
    errorHandler_ = eventInterface->GetSubscriber();
    return errorHandler_.IsValid();
}
