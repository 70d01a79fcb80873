// The result-groups service: the active selection (the group being assembled, also the set of the
// main dialog's history and live averaging) and the groups behind earlier averages.
#pragma once
#include "interfaces/QelResultGroup.h"

inline constexpr const char16_t* kQelResultGroupsId = u"{0B6F2C97-E3D4-4A18-9C5B-61F07A2E8D33}";

class QelResultGroups : public QelObject {
public:
    // Ends the active selection (if any) and starts an empty one.
    virtual plat::HRESULT NewActiveSelection() = 0;
    // Ends the active selection; its members are dropped. The code is kept with it.
    virtual plat::HRESULT CloseActiveSelection(int code) = 0;
    // Add-referenced; an empty one is started when none is active.
    virtual plat::HRESULT GetActiveSelection(QelResultGroup** out) = 0;
    // -1: the active selection; otherwise the group of the average with that result id
    // (QEL_E_NOT_FOUND when there is none).
    virtual plat::HRESULT GetGroup(int id, QelResultGroup** out) = 0;
    // Copies the group's members into the active selection (members already there are kept once).
    virtual plat::HRESULT AddToActiveSelection(QelResultGroup* group) = 0;
    // The group that produced an average result; negative when the result is no average.
    virtual plat::HRESULT GetGroupOfResult(QelAnalysisResult* result, QelResultGroup** out) = 0;

protected:
    ~QelResultGroups() = default;
};
