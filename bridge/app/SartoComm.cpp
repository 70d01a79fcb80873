// The bridge program: serves the handheld's DPP link, I2C buses and camera on TCP port 5000 until the
// client's full set of connections is over, or until it is told to stop.
#include "app/VersionResource.h"
#include "bridge/HandheldFiles.h"
#include "bridge/SartoCommApp.h"
#include "bridge/SartoCommDlg.h"
#include "camera/XmlDom.h"
#include "devices/HandheldDevices.h"
#include "platform/Sockets.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>
#ifdef SARTOCOMM_HAS_QT
#include "StatusWindow.h"
#include "platform/gui/FontSubstitutes.h"
#include <QApplication>
#include <QTimer>
#endif

QUELVA_VERSION_RESOURCE("CompanyName\0Quelva Systems\0ProductName\0SartoComm\0FileVersion\0" SARTOCOMM_FILE_VERSION "\0");

namespace {

// Prints every new status line and status text on standard output.
class ConsoleStatus {
public:
    explicit ConsoleStatus(StatusModel& model) : model_(model) {}
    void Print() {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto lines = model_.Lines();
        const std::size_t total = model_.TotalLines();
        const std::size_t fresh = std::min(total - printed_, lines.size());
        for (std::size_t i = lines.size() - fresh; i < lines.size(); ++i) {
            std::printf("%s\n", plat::ToUtf8(lines[i]).c_str());
        }
        printed_ = total;
        const std::u16string text = model_.StatusText();
        if (text != text_) {
            std::printf("Status: %s\n", plat::ToUtf8(text).c_str());
            text_ = text;
        }
        std::fflush(stdout);
    }

private:
    StatusModel& model_;
    std::mutex mutex_;
    std::size_t printed_ = 0;
    std::u16string text_;
};

bool HasDisplay() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// Waits for the catchable end endSignals and asks the bridge to stop, so its servers close the
// shutter on the way out.
void WatchSignals(const sigset_t& endSignals, CSartoCommDlg& dlg) {
    std::thread([endSignals, &dlg] {
        int received = 0;
        sigset_t set = endSignals;
        if (sigwait(&set, &received) == 0) {
            dlg.RequestStop();
        }
    }).detach();
}

void PrintListening(const BridgeOptions& options, int port) {
    char address[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &options.listenAddress.sin_addr, address, sizeof address);
    std::printf("Listening on %s:%d\n", address, port);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const auto line = CSartoCommApp::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
        std::fputs(CSartoCommApp::Usage(), stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "SartoComm: %s\n%s", line.error.c_str(), CSartoCommApp::Usage());
        return 2;
    }

    // Signals are taken by one thread only; every thread started later inherits the mask.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    sigaddset(&endSignals, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    const auto kind = line.devices ? *dev::HandheldDevices::ParseKind(*line.devices) : dev::HandheldDevices::DefaultKind();
    dev::HandheldDevices devices(kind);
    if (!devices.Install()) {
        std::fprintf(stderr, "SartoComm: the %s devices could not be loaded\n",
                     kind == dev::HandheldDevices::Kind::Simulated ? "simulated" : "hardware");
    }
    // Nothing in this program reads the simulated devices' record of requests.
    if (dev::SimHandheld* simulation = devices.Simulation()) {
        simulation->Log().SetRecording(false);
    }
    RegisterXmlDomClass();

    if (plat::WSAStartup() != 0) {
        std::fprintf(stderr, "Windows sockets initialization failed.\n");
        return 1;
    }
    CSartoCommApp::RecordVersion();

    StatusModel status;
    status.AddStatusLine(u"Version: " + CSartoCommApp::ReadVersion());
    CSartoCommDlg dlg(status, line.options);
    WatchSignals(endSignals, dlg);
    int result = 0;

#ifdef SARTOCOMM_HAS_QT
    if (HasDisplay()) {
        QApplication application(argc, argv);
        plat::gui::InstallFontSubstitutes();
        StatusWindow window(status);
        QTimer::singleShot(1000, [&] { dlg.StartAcceptThread(); });
        QTimer poll;
        bool printed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!printed && dlg.ListeningPort() != 0) {
                PrintListening(line.options, dlg.ListeningPort());
                printed = true;
            }
            if (dlg.QuitPosted()) {
                application.quit();
            }
        });
        poll.start(100);
        QObject::connect(&window, &QDialog::finished, [&] { dlg.RequestStop(); });
        result = application.exec();
        dlg.RequestStop();
        dlg.WaitForQuit(30000);
        plat::WSACleanup();
        return result;
    }
#endif

    ConsoleStatus console(status);
    status.SetObserver([&console] { console.Print(); });
    console.Print();
    plat::Sleep(1000);
    dlg.StartAcceptThread();
    bool printed = false;
    // Once the port is printed there is nothing to look at until the quit, which wakes this wait.
    while (!dlg.WaitForQuit(printed ? 60000 : 100)) {
        if (!printed && dlg.ListeningPort() != 0) {
            PrintListening(line.options, dlg.ListeningPort());
            printed = true;
        }
    }
    status.SetObserver({});
    plat::WSACleanup();
    return result;
}
