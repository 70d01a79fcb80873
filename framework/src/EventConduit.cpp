// The event conduit: a private downstream CEventInterface per subscriber.
#include "framework/EventConduit.h"

CEventConduit::CEventConduit(const char16_t* instanceName)
    : TConduit(kId, VersionRecord::Of(1, 0, 0, 18, 4, 2006), u"CEventConduit", instanceName) {}

CEventConduit::~CEventConduit() { StopConduit(); }

void CEventConduit::Delete() { delete this; }
