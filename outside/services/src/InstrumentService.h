// The instrument: this measuring system has no hardware driver yet, so the instrument is the
// simulated one.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelInstrument.h"

class InstrumentService final : public ServiceObject<QelInstrument> {
public:
    InstrumentService() : ServiceObject(kQelInstrumentId) {}
    bool IsSimulated() override { return true; }
};
