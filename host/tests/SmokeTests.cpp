// The real host program started from the build's program folder on the offscreen platform with
// the stand-in services: it starts the system, refuses a second instance and ends cleanly on
// SIGTERM, leaving no database journal behind.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include "HostProcess.h"
#include <signal.h>

namespace {

constexpr int kStartMs = 90000;

TEST(HostProgram, StartsTheSystemRefusesASecondInstanceAndStopsCleanlyOnSigterm) {
    for (const char* module : {"QuelvaK73UI.ui", "QelServices.qsm"})
        if (!std::filesystem::exists(std::filesystem::path(QUELVA_BIN_DIR) / module))
            GTEST_SKIP() << module << " is not part of this build";
    const std::filesystem::path root = FreshRoot("smoke");
    const QProcessEnvironment env = HostEnvironment(root, root / "data");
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
    // Every connection was closed: neither database keeps its journal files.
    for (const auto& entry : std::filesystem::directory_iterator(root / "data")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with("-wal") || name.ends_with("-shm")) << name;
    }
}

// The program folder of a build whose analyser UI module is missing: the host asked for it gets
// the built-in dialog UI instead.
class HostWithoutAnalyserModule : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path bin(QUELVA_BIN_DIR);
        if (!std::filesystem::exists(bin / "QelServices.qsm")) GTEST_SKIP() << "no service module in this build";
        root = FreshRoot(::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder = root / "bin";
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            const bool module = ext == ".qsm" || ext == ".qvl" || ext == ".ui" || ext == ".so";
            if ((module && name != "QuelvaK73UI.ui") || name == "Quelva")
                std::filesystem::copy_file(entry.path(), folder / name);
        }
    }
    // Starts the host with the analyser UI switch; data is its data folder.
    void Start(QProcess& process, const std::filesystem::path& data) {
        process.setProcessEnvironment(HostEnvironment(root, data));
        process.setWorkingDirectory(QString::fromStdString(root.string()));
        process.start(QString::fromStdString((folder / "Quelva").string()), {"HIDEUI", "QLVA73UI", "SIM"});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    std::filesystem::path root;
    std::filesystem::path folder;
};

TEST_F(HostWithoutAnalyserModule, TheStartUpReportOfTheMissingModuleReachesTheSystemLog) {
    QProcess host;
    Start(host, root / "data");
    QByteArray output;
    ASSERT_TRUE(WaitForOutput(host, output, "Quelva: system started", kStartMs)) << output.constData();
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(kStartMs));
    std::ifstream log(root / "data" / "QuelvaSystem.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Error creating object: K-73 UI"), std::string::npos) << text;
}

TEST_F(HostWithoutAnalyserModule, AFailedSystemStartShowsTheFatalBoxAndEndsNonZero) {
    // A data folder that cannot be made: the databases do not open and the system start fails.
    std::ofstream(root / "blocker") << "not a folder";
    QProcess host;
    Start(host, root / "blocker" / "data");
    ASSERT_TRUE(host.waitForFinished(30000)) << "the program must not hang after the failed start";
    const QByteArray output = host.readAllStandardError();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(host.exitCode(), 0);
    EXPECT_TRUE(output.contains("Fatal error:\nFailed to start system\n\nExiting application")) << output.constData();
}

} // namespace
