// The password command run as an operator runs it: the new password twice on its input; the
// measuring system then accepts it and no longer the shipped one, and no file holds it in clear.
#include "host/HostServices.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/gui/TestApplication.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Runs the QuelvaPassword program as a child process and checks its effect through the measuring
// system opened in the test process. Each case gets an emptied root, and both processes find its
// data, settings and registry folders through environment variables. Run feeds the command its
// input and collects the outcome, Check asks whether a password is accepted, and AnyFileHolds
// searches the files under the root for clear text.
class PasswordTool : public ::testing::Test {
protected:
    void SetUp() override {
        plat::gui::TestApplication();
        const char* scratch = std::getenv("QUELVA_TEST_TMP");
        root_ = fs::path(scratch ? scratch : "/tmp/host_standin_tests") /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files of an earlier run could already hold a changed password, so the root is emptied
        // before its folders are made.
        fs::remove_all(root_);
        for (const char* sub : {"data", "settings", "registry"}) fs::create_directories(root_ / sub);
        setenv("QUELVA_DATA", (root_ / "data").c_str(), 1);
        setenv("QUELVA_SETTINGS", (root_ / "settings").c_str(), 1);
        setenv("QUELVA_REGISTRY", (root_ / "registry").c_str(), 1);
    }
    void TearDown() override {
        // Shut-down goes through the control object and so comes before the cached services are
        // released. The next case uses other folders and must not meet this case's system.
        if (QelSystemControl* control = host::GetSystemControl(true)) control->ShutdownSystem();
        host::ReleaseCachedServices();
    }

    // The command with its input; its exit status and error output.
    std::pair<int, std::string> Run(const QStringList& arguments, const QByteArray& input) {
        QProcess process;
        // Taken at the time of the call, so the child inherits the folders that SetUp has set.
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(QString::fromStdString(plat::ToUtf8(plat::ProgramFolder()) + "/QuelvaPassword"), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        // Gives the child its end of input. Without it the "input_ends" case, which sends one
        // line, could wait for a second one until the time limit.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), process.readAllStandardError().toStdString()};
    }

    int Check(const char16_t* key, const char16_t* typed) {
        QelSystem* system = host::GetSystem(true);
        // -2 marks a missing system, apart from the 1 and 0 that the cases expect for an accepted
        // and a refused password.
        return system ? system->CheckPasswordSetting(u"UI", key, typed) : -2;
    }

    bool AnyFileHolds(const std::string& text) {
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos) return true;
        }
        return false;
    }

    fs::path root_;
};

TEST_F(PasswordTool, ANewPasswordReplacesTheShippedOneAndIsKeptHashed) {
    const auto [status, output] = Run({"BuiltInFactoryPassword"}, "Zq7-new-factory\nZq7-new-factory\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(Check(u"BuiltInFactoryPassword", u"Zq7-new-factory"), 1);
    EXPECT_EQ(Check(u"BuiltInFactoryPassword", u"5968"), 0);
    // The others keep their shipped values.
    EXPECT_EQ(Check(u"EngineerPassword", u"2481"), 1);
    EXPECT_FALSE(AnyFileHolds("Zq7-new-factory"));
    EXPECT_EQ(output.find("Zq7-new-factory"), std::string::npos);
}

TEST_F(PasswordTool, RefusedInputChangesNothing) {
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int status;
    };
    // Status 1 goes with a known setting and unusable input, status 2 with a setting name that is
    // missing or unknown.
    const Case cases[] = {
        {"differing", {"EngineerPassword"}, "first-1\nsecond-2\n", 1},
        {"empty", {"EngineerPassword"}, "\n\n", 1},
        {"input_ends", {"EngineerPassword"}, "only-once\n", 1},
        {"unknown_setting", {"NoSuchPassword"}, "x1\nx1\n", 2},
        {"no_setting", {}, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, output] = Run(c.arguments, c.input);
        EXPECT_EQ(status, c.status) << output;
        // The cases share one root, so a change made by one refused run would show in the
        // following checks as well.
        EXPECT_EQ(Check(u"EngineerPassword", u"2481"), 1);
    }
}

} // namespace
