// Folders from the registry and the platform, services from the factory.
#include "FactoryContext.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "platform/Files.h"

// The installation's data folder when the registry names one (a profile the transfer tool points
// at), else the platform's data folder.
std::filesystem::path FactoryContext::DataFolder() { return common::SystemDataFolder(); }

std::filesystem::path FactoryContext::SettingsFolder() {
    return plat::GetRoot(plat::Root::Settings);
}

QelObject* FactoryContext::GetService(const char16_t* id) {
    QelObject* out = nullptr;
    if (plat::Failed(QelCreateObjectClient(id, &out))) return nullptr;
    return out;
}
