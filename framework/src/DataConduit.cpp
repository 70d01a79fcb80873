// The data conduit: a private downstream CDataInterface per subscriber.
#include "framework/DataConduit.h"

CDataConduit::CDataConduit(const char16_t* instanceName)
    : CDataInterface(kId, VersionRecord::Of(1, 0, 0, 10, 4, 2006), u"CDataConduit", instanceName) {}

CDataConduit::~CDataConduit() {
    core_.StopAll(*this);
    StopAndWait();
}

void CDataConduit::Delete() { delete this; }

bool CDataConduit::Subscribe(HandlerRecord handler) {
    if (!handler.IsValid())
        return false;
    auto* downstream = new CDataInterface();
    // Every record the conduit accepted goes on, whatever its type text.
    downstream->SetNameFilter(false);
    return core_.Subscribe(*this, handler, downstream);
}

bool CDataConduit::Unsubscribe(HandlerRecord handler) { return core_.Unsubscribe(*this, handler); }

void CDataConduit::Stop() {
    core_.StopAll(*this);
    CDataInterface::Stop();
}
