// The host program's run: the guard first, the Qt application before any UI module, then the
// application object's start-up, the message loop and the shut-down.
#include "host/HostMain.h"
#include "host/QuelvaApp.h"
#include "guard/SingleInstanceGuard.h"
#include "platform/Text.h"
#include "platform/gui/FontSubstitutes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <csignal>
#include <dlfcn.h>
#include <future>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace host {
namespace {

int gSignalPipe[2] = {-1, -1};
// Set on the window thread when a stop signal was read. A stop read before the loop runs (the UI
// module handles events inside its start-up waits) would be lost to exit(), which only ends a
// running loop; so the loop looks at it when it starts.
bool gStopRequested = false;
// While the loop runs: ends it once the system start beside it is over.
QTimer* gStopWatch = nullptr;
constexpr int kStopWatchMs = 10;
// A start that does not end in this time is not waited for any longer.
constexpr qint64 kStopWaitsForStartMs = 30000;
QElapsedTimer gSinceStop;

void OnStopSignal(int) {
    const char byte = 1;
    // Only an async-signal-safe write here; the loop reads it.
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

// Notes on the error output when the main window is first shown: how long the start-up takes is
// read from there.
class FirstShowNote : public QObject {
public:
    explicit FirstShowNote(QWidget* window) : window_(window) {
        if (window_->isVisible())
            Note();
        else
            window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            Note();
        }
        return false;
    }

private:
    static void Note() {
        std::fprintf(stderr, "Quelva: main window shown\n");
        std::fflush(stderr);
    }
    QWidget* window_;
};

// Where the fonts come from the system's font configuration, its files are parsed once per
// process, on the first use of a font; nothing else in the process needs them first.
void ReadFontConfiguration() {
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"))) init();
}

// The pages' face is not installed under its own name: the font database looks for its
// stand-ins once (per script) and keeps what it found for every thread, so that look-up is done
// here rather than on the window thread when the login page lays out its text.
void ReadFontDatabase() {
    QFontDatabase::families();
    QFont pagesFace(QStringLiteral("Franklin Gothic"));
    pagesFace.setPixelSize(18);
    pagesFace.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    for (const QFont& font : {QFont(), pagesFace}) {
        const QFontMetrics metrics(font);
        metrics.height();
        metrics.horizontalAdvance(QStringLiteral("Login Вход 0"));
    }
}

std::u16string JoinSwitches(int argc, char** argv) {
    std::u16string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) line += u' ';
        line += plat::FromUtf8(argv[i]);
    }
    return line;
}

} // namespace

int RunHost(int argc, char** argv) {
    // The font database is read beside the start (the splash and the login page need it); a
    // font asked for meanwhile waits for it. The system's font configuration needs no
    // application and is read while the application is made.
    std::promise<void> applicationMade;
    std::thread fontDatabase([made = applicationMade.get_future()] {
        ReadFontConfiguration();
        made.wait();
        ReadFontDatabase();
    });
    guard::CSingleInstanceGuard instanceGuard(kInstanceMutexName);
    QApplication application(argc, argv);
    plat::gui::InstallFontSubstitutes();
    applicationMade.set_value();
    const std::u16string switches = JoinSwitches(argc, argv);

    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [](QSocketDescriptor, QSocketNotifier::Type) {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
            if (!gStopRequested) gSinceStop.start();
            gStopRequested = true;
            if (gStopWatch) gStopWatch->start();
        });
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    gStopRequested = false;
    int exitCode = 0;
    {
        HostOptions options;
        options.headlessBoxes = QGuiApplication::platformName() == QStringLiteral("offscreen");
        CQuelvaApp app(std::move(options));
        int loopCode = 0;
        const bool runLoop = app.InitInstance(switches, instanceGuard.IsFirstInstance());
        if (runLoop) {
            std::unique_ptr<FirstShowNote> shown;
            if (QWidget* window = app.MainWindow()) shown = std::make_unique<FirstShowNote>(window);
            // A stop ends the loop only once the system start on the worker is over: the start
            // still hands work to this thread and reaches the UI's windows, which the UI's
            // end-of-loop shut-down deletes.
            QTimer stopWatch;
            stopWatch.setInterval(kStopWatchMs);
            QObject::connect(&stopWatch, &QTimer::timeout, &application, [&app, &stopWatch] {
                if (!app.WaitSystemStartDone(0) && gSinceStop.elapsed() < kStopWaitsForStartMs) return;
                stopWatch.stop();
                QCoreApplication::exit(0);
            });
            gStopWatch = &stopWatch;
            if (gStopRequested) stopWatch.start();
            loopCode = QApplication::exec();
            gStopWatch = nullptr;
        }
        exitCode = app.ExitInstance(loopCode);
        if (!runLoop && app.StartFailureCode() != 0) exitCode = app.StartFailureCode();
    }
    stopNotifier.reset();
    fontDatabase.join();
    return exitCode;
}

} // namespace host
