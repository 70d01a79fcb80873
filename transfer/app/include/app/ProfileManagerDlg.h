// The transfer tool's main dialog: the instrument profiles on the PC, the connected handheld,
// profile and data transfers both ways, the handheld's programs and the start of the host.
#pragma once
#include "app/ButtonRules.h"
#include "platform/Kernel.h"
#include "rapi/DccMan.h"
#include "transfer/RemoteApiLibrary.h"
#include "transfer/TransferStrategies.h"
#include "transfer/TransferWnd.h"
#include <QDialog>
#include <QTimer>
#include <list>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace app {

// Control ids of the dialog.
enum ControlId {
    IDC_START = 1000, IDC_PROFILES_LABEL = 1001, IDC_CONNECTED_LABEL = 1002, IDC_PROFILES = 1003,
    IDC_CONNECTED_SN = 1004, IDC_IMPORT = 1005, IDC_EXPORT = 1006, IDC_SETTINGS = 1007, IDC_STATUS = 1008,
    IDC_EXPORT_EMPIRICAL = 1009, IDC_VERSION_SPOT = 1010, IDC_CLOSE_APP = 1011, IDC_PROGRESS = 1012,
    IDC_IMPORT_EMPIRICAL = 1013, IDC_PHASE = 1014, IDC_IMPORT_DATA = 1015, IDC_EXPORT_DATA = 1016,
    IDC_CANCEL = 3, IDC_EXIT = 2,
};

inline constexpr int kPollTimerId = 42;
inline constexpr int kTransferMessage = 1025;

// A program that ships beside the tool and runs on the handheld: its file on the PC, its name on
// the handheld, and the name under which the handheld's copy is fetched for a version check.
struct HandheldProgram {
    const char16_t* pcName;
    const char16_t* deviceName;
    const char16_t* temporaryName;
};
inline constexpr HandheldProgram kPortBridge{u"SartoComm", u"SartoComm.exe", u"SartoComm1.exe"};
inline constexpr HandheldProgram kClosingProgram{u"CloseNimbo", u"CloseNimbo.exe", u"CloseNimbo1.exe"};

struct DialogOptions {
    std::u16string toolFolder;    // with a trailing separator; empty: the program's own folder
    std::u16string moduleFolder;  // where the analyser's module file is looked for; empty: the program's folder
    std::u16string hostProgram = u"Quelva";  // file name of the host in the tool folder
    int pollIntervalMs = 5000;
    int connectionWatchMs = 1000;  // how often the connection manager looks; 0: only reports count
};

class CProfileManagerDlg : public transfer::tTransferWnd<QDialog> {
public:
    CProfileManagerDlg(transfer::RemoteApiLibrary& library, DialogOptions options = {}, QWidget* parent = nullptr);
    ~CProfileManagerDlg() override;

    // False when the dialog must end at once (the remote API is missing).
    bool OnInitDialog();

    void OnExportToInstrument() { RunExport(transfer::ProfileExport); }
    void OnExportDataOnly() { RunExport(transfer::DataOnlyExport); }
    void OnExportEmpirical() { RunExport(transfer::EmpiricalExport); }
    void OnImportToPc() { RunImport(transfer::ProfileImport); }
    void OnImportDataOnly() { RunImport(transfer::DataOnlyImport); }
    void OnImportEmpirical() { RunImport(transfer::EmpiricalImport); }
    void OnCancelTransfer();
    void OnExit();
    void OnTimer(int id);
    void OnCloseInstrumentApp();
    void OnStart();
    void UpdateButtons();
    void SetTransferButtons(bool flag);
    void SetBusy(bool busy);
    bool IsSelectedProfileConnected() const;
    bool ReadPcSerialFile(const std::u16string& path, std::u16string& text);
    bool ReadDeviceSerialFile(std::u16string& text);
    bool WriteInstallationFolders(const std::u16string& serialNumber);
    bool IsDeviceAppRunning();
    void RefreshConnection();
    // Copies the program when the handheld lacks it or holds another copy; false when that copy
    // failed.
    bool DeployProgram(const HandheldProgram& program);
    bool CopyProgramToDevice(const HandheldProgram& program, bool showStatus);
    bool CopyProgramFromDevice(const std::u16string& devicePath, const std::u16string& pcPath, bool showStatus);
    std::u16string BuildAboutText() const;
    void OnTransferNotify(int event, const transfer::TransferProgressRecord* record) override;

    // What the connection manager reports.
    void OnLogIpAddr();
    void OnLogDisconnection();

    rapi::DccMan& ConnectionManager() { return dccMan_; }
    bool IsConnected() const { return connected_; }
    bool IsBusy() const { return busy_; }
    bool IsHostRunning() const { return hostRunning_; }
    bool IsPollTimerActive() const { return pollTimer_.isActive(); }
    std::u16string StatusText() const;
    const std::u16string& ConnectedSerialNumber() const { return connectedSerial_; }
    const std::u16string& ProfilesFolder() const { return profilesFolder_; }
    const std::u16string& DeviceProgramFolder() const { return deviceProgramFolder_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void FillProfileList();
    void RunExport(const transfer::TransferStrategy& command);
    void RunImport(const transfer::TransferStrategy& command);
    // Completes or rolls back the commits of runs that a kill cut short, on both sides.
    void RecoverInterruptedTransfers();
    void SetStatus(const std::u16string& text);
    void ShowConnectedSerial();
    std::u16string SelectedSerial() const;
    bool SelectSerial(const std::u16string& serialNumber);
    // The listed profile's folder name for a serial number, else the serial number itself.
    std::u16string ProfileNameFor(const std::u16string& serialNumber) const;
    void Enable(int id, bool enabled);
    void OnHostEnded();
    void StopHostWatcher();
    QPushButton* Button(int id) const;

    transfer::RemoteApiLibrary& library_;
    DialogOptions options_;
    rapi::DccMan dccMan_;
    std::shared_ptr<rapi::IDccManSink> sink_;
    rapi::DWORD adviseCookie_ = 0;
    QTimer pollTimer_;

    QListWidget* profiles_ = nullptr;
    QLabel* connectedSerialLabel_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* phase_ = nullptr;
    QProgressBar* progress_ = nullptr;

    bool connected_ = false;
    bool busy_ = false;
    bool appRunning_ = false;
    bool appPolled_ = false;
    bool hostRunning_ = false;
    std::u16string connectedSerial_;
    std::u16string toolFolder_;
    std::u16string moduleFolder_;
    std::u16string profilesFolder_;
    std::u16string deviceProgramFolder_;
    std::u16string deviceRootFolder_;
    std::u16string deviceDataFolder_;
    std::u16string deviceSettingsFolder_;
    // The folder that holds the stage of a data-only run, and whether it is on the handheld.
    std::pair<std::u16string, bool> stageParent_;

    // Starts of the remote API that did not answer in time stay alive until it is ended.
    std::list<std::unique_ptr<rapi::RAPIINIT>> pendingInits_;

    plat::HANDLE hostProcess_ = nullptr;
    plat::HANDLE stopWatcher_ = nullptr;
    std::thread watcher_;
};

} // namespace app
