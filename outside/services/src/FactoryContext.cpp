// Folders from the platform, services from the factory.
#include "FactoryContext.h"
#include "framework/FactoryClient.h"
#include "platform/Files.h"

std::filesystem::path FactoryContext::DataFolder() {
    return plat::GetRoot(plat::Root::Data);
}

std::filesystem::path FactoryContext::SettingsFolder() {
    return plat::GetRoot(plat::Root::Settings);
}

QelObject* FactoryContext::GetService(const char16_t* id) {
    QelObject* out = nullptr;
    if (plat::Failed(QelCreateObjectClient(id, &out))) return nullptr;
    return out;
}
