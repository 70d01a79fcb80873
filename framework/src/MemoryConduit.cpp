// The memory conduit: a private downstream CMemoryInterface per subscriber.
#include "framework/MemoryConduit.h"

CMemoryConduit::CMemoryConduit(const char16_t* instanceName)
    : CMemoryInterface(kId, VersionRecord::Of(1, 0, 0, 28, 4, 2006), u"CMemoryConduit", instanceName) {}

CMemoryConduit::~CMemoryConduit() {
    core_.StopAll(*this);
    StopAndWait();
}

void CMemoryConduit::Delete() { delete this; }

bool CMemoryConduit::Subscribe(HandlerRecord handler) {
    if (!handler.IsValid())
        return false;
    auto* downstream = new CMemoryInterface();
    return core_.Subscribe(*this, handler, downstream);
}

bool CMemoryConduit::Unsubscribe(HandlerRecord handler) { return core_.Unsubscribe(*this, handler); }

void CMemoryConduit::Stop() {
    core_.StopAll(*this);
    CMemoryInterface::Stop();
}
