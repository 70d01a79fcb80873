// The memory interface: owned copies of every posted item.
#include "framework/MemoryInterface.h"

#include <cstdlib>
#include <cstring>

// Keeps a malloc'd copy of each accepted item, so a poster may reuse its buffer once the push
// returns. items_ and sizes_ run in parallel and change together, and copies still queued at
// destruction are freed after the worker has stopped.
CMemoryInterface::CMemoryInterface(const char16_t* instanceName)
    : CEventInterface(kId, VersionRecord::Of(1, 0, 0, 5, 4, 2006), u"CMemoryInterface", instanceName) {}

CMemoryInterface::CMemoryInterface(const char16_t* id, const VersionRecord& version, const char16_t* className,
                                   const char16_t* instanceName)
    : CEventInterface(id, version, className, instanceName) {}

CMemoryInterface::~CMemoryInterface() {
    StopAndWait();
    FreeQueued();
}

void CMemoryInterface::Delete() { delete this; }

void CMemoryInterface::FreeQueued() {
    plat::CriticalSectionLock guard(queueLock_);
    for (void* copy : items_)
        std::free(copy);
    items_.clear();
    sizes_.clear();
}

// A null item, a size below 1 or a failed allocation queues nothing. A pop frees the front copy,
// so pointers to it end there; on an empty queue it does nothing.
void CMemoryInterface::QueueStore(int operation, void* item, std::int32_t size) {
    if (operation == kPush) {
        if (!item || size < 1)
            return;
        void* copy = std::malloc(static_cast<std::size_t>(size));
        if (!copy)
            return;
        std::memcpy(copy, item, static_cast<std::size_t>(size));
        items_.push_back(copy);
        sizes_.push_back(size);
    } else if (operation == kPop && !items_.empty()) {
        std::free(items_.front());
        items_.pop_front();
        sizes_.pop_front();
    }
}
