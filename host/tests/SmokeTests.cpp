// The real host program started from the build's program folder on the offscreen platform with
// the stand-in services: it starts the system, refuses a second instance and ends cleanly on
// SIGTERM.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr int kStartMs = 90000;

// Reads the process's error output until the text appears or the time is up.
bool WaitForOutput(QProcess& process, QByteArray& seen, const char* text, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text)) {
        if (timer.elapsed() > milliseconds || process.state() == QProcess::NotRunning) break;
        process.waitForReadyRead(200);
        seen += process.readAllStandardError();
    }
    seen += process.readAllStandardError();
    return seen.contains(text);
}

TEST(HostProgram, StartsTheSystemRefusesASecondInstanceAndStopsCleanlyOnSigterm) {
    for (const char* module : {"QuelvaK73UI.ui", "QelServices.qsm"})
        if (!std::filesystem::exists(std::filesystem::path(QUELVA_BIN_DIR) / module))
            GTEST_SKIP() << module << " is not part of this build";
    const char* scratch = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path root = std::filesystem::path(scratch ? scratch : "/tmp/host_tests") / "smoke";
    std::filesystem::remove_all(root);
    for (const char* sub : {"registry", "data", "settings", "runtime"}) std::filesystem::create_directories(root / sub);
    // The instance mutex lives in the runtime folder, which must be private to the user.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUELVA_REGISTRY", QString::fromStdString((root / "registry").string()));
    env.insert("QUELVA_DATA", QString::fromStdString((root / "data").string()));
    env.insert("QUELVA_SETTINGS", QString::fromStdString((root / "settings").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root / "runtime").string()));
    const QString program = QStringLiteral(QUELVA_BIN_DIR "/Quelva");
    const QStringList arguments = {"HIDEUI", "QLVA73UI", "SIM"};

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(QString::fromStdString(root.string()));
    first.start(program, arguments);
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray firstOutput;
    ASSERT_TRUE(WaitForOutput(first, firstOutput, "Quelva: system started", kStartMs)) << firstOutput.constData();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, arguments);
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    const QByteArray secondOutput = second.readAllStandardError();
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(secondOutput.contains("Another Corvath NDT application is running.")) << secondOutput.constData();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kStartMs));
    firstOutput += first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << firstOutput.constData();
    EXPECT_TRUE(firstOutput.contains("Quelva: system shut down")) << firstOutput.constData();
}

} // namespace
