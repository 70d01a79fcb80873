// The result-groups provider and the analysis result's named values.
#include "pages/ResultGroups.h"
#include "pages/SettingWrappers.h"
#include "interfaces/QelEvent.h"
#include "platform/Com.h"
#include <mutex>

namespace {

std::mutex gProviderLock;
std::function<std::shared_ptr<ResultGroups>()> gProvider;

QelEvent* AsEvent(QelObject* result) { return static_cast<QelEvent*>(result); }

} // namespace

void SetResultGroupsProvider(std::function<std::shared_ptr<ResultGroups>()> provider) {
    std::lock_guard lock(gProviderLock);
    gProvider = std::move(provider);
}

std::shared_ptr<ResultGroups> GetResultGroups() {
    std::lock_guard lock(gProviderLock);
    return gProvider ? gProvider() : nullptr;
}

namespace result_values {

bool IsDetailed(QelObject* result) {
    int value = 0;
    return result && SUCCEEDED(GetEventPropertyInt(AsEvent(result), u"Detailed", value)) && value != 0;
}

int GetStatus(QelObject* result) {
    int value = 0;
    if (result) GetEventPropertyInt(AsEvent(result), u"Status", value);
    return value;
}

int GetRecordId(QelObject* result) {
    int value = -1;
    if (!result || FAILED(GetEventPropertyInt(AsEvent(result), u"RecordId", value))) return -1;
    return value;
}

std::u16string GetName(QelObject* result) {
    std::u16string name;
    if (result) GetEventPropertyString(AsEvent(result), u"Name", name);
    return name;
}

void SetRecordId(QelObject* result, int id) {
    if (result) AsEvent(result)->SetProperty(u"RecordId", plat::Variant::FromInt(id));
}

void SetName(QelObject* result, const std::u16string& name) {
    if (result) AsEvent(result)->SetProperty(u"Name", plat::Variant::FromString(name));
}

} // namespace result_values
