// The event conduit: a private downstream CEventInterface per subscriber.
#include "framework/EventConduit.h"

CEventConduit::CEventConduit(const char16_t* instanceName)
    : CEventInterface(kId, VersionRecord::Of(1, 0, 0, 18, 4, 2006), u"CEventConduit", instanceName) {}

CEventConduit::~CEventConduit() {
    core_.StopAll(*this);
    StopAndWait();
}

void CEventConduit::Delete() { delete this; }

bool CEventConduit::Subscribe(HandlerRecord handler) {
    if (!handler.IsValid())
        return false;
    auto* downstream = new CEventInterface();
    return core_.Subscribe(*this, handler, downstream);
}

bool CEventConduit::Unsubscribe(HandlerRecord handler) { return core_.Unsubscribe(*this, handler); }

void CEventConduit::Stop() {
    core_.StopAll(*this);
    CEventInterface::Stop();
}
