// The factory lookups of the logger and the system service, with replaceable sources.
#include "common/ServiceAccess.h"

#if QUELVA_COMMON_HAS_FACTORY_CLIENT
#include "framework/FactoryClient.h"
#else
#include "framework/QelFactory.h"
#endif
#include "interfaces/QelLogger.h"
#include "interfaces/QelSystem.h"

#include <mutex>

namespace common {
namespace {

// One lock guards both sources. The getters copy a source under it and call the copy after letting
// go, so a source may replace itself or ask for the other service.
std::mutex g_sourceLock;
LoggerSource g_loggerSource;
SettingsSource g_settingsSource;

// Gives null when the factory call fails or no factory client is built in. A non-null result must
// be released by whoever receives it.
QelObject* CreateThroughFactory(const std::u16string& id) {
    QelObject* object = nullptr;
#if QUELVA_COMMON_HAS_FACTORY_CLIENT
    if (plat::Failed(QelCreateObjectClient(id.c_str(), &object, nullptr))) return nullptr;
#else
    (void)id;  // built without the framework's factory client: no service can be reached
#endif
    return object;
}

class SystemSettings final : public SettingsAccess {
public:
    explicit SystemSettings(QelSystem* system) : m_system(system) {}
    // Releases the reference that OpenSystemSettings handed over. The constructor adds none, so
    // the object must not be released elsewhere.
    ~SystemSettings() override { m_system->Release(); }
    std::u16string GetString(const char16_t* profile, const char16_t* section, const char16_t* key,
                             const char16_t* defaultValue) override {
        std::u16string out;
        m_system->GetSettingString(out, profile, section, key, defaultValue);
        return out;
    }
    int GetInt(const char16_t* profile, const char16_t* section, const char16_t* key, int defaultValue) override {
        return m_system->GetSettingInt(profile, section, key, defaultValue);
    }
    bool SetInt(const char16_t* profile, const char16_t* section, const char16_t* key, int value) override {
        return plat::Succeeded(m_system->SetSettingInt(profile, section, key, value));
    }

private:
    // Not null: OpenSystemSettings returns before building this wrapper when the service is not
    // there, so the methods call it unchecked.
    QelSystem* m_system;
};

} // namespace

void SetExistingLoggerSource(LoggerSource source) {
    std::lock_guard lock(g_sourceLock);
    g_loggerSource = std::move(source);
}

QelLogger* GetExistingLogger() {
    LoggerSource source;
    {
        std::lock_guard lock(g_sourceLock);
        source = g_loggerSource;
    }
    // An installed source has the last word: if it returns null, the factory is not tried.
    if (source) return source();
    // The suffix becomes part of the id text itself, so this request differs from a plain one for
    // the logger.
    return static_cast<QelLogger*>(CreateThroughFactory(std::u16string(kQelLoggerId) + kQelNoCreateSuffix));
}

void SetSettingsSource(SettingsSource source) {
    std::lock_guard lock(g_sourceLock);
    g_settingsSource = std::move(source);
}

std::unique_ptr<SettingsAccess> OpenSystemSettings() {
    SettingsSource source;
    {
        std::lock_guard lock(g_sourceLock);
        source = g_settingsSource;
    }
    if (source) return source();
    auto* system = static_cast<QelSystem*>(CreateThroughFactory(kQelSystemId));
    if (!system) return nullptr;
    return std::make_unique<SystemSettings>(system);
}

} // namespace common
