// The result-groups service of the system service: the active selection and the groups of the
// averages, all kept in the results database.
#pragma once
#include "ServiceObject.h"
#include "SystemService.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelResultGroups.h"

class ResultGroupsService final : public ServiceObject<QelResultGroups> {
public:
    explicit ResultGroupsService(QelPtr<SystemService> system);

    plat::HRESULT NewActiveSelection() override;
    plat::HRESULT CloseActiveSelection(int code) override;
    plat::HRESULT GetActiveSelection(QelResultGroup** out) override;
    plat::HRESULT GetGroup(int id, QelResultGroup** out) override;
    plat::HRESULT AddToActiveSelection(QelResultGroup* group) override;
    plat::HRESULT GetGroupOfResult(QelAnalysisResult* result, QelResultGroup** out) override;

private:
    plat::HRESULT AverageGroup(int averageId, QelResultGroup** out);

    QelPtr<SystemService> system_;
};
