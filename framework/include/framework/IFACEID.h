// One interface ID a component knows, with its inbound handler and outbound link.
#pragma once
#include "framework/HandlerRecord.h"
#include "framework/QuelvaID.h"

class QUELVA_EXPORT CIFACEID : public CQuelvaID {
public:
    // Empty ID, version 1.0.0 with no date, two empty records.
    CIFACEID();

    HandlerRecord inbound;   // what the component wants called with items of this ID
    HandlerRecord outbound;  // where the component sends items of this ID
};
