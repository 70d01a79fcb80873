// Recording stand-ins of the measuring system's services for the host's tests: registered with
// the factory once per process, they write every call the host makes into one ordered log and
// behave as the current scenario says.
#pragma once
#include "interfaces/QelDAConverter.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelLogger.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "interfaces/QelVersionInfo.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace hosttest {

struct Scenario {
    bool controlMissing = false;
    plat::HRESULT startLogger = plat::S_OK;
    plat::HRESULT startSystem = plat::S_OK;
    bool engineMissing = false;
    // Whether the system control hands out a built-in dialog UI (a component of the tests' module).
    bool builtInUi = true;
    // How long the logger's start takes; a slow one notes its end as "StartLogger done".
    int startLoggerMs = 0;
};

struct Subscription {
    std::u16string eventId;
    void* owner = nullptr;
    QelEventCallback callback = nullptr;
    int flag = 0;
};

struct VersionMessage {
    int host[6] = {};
    int publisher[6] = {};
    std::intptr_t data = 0;
};

// The log, the scenario and what the services keep.
class Recorder {
public:
    static Recorder& Instance();
    // Clears the log and what was kept, sets the scenario and lets framework threads run again.
    void Reset(const Scenario& scenario);
    Scenario Current();

    void Add(std::string entry);
    std::vector<std::string> Log();
    // The entries that start with the prefix, in order.
    std::vector<std::string> Entries(const std::string& prefix);
    bool Has(const std::string& entry);
    // Waits until an entry starting with the prefix exists.
    bool WaitFor(const std::string& prefix, int milliseconds);

    std::vector<Subscription> Subscriptions();
    void AddSubscription(Subscription subscription);
    void RemoveSubscriptions(void* owner);
    // Calls every handler subscribed to the event, as the hub's thread would.
    void Deliver(const std::u16string& eventId, QelObject* event);

    void AddVersionMessage(const VersionMessage& message);
    std::vector<VersionMessage> VersionMessages();

    plat::HANDLE StopEvent() const { return stop_; }

private:
    Recorder();
    std::mutex mutex_;
    Scenario scenario_;
    std::vector<std::string> log_;
    std::vector<Subscription> subscriptions_;
    std::vector<VersionMessage> versions_;
    plat::HANDLE stop_;
};

// Registers every service the host asks for (once per process).
void RegisterRecordingServices();

// References held on the tests' process-wide service objects (0 when nobody holds one).
int InstrumentReferences();
int LoggerReferences();
QelMeasurementControl* TheMeasurementControl();

// A publisher announcement as the system posts it.
class PublisherEvent : public QelPublisherAvailableEvent {
public:
    PublisherEvent(int major, int minor, int build, std::intptr_t data)
        : major_(major), minor_(minor), build_(build), data_(data) {}
    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override { return --refs_; }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return kPublisherAvailableEventId; }
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    plat::HRESULT GetIDString(plat::BSTR*) override { return plat::E_NOTIMPL; }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::E_INVALIDARG; }
    int GetMajorVersion() override { return major_; }
    int GetMinorVersion() override { return minor_; }
    int GetBuildNumber() override { return build_; }
    std::intptr_t GetPublisherData() override { return data_; }
    int References() const { return refs_; }

private:
    int major_, minor_, build_;
    std::intptr_t data_;
    std::atomic<int> refs_{1};
};

// An error report made by the tests (the same class the factory hands the host).
QelErrorReport* NewErrorReport(int code, const char16_t* text, int severity);

} // namespace hosttest
