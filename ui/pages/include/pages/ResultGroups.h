// The system's result groups as the averaging code uses them: live averaging at the service and
// the average set (the results chosen for an average). The module installs the provider that
// serves it from the system's result groups.
#pragma once
#include "framework/QelObject.h"
#include <functional>
#include <memory>
#include <string>

class ResultGroups {
public:
    virtual ~ResultGroups() = default;
    virtual plat::HRESULT StartLiveAverage() = 0;
    virtual plat::HRESULT EndLiveAverage(int reserved) = 0;
    virtual plat::HRESULT AddLiveResult(QelObject* result) = 0;
    // The average set.
    virtual int GetCount() = 0;
    virtual bool Contains(QelObject* result) = 0;
    virtual plat::HRESULT Add(QelObject* result) = 0;
    virtual plat::HRESULT Remove(QelObject* result) = 0;
    // The average of the set as a new result (add-referenced).
    virtual plat::HRESULT CreateAverage(int kind, QelObject** out) = 0;
    virtual plat::HRESULT GetAverageId(int* id) = 0;
};

// Where GetResultGroups finds the service (null provider: none).
void SetResultGroupsProvider(std::function<std::shared_ptr<ResultGroups>()> provider);
std::shared_ptr<ResultGroups> GetResultGroups();

// An analysis result's values, read and written on the typed result; anything that is no
// analysis result reads as not detailed, status 0, not stored and unnamed.
class QelAnalysisResult;
namespace result_values {
// The object as an analysis result, or null.
QelAnalysisResult* AsAnalysisResult(QelObject* object);
bool IsDetailed(QelObject* result);
int GetStatus(QelObject* result);
int GetRecordId(QelObject* result);  // -1: not stored
std::u16string GetName(QelObject* result);
void SetRecordId(QelObject* result, int id);
void SetName(QelObject* result, const std::u16string& name);
} // namespace result_values
