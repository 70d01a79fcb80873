// The surroundings of the services inside the module: the installation's data folder, the
// platform's settings folder, and the other services through the factory, so every caller shares
// the factory's singletons.
#pragma once
#include "ServiceContext.h"

class FactoryContext final : public ServiceContext {
public:
    std::filesystem::path DataFolder() override;
    std::filesystem::path SettingsFolder() override;
    std::filesystem::path LogFolder() override;
    QelObject* GetService(const char16_t* id) override;
};
