// Loaded into the real host by a test (LD_PRELOAD): once the host's system runs and its main window
// is shown, runs one alloy test of the simulated instrument as the analysis page's start button
// does (the start command on the hub), waits until the result is stored and the events are
// delivered, and ends the host as a stop signal does, so that it shuts the system down itself.
// QUELVA_HOST_PROBE names the file the probe reports to (the run's steps, then "done" or
// "failed: <why>"), QUELVA_HOST_PROBE_NAME the test's name, QUELVA_HOST_PROBE_SAMPLE the simulated
// sample under the window (a shipped reference sample).
#include "framework/FactoryClient.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Text.h"
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 60000;
constexpr int kAlloyMode = 5;

template <typename T> QelPtr<T> Living(const char16_t* id) {
    QelObject* out = nullptr;
    QelCreateObjectClient((std::u16string(id) + kQelNoCreateSuffix).c_str(), &out);
    return QelPtr<T>::Adopt(static_cast<T*>(out));
}

void Report(const std::string& line) {
    if (const char* file = std::getenv("QUELVA_HOST_PROBE")) std::ofstream(file, std::ios::app) << line << '\n';
}

bool SystemRunning() {
    auto control = Living<QelSystemControl>(kQelSystemControlId);
    if (!control || !control->IsSystemRunning()) return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// The test, on a thread of its own: the window thread must stay free for what the UI component
// hands it while the test runs.
std::string RunTest(const std::u16string& name, const std::u16string& sample) {
    auto system = Living<QelSystem>(kQelSystemId);
    auto modes = Living<QelModeManager>(kQelModeManagerId);
    auto hub = Living<QelEventHub>(kQelEventHubId);
    auto engine = Living<QelMeasurementEngine>(kQelMeasurementEngineId);
    if (!system || !modes || !hub || !engine) return "failed: the system's services are missing";
    // No simulated exposure time, one noise seed, the sample under the window.
    for (const auto& [key, value] : {std::pair<const char16_t*, std::u16string>{u"TimeScale", u"0"},
                                     std::pair<const char16_t*, std::u16string>{u"Seed", u"3"},
                                     std::pair<const char16_t*, std::u16string>{u"Sample", sample}})
        if (plat::Failed(system->SetSetting(u"Simulation", u"User1", key, value.c_str(), true)))
            return "failed: the simulation settings";
    if (plat::Failed(modes->SetCurrentMode(kAlloyMode, -1))) return "failed: the alloy mode";
    if (hub->Flush(10000) != plat::S_OK) return "failed: the mode change was not delivered";
    QelObject* created = nullptr;
    if (plat::Failed(QelCreateObjectClient(kUserMessageId, &created)) || !created) return "failed: no user message";
    auto* message = static_cast<QelUserMessage*>(created);
    message->SetCode(kTestCommandStart);
    message->SetText(name.c_str());
    hub->Post(message, 1, 0);
    message->Release();
    Report("test started");
    if (hub->Flush(10000) != plat::S_OK) return "failed: the start was not delivered";
    if (engine->WaitIdle(60000) != plat::S_OK) return "failed: the test did not end";
    if (hub->Flush(10000) != plat::S_OK) return "failed: the test's events were not delivered";
    return "done";
}

// Joined when the host's statics go; by then it has long ended.
struct ProbeThread {
    std::thread thread;
    ~ProbeThread() {
        if (thread.joinable()) thread.join();
    }
};
ProbeThread g_probe;

void StartProbe() {
    if (!std::getenv("QUELVA_HOST_PROBE") || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto env = [](const char* variable, const char* fallback) {
        const char* value = std::getenv(variable);
        return plat::FromUtf8(value && *value ? value : fallback);
    };
    const std::u16string name = env("QUELVA_HOST_PROBE_NAME", "probe");
    const std::u16string sample = env("QUELVA_HOST_PROBE_SAMPLE", "SS 316");
    auto* poll = new QTimer(QCoreApplication::instance());
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, name, sample] {
        *waited += kPollMs;
        const bool running = SystemRunning();
        if (!running && *waited <= kGiveUpMs) return;
        poll->stop();
        delete waited;
        if (!running) {
            Report("failed: the system did not start");
            ::kill(::getpid(), SIGTERM);
            return;
        }
        Report("system running");
        g_probe.thread = std::thread([name, sample] {
            Report(RunTest(name, sample));
            ::kill(::getpid(), SIGTERM);
        });
    });
    poll->start(kPollMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
