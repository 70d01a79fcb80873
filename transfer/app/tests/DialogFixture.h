// A scratch world for the transfer tool's dialog: the PC's profiles and registry, the tool's
// folder with a stand-in host, and the simulated handheld with its registry and windows.
#pragma once
#include "TestTree.h"
#include "app/ProfileManagerDlg.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "rapi/RapiSimulator.h"
#include "platform/gui/TestApplication.h"
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <thread>

namespace app::test {

using namespace transfer::test;

// Builds a new scratch world for each test and gives the helpers that drive the dialog in it.
// SetUp lays out the PC, tool and handheld folders; a test then adds profiles or a serial file,
// calls Open, and after that Connect. Open must come first, since Connect, Button and Text work on
// the dialog it makes. The free functions make file contents, such as UTF-16 text with the low
// byte first after FF FE, and WaitFor runs the event loop until a condition holds.
inline std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The marker of a version block with its zero, put together at run time so that the test
// program's own file holds no block but its real one.
inline std::string VersionMarker() {
    std::string marker = "QLVRSRC";
    marker += "1";
    return marker + std::string(1, '\0');
}

// A program file with a version block of our programs' form.
inline std::string ProgramWithVersion(const std::string& version, const std::string& filler = "code") {
    // The literal is split because \x takes each hex digit that follows: joined, the E would be
    // read into the escape as 7FE.
    std::string bytes = "\x7F" "ELF" + filler;
    // The lengths keep the zeros, at which a plain literal would end: 12 is the eleven letters of
    // "FileVersion" and its zero. Of the last two zeros, one ends the value and one the block.
    bytes += VersionMarker() + std::string("FileVersion\0", 12) + version + std::string("\0\0", 2);
    return bytes + "tail";
}

// Looks at the condition before the clock, so one that already holds succeeds without handling any
// event. Call it on the GUI thread, because the dialog's notices arrive through the events handled
// here.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string ReadText(const fs::path& file) {
    // A file that cannot be opened reads as an empty text.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plat::gui::TestApplication();
        folder_ = ScratchFolder();
        setenv("QUELVA_REGISTRY", (folder_ / "registry").c_str(), 1);
        // The reload follows the change of the variable, so values from an earlier test do not
        // linger.
        plat::RegistryReload();
        setenv("QUELVA_COMMON_APPDATA", (folder_ / "pc").c_str(), 1);
        profiles_ = folder_ / "pc" / "Quelva Systems" / "Profiles";
        fs::create_directories(profiles_);
        device_ = folder_ / "device";
        fs::create_directories(device_);
        plat::SetRoot(plat::Root::Device, device_);
        tool_ = folder_ / "tool";
        fs::create_directories(tool_);
        const fs::path bin = plat::FromU16(plat::ProgramFolder());
        fs::copy_file(bin / "HostStandIn", tool_ / "Quelva");
        fs::copy_file(bin / "CloseNimbo", tool_ / "CloseNimbo");
        // "SartoComm" is just bytes with a version block, while "CloseNimbo" above is the real
        // program, which the closing tests run.
        WriteTree(tool_, {{"SartoComm", ProgramWithVersion("3.1.0.7")}, {"QuelvaK73UI.ui", "module"}});
        fs::create_directories(DevicePrograms());
        WriteDeviceRegistry(u"\\My Documents\\Quelva");
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDOK);
        plat::gui::SetPrompter(prompter_);
    }

    void TearDown() override {
        // The dialog goes first, while the prompter is still in place for it.
        dialog_.reset();
        plat::gui::SetPrompter(nullptr);
    }

    void WriteDeviceRegistry(const std::u16string& root) {
        std::ofstream(rapi::DeviceRegistryFile(), std::ios::binary)
            << "HKEY_LOCAL_MACHINE\\software\\quelva2\tExeDirectory\tsz\t\\Storage\\Quelva\n"
            << "HKEY_LOCAL_MACHINE\\software\\quelva2\tRootDirectory\tsz\t" << plat::ToUtf8(root) << "\n";
    }
    // Opening the file cuts it to nothing, so each call replaces the whole window list.
    void WriteDeviceWindows(const std::string& lines) { std::ofstream(rapi::DeviceWindowsFile()) << lines; }
    fs::path DeviceProfile() const { return device_ / "My Documents" / "Quelva"; }
    fs::path DevicePrograms() const { return device_ / "Storage" / "Quelva"; }
    void SetDeviceSerial(const std::string& bytes) { WriteTree(DeviceProfile(), {{"serial.txt", bytes}}); }

    CProfileManagerDlg& Open() {
        DialogOptions options;
        options.toolFolder = U(tool_) + u"/";
        options.moduleFolder = U(tool_);
        // Switches the periodic look off, so the connection changes just when a test reports it.
        options.connectionWatchMs = 0;
        // The new dialog is built before the old one is destroyed, so a test that opens several
        // resets dialog_ first.
        dialog_ = std::make_unique<CProfileManagerDlg>(library_, options);
        EXPECT_TRUE(dialog_->OnInitDialog());
        return *dialog_;
    }
    void Connect() {
        dialog_->ConnectionManager().ReportConnection(true);
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(WaitFor([&] { return dialog_->IsConnected(); }));
    }
    void Disconnect() {
        dialog_->ConnectionManager().ReportConnection(false);
        ASSERT_TRUE(WaitFor([&] { return !dialog_->IsConnected(); }));
    }
    QPushButton* Button(int id) { return plat::gui::FindControl<QPushButton>(dialog_.get(), id); }
    std::u16string Text(int id) {
        auto* label = plat::gui::FindControl<QLabel>(dialog_.get(), id);
        const QString text = label ? label->text() : QString();
        return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    }
    // Presses a button by id and waits for the run it starts to end.
    void PressAndWait(int id) {
        ASSERT_TRUE(Button(id)->isEnabled()) << id;
        // click() runs the handler before it returns, so a started run is already busy when the
        // wait looks.
        Button(id)->click();
        ASSERT_TRUE(WaitFor([&] { return !dialog_->IsBusy(); }));
    }
    std::u16string Registry(const char16_t* name) {
        std::u16string value;
        plat::RegGetString(plat::HKEY_CURRENT_USER, u"software\\quelva2", name, value);
        return value;
    }

    fs::path folder_, profiles_, device_, tool_;
    transfer::RemoteApiLibrary library_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    // Declared after library_ and so destroyed before it, as the dialog holds a reference to the
    // library.
    std::unique_ptr<CProfileManagerDlg> dialog_;
};

} // namespace app::test
