// The simulation flag of the system at the moment it was asked.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelSimulationStatus.h"

class SimulationStatusObject final : public ServiceObject<QelSimulationStatus> {
public:
    explicit SimulationStatusObject(int flag) : ServiceObject(kQelSimulationStatusId), flag_(flag) {}
    int GetSimulationFlag() override { return flag_; }

private:
    int flag_;
};
