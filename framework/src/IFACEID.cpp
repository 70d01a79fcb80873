// A component's interface-table entry.
#include "framework/IFACEID.h"

CIFACEID::CIFACEID() : CQuelvaID(u"", VersionRecord::Of(1, 0, 0, 0, 0, 0)) {}
