// The shell's averaging set over the result-groups service: live and history averaging of the main
// dialog use the same active selection that the result-group dialog shows.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelResultGroups.h"
#include "interfaces/QelSystem.h"
#include <functional>
#include "pages/ResultGroups.h"

class ActiveSelectionAverageSet final : public ResultGroups {
public:
    explicit ActiveSelectionAverageSet(QelPtr<QelResultGroups> groups);

    // Live averaging collects the next tests in a new active selection; its end keeps the members.
    plat::HRESULT StartLiveAverage() override;
    plat::HRESULT EndLiveAverage(int reserved) override;
    plat::HRESULT AddLiveResult(QelObject* result) override;
    int GetCount() override;
    bool Contains(QelObject* result) override;
    // E_INVALIDARG for a result that is not stored.
    plat::HRESULT Add(QelObject* result) override;
    plat::HRESULT Remove(QelObject* result) override;
    plat::HRESULT CreateAverage(int kind, QelObject** out) override;
    // The record id of the last average made here; -1 before the first.
    plat::HRESULT GetAverageId(int* id) override;

private:
    QelPtr<QelResultGroup> Active();

    QelPtr<QelResultGroups> groups_;
    int averageId_ = -1;
};

// Makes the module's GetResultGroups hand out this set over the result groups of the system
// service that systemOf gives when asked.
void InstallActiveSelectionProvider(std::function<QelSystem*()> systemOf);
