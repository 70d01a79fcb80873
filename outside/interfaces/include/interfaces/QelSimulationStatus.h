// Whether the system measures with the simulated instrument.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelSimulationStatusId = u"{8A3C5E71-0D2B-4F96-B1E4-6C9A7D3F2B58}";

class QelSimulationStatus : public QelObject {
public:
    // 1 while the measurements come from the simulated instrument, 0 with hardware.
    virtual int GetSimulationFlag() = 0;

protected:
    ~QelSimulationStatus() = default;
};
