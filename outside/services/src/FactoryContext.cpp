// Folders from the registry and the platform, services from the factory.
#include "FactoryContext.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "platform/Files.h"

// The installation's data folder when the registry names one (a profile the transfer tool points
// at), else the platform's data folder.
std::filesystem::path FactoryContext::DataFolder() { return common::SystemDataFolder(); }

// The profile's settings folder when the registry names one, as for the user interface.
std::filesystem::path FactoryContext::SettingsFolder() {
    const std::u16string named = common::ReadInstallationFolder(u"SettingsDirectory", {});
    return named.empty() ? plat::GetRoot(plat::Root::Settings) : plat::NativePath(named);
}

std::filesystem::path FactoryContext::LogFolder() { return plat::GetRoot(plat::Root::Data); }

QelObject* FactoryContext::GetService(const char16_t* id) {
    QelObject* out = nullptr;
    if (plat::Failed(QelCreateObjectClient(id, &out))) return nullptr;
    return out;
}
