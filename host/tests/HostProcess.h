// Starting the real host program in a test: its scratch root, its environment and its error output.
#pragma once
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>

namespace {

// Reads the process's error output until the text appears or the time is up.
inline bool WaitForOutput(QProcess& process, QByteArray& seen, const char* text, int milliseconds) {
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

// A fresh scratch root with the registry, data, settings and runtime folders of one run.
inline std::filesystem::path FreshRoot(const char* name) {
    const char* scratch = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path root = std::filesystem::path(scratch ? scratch : "/tmp/host_tests") / name;
    std::filesystem::remove_all(root);
    for (const char* sub : {"registry", "data", "settings", "runtime"}) std::filesystem::create_directories(root / sub);
    // The instance mutex lives in the runtime folder, which must be private to the user.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    return root;
}

inline QProcessEnvironment HostEnvironment(const std::filesystem::path& root, const std::filesystem::path& data) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUELVA_REGISTRY", QString::fromStdString((root / "registry").string()));
    env.insert("QUELVA_DATA", QString::fromStdString(data.string()));
    env.insert("QUELVA_SETTINGS", QString::fromStdString((root / "settings").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root / "runtime").string()));
    return env;
}

} // namespace
