// A test the engine runs on a command object: its duration, the sample's name and named texts
// (a fingerprint measurement names its library with "FPLibName"); StopTest ends that test.
#pragma once
#include "framework/QelObject.h"
#include <string>

inline constexpr const char16_t* kQelTestCommandId = u"{4CBFF2FA-01E3-4b48-8776-35E2E99F634A}";
inline constexpr const char16_t* kFingerprintLibraryText = u"FPLibName";

class QelTestCommand : public QelObject {
public:
    virtual plat::HRESULT SetDurationMs(int ms) = 0;
    virtual plat::HRESULT SetSampleName(const char16_t* name) = 0;
    virtual plat::HRESULT SetTextValue(const char16_t* name, const char16_t* text) = 0;
    // Ends the test this command started; a command that started none stops nothing.
    virtual plat::HRESULT StopTest() = 0;

    virtual int GetDurationMs() = 0;
    virtual std::u16string GetSampleName() = 0;
    virtual std::u16string GetTextValue(const char16_t* name) = 0;
    virtual bool IsStopRequested() = 0;

protected:
    ~QelTestCommand() = default;
};
