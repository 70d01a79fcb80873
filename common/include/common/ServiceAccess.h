// How the shared utilities reach the measuring system's services: through the factory client by
// component ID, or through a source that a test or an embedding program installs instead.
#pragma once
#include <functional>
#include <memory>
#include <string>

class QelLogger;

namespace common {

// The logger if one exists (never created here), with one reference for the caller (given back
// with Release); null when there is none.
QelLogger* GetExistingLogger();
// Replaces the factory lookup of the logger; an empty function restores it.
using LoggerSource = std::function<QelLogger*()>;
void SetExistingLoggerSource(LoggerSource source);

// The named-setting operations the shared code uses; the typed operations of the system service
// take (profile, section, key).
class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;
    virtual std::u16string GetString(const char16_t* profile, const char16_t* section, const char16_t* key,
                                     const char16_t* defaultValue) = 0;
    virtual int GetInt(const char16_t* profile, const char16_t* section, const char16_t* key, int defaultValue) = 0;
    virtual bool SetInt(const char16_t* profile, const char16_t* section, const char16_t* key, int value) = 0;
};
// The system service's settings (the service created on first use by the factory and given back
// when the access object goes); null when the service cannot be had.
std::unique_ptr<SettingsAccess> OpenSystemSettings();
using SettingsSource = std::function<std::unique_ptr<SettingsAccess>()>;
void SetSettingsSource(SettingsSource source);

} // namespace common
