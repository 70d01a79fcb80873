// The memory conduit: a private downstream CMemoryInterface per subscriber.
#include "framework/MemoryConduit.h"

CMemoryConduit::CMemoryConduit(const char16_t* instanceName)
    : TConduit(kId, VersionRecord::Of(1, 0, 0, 28, 4, 2006), u"CMemoryConduit", instanceName) {}

CMemoryConduit::~CMemoryConduit() { StopConduit(); }

void CMemoryConduit::Delete() { delete this; }
