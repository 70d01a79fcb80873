// The instrument hardware as the system sees it.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelInstrumentId = u"{E0D30871-F0DB-4c3b-8141-43C9229580CA}";

// Error codes of the instrument's error reports.
inline constexpr int kInstrumentErrorDisconnected = -920;
inline constexpr int kInstrumentErrorLedFault = -960;

class QelInstrument : public QelObject {
public:
    // True while no hardware serves the measurements (the simulated instrument).
    virtual bool IsSimulated() = 0;

protected:
    ~QelInstrument() = default;
};
