// A logger that answers trace questions from a table and records the lines it is handed.
#pragma once
#include "common/ServiceAccess.h"
#include "interfaces/QelLogger.h"
#include "platform/Text.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class FakeLogger final : public QelLogger {
public:
    std::map<std::pair<std::u16string, int>, bool> enabled;
    std::vector<std::u16string> lines;
    int questions = 0;
    int references = 1;

    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(++references); }
    plat::ULONG Release() override { return static_cast<plat::ULONG>(--references); }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return kQelLoggerId; }
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        *out = plat::SysAllocString(kQelLoggerId);
        return 0;
    }
    bool IsTraceEnabled(const char16_t* name, int level) override {
        ++questions;
        auto it = enabled.find({name, level});
        return it != enabled.end() && it->second;
    }
    plat::HRESULT Trace(const char16_t* format, std::va_list args) override {
        lines.push_back(plat::FormatV(format, args));
        return plat::S_OK;
    }
    plat::HRESULT LogTimedLine(const char16_t* text) override {
        lines.push_back(text);
        return plat::S_OK;
    }
    plat::HRESULT LogMarker(const char16_t* text) override {
        lines.push_back(text);
        return plat::S_OK;
    }
    plat::HRESULT ReloadTraceSettings() override { return plat::S_OK; }
};

// Installs a logger (or none) as the one the trace switches find, for the life of the object;
// every lookup hands out one reference, as the factory does.
class LoggerInstall {
public:
    explicit LoggerInstall(FakeLogger* logger) : m_logger(logger) {
        common::SetExistingLoggerSource([this]() -> QelLogger* {
            ++lookups;
            if (!m_logger) return nullptr;
            m_logger->AddRef();
            return m_logger;
        });
    }
    ~LoggerInstall() { common::SetExistingLoggerSource(nullptr); }
    void Set(FakeLogger* logger) { m_logger = logger; }
    int lookups = 0;

private:
    FakeLogger* m_logger;
};
