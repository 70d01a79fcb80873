// The result-groups provider and the values of an analysis result the averaging reads.
#include "pages/ResultGroups.h"
#include "pages/SettingWrappers.h"
#include "interfaces/QelAnalysisResult.h"
#include "platform/Text.h"
#include <mutex>

namespace {

// Guards gProvider both while it is replaced and while it is called.
std::mutex gProviderLock;
std::function<std::shared_ptr<ResultGroups>()> gProvider;

} // namespace

void SetResultGroupsProvider(std::function<std::shared_ptr<ResultGroups>()> provider) {
    std::lock_guard lock(gProviderLock);
    gProvider = std::move(provider);
}

// The provider runs with the lock held, so it must not call this function or
// SetResultGroupsProvider: the mutex is not recursive. Null comes back when no provider is set.
std::shared_ptr<ResultGroups> GetResultGroups() {
    std::lock_guard lock(gProviderLock);
    return gProvider ? gProvider() : nullptr;
}

namespace result_values {

// The static_cast checks nothing itself, so the id comparison has to come first. A null object, a
// null id or another id gives null, which the functions below turn into their defaults.
QelAnalysisResult* AsAnalysisResult(QelObject* object) {
    const char16_t* id = object ? object->GetID() : nullptr;
    return id && plat::EqualsNoCase(id, kQelAnalysisResultId) ? static_cast<QelAnalysisResult*>(object) : nullptr;
}

bool IsDetailed(QelObject* result) {
    QelAnalysisResult* typed = AsAnalysisResult(result);
    return typed && typed->IsDetailed();
}

// 0 also stands for an object that is not an analysis result.
int GetStatus(QelObject* result) {
    QelAnalysisResult* typed = AsAnalysisResult(result);
    return typed ? typed->GetStatus() : 0;
}

// -1 stands for an object that is not an analysis result.
int GetRecordId(QelObject* result) {
    QelAnalysisResult* typed = AsAnalysisResult(result);
    return typed ? typed->GetRecordId() : -1;
}

std::u16string GetName(QelObject* result) {
    QelAnalysisResult* typed = AsAnalysisResult(result);
    return typed ? typed->GetName() : std::u16string();
}

void SetRecordId(QelObject* result, int id) {
    if (QelAnalysisResult* typed = AsAnalysisResult(result)) typed->SetRecordId(id);
}

void SetName(QelObject* result, const std::u16string& name) {
    if (QelAnalysisResult* typed = AsAnalysisResult(result)) typed->SetName(0, name.c_str());
}

} // namespace result_values
