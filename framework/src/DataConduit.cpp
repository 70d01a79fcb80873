// The data conduit: a private downstream CDataInterface per subscriber.
#include "framework/DataConduit.h"

CDataConduit::CDataConduit(const char16_t* instanceName)
    : TConduit(kId, VersionRecord::Of(1, 0, 0, 10, 4, 2006), u"CDataConduit", instanceName) {}

CDataConduit::~CDataConduit() { StopConduit(); }

void CDataConduit::Delete() { delete this; }
