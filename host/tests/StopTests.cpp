// The real host program stopped by SIGTERM while it is still starting (the splash shows and the
// system start runs): it ends on its own, cleanly, without going on to its windows.
#include "HostProcess.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr int kStopMs = 60000;

bool WaitForFile(const std::filesystem::path& file, QProcess& process, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!std::filesystem::exists(file)) {
        if (timer.elapsed() > milliseconds || process.state() == QProcess::NotRunning) return false;
        QThread::msleep(2);
    }
    return true;
}

TEST(HostProgramStop, ASigtermWhileTheSplashShowsEndsTheHostCleanly) {
    for (const char* module : {"QuelvaK73UI.ui", "QelServices.qsm"})
        if (!std::filesystem::exists(std::filesystem::path(QUELVA_BIN_DIR) / module))
            GTEST_SKIP() << module << " is not part of this build";
    const std::filesystem::path root = FreshRoot("stop_during_start");
    QProcess host;
    host.setProcessEnvironment(HostEnvironment(root, root / "data"));
    host.setWorkingDirectory(QString::fromStdString(root.string()));
    // Without HIDEUI: the module shows its splash while the system starts.
    host.start(QStringLiteral(QUELVA_BIN_DIR "/Quelva"), {"QLVA73UI", "SIM"});
    ASSERT_TRUE(host.waitForStarted(10000));
    // The system log opens once the stop handler is in place, beside the UI module's load and
    // well before the system start.
    ASSERT_TRUE(WaitForFile(root / "data" / "QuelvaSystem.log", host, kStopMs)) << host.readAllStandardError().constData();
    QByteArray output = host.readAllStandardError();
    ASSERT_FALSE(output.contains("Quelva: system started")) << "the start-up was over before the stop";
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);

    const bool ended = host.waitForFinished(kStopMs);
    output += host.readAllStandardError();
    if (!ended) {
        host.kill();
        host.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "one SIGTERM during start-up must end the host\n" << output.constData();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("Quelva: system shut down")) << output.constData();
}

} // namespace
