// The transfer tool's main dialog: profiles, connection, transfers, handheld programs and the host.
#include "app/ProfileManagerDlg.h"
#include "app/HostCommand.h"
#include "app/SerialNumber.h"
#include "app/TransferToolStrings.h"
#include "app/VersionResource.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "guard/WriteRegistryString.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace app {
namespace {

using rapi::DWORD;

// Drives the main window, tying together the profiles on the PC, the handheld, the transfer engine
// and the host program. Connection reports arrive through a sink, set connected_ and lead to
// RefreshConnection, which reads folders and serial number and puts helper programs in place.
// RunImport and RunExport check serial numbers, go busy and start the engine; OnTransferNotify
// shows its progress and ends the busy state. OnStart launches the host, and a watcher thread
// reports its end to OnHostEnded. The flags these steps leave behind reach the buttons through
// UpdateButtons.
constexpr const char16_t* kDeviceProfileRoot = u"\\My Documents\\Quelva";
constexpr const char16_t* kDeviceStageRoot = u"\\My Documents\\Stage";
constexpr DWORD kProgramCopyBuffer = 65536;
// The wait functions' timeout result; OnLogIpAddr tells it apart from a failed wait.
constexpr DWORD kWaitTimeout = 0x102;
constexpr plat::DWORD kInfinite = 0xFFFFFFFFu;

// An empty folder stays empty, so a name appended to it does not turn into a path from the root.
// Either slash counts as an ending: "C:/Tool/" stays as it is and "C:\Tool" gains a backslash.
std::u16string AddSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    return folder;
}

// Paths for the standard library's streams and file functions come through here; the plat
// functions take the result of PlatformPathText directly.
std::filesystem::path Native(const std::u16string& path) {
    return plat::NativePath(common::PlatformPathText(path));
}

// Both directions pass the length along, so neither relies on a terminating zero.
QString Q(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
std::u16string U(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }

// Closes a handheld file handle on every way out.
class DeviceFile {
public:
    // Takes over the handle, whether valid or not. The library is only referenced and must outlive
    // this object.
    DeviceFile(transfer::RemoteApiLibrary& library, rapi::HANDLE handle) : library_(library), handle_(handle) {}
    ~DeviceFile() {
        if (Valid()) library_.CeCloseHandle(handle_);
    }
    // Not copyable: two owners would close the same handle twice.
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;
    // Null and INVALID_HANDLE_VALUE both count as failure, so callers can pass the result of
    // CeCreateFile in unchecked and ask here afterwards.
    bool Valid() const { return handle_ && handle_ != rapi::INVALID_HANDLE_VALUE; }
    rapi::HANDLE Get() const { return handle_; }
    // For writers that need to know whether the close succeeded. The handle is marked invalid
    // afterwards, so the destructor does not close it again; a second call does nothing and
    // returns true.
    bool Close() {
        if (!Valid()) return true;
        const bool ok = library_.CeCloseHandle(handle_) != 0;
        handle_ = rapi::INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    transfer::RemoteApiLibrary& library_;
    rapi::HANDLE handle_;
};

// Finds a file on the handheld; the name as the handheld reports it, or nothing.
std::optional<std::u16string> FindDeviceFile(transfer::RemoteApiLibrary& library, const std::u16string& path) {
    rapi::CE_FIND_DATA data{};
    const rapi::HANDLE find = library.CeFindFirstFile(path.c_str(), &data);
    if (!find || find == rapi::INVALID_HANDLE_VALUE) return std::nullopt;
    // Only the first match is wanted, and data already holds it, so the search ends at once.
    library.CeFindClose(find);
    return std::u16string(data.cFileName);
}

// What failed, in words, for the status line; the code follows for service staff.
std::u16string FailureText(bool import, int result, DWORD error) {
    const std::u16string side = import ? u"the PC" : u"the handheld";
    std::u16string what;
    // The system error is looked at before the result code: a full disk or a read-only folder
    // explains more than the step that ran into it. Only when neither applies does the result pick
    // the words.
    if (transfer::CTransferEngine::IsDiskFull(error)) {
        what = u"no space left on " + side;
    } else if (error == 5 || error == 19) {  // access denied, write-protected
        what = u"the profile folder on " + side + u" is read-only";
    } else {
        switch (result) {
        case transfer::kResultOpenSourceFailed: what = u"a file of the profile could not be opened"; break;
        case transfer::kResultCreateFolderFailed: what = u"a folder could not be created on " + side; break;
        case transfer::kResultCreateFileFailed: what = u"a file could not be created on " + side; break;
        case transfer::kResultReadFailed: what = u"a file of the profile could not be read"; break;
        case transfer::kResultWriteFailed: what = u"a file could not be written on " + side; break;
        case transfer::kResultBackupFailed: what = u"the old profile could not be moved aside"; break;
        case transfer::kResultCommitFailed: what = u"the new profile could not take the old one's place"; break;
        case transfer::kResultCommitRestored:
            what = u"the new profile could not take the old one's place; the old one was put back";
            break;
        case transfer::kResultPathTooLong: what = u"a path is too long"; break;
        case transfer::kResultMergeFailed: what = u"the old data could not be merged"; break;
        case transfer::kResultInvalidSerialNumber: what = u"the serial number is not letters and digits"; break;
        case transfer::kResultListingFailed: what = u"a folder of the profile could not be listed"; break;
        default: what = u"unknown error"; break;
        }
    }
    // A failed folder creation during an import, with some other system error, reads "Import
    // failed: a folder could not be created on the PC" followed by the status number.
    return plat::Format(u"%s failed: %s (status %d)", import ? u"Import" : u"Export", what.c_str(), result);
}

// Size and checksum (64-bit FNV-1a) of a program copy: a copy is whole when both match the PC's.
struct Fingerprint {
    std::uint64_t size = 0;
    std::uint64_t sum = 14695981039346656037ull;
    void Add(const char* data, std::size_t count) {
        size += count;
        // The sum depends only on the order of the bytes and not on how they are cut into blocks,
        // so blocks sent can be compared with blocks read back. The cast keeps bytes from 0x80 up
        // from being sign-extended into the high bits; the product wraps at 64 bits by design of
        // the hash.
        for (std::size_t i = 0; i < count; ++i) sum = (sum ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    }
    bool operator==(const Fingerprint&) const = default;
};

// Gives nothing when the file cannot be opened or read. An empty file does have a fingerprint:
// size 0 and the starting sum.
std::optional<Fingerprint> PcFingerprint(const std::u16string& path) {
    std::ifstream in(Native(path), std::ios::binary);
    if (!in) return std::nullopt;
    Fingerprint print;
    std::vector<char> buffer(kProgramCopyBuffer);
    // The last block is usually short: read then reports failure while gcount is above zero, and
    // those bytes still belong to the sum. The read after that gets nothing and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        print.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    // End of file sets only the eof and fail bits; bad means a real read error, and a partial sum
    // must not be returned.
    if (in.bad()) return std::nullopt;
    return print;
}

std::optional<Fingerprint> DeviceFingerprint(transfer::RemoteApiLibrary& library, const std::u16string& path) {
    DeviceFile in(library, library.CeCreateFile(path.c_str(), rapi::GENERIC_READ, rapi::FILE_SHARE_READ, nullptr,
                                                rapi::OPEN_EXISTING, 0, nullptr));
    if (!in.Valid()) return std::nullopt;
    Fingerprint print;
    std::vector<char> buffer(kProgramCopyBuffer);
    for (;;) {
        DWORD read = 0;
        // A failed read gives no fingerprint at all, while a successful read of zero bytes marks
        // the end of the file.
        if (!library.CeReadFile(in.Get(), buffer.data(), kProgramCopyBuffer, &read, nullptr)) return std::nullopt;
        if (read == 0) return print;
        print.Add(buffer.data(), read);
    }
}

} // namespace

// Hands the connection manager's reports to the dialog.
class MyDccSink : public rapi::IDccManSink {
public:
    explicit MyDccSink(CProfileManagerDlg* dialog) : dialog_(dialog) {}
    rapi::HRESULT OnLogIpAddr(DWORD) override {
        if (dialog_) dialog_->OnLogIpAddr();
        return 0;
    }
    // Only the address and disconnection reports change the dialog; the others are just answered
    // with 0.
    rapi::HRESULT OnLogTerminated() override { return 0; }
    rapi::HRESULT OnLogActive() override { return 0; }
    rapi::HRESULT OnLogInactive() override { return 0; }
    rapi::HRESULT OnLogAnswered() override { return 0; }
    rapi::HRESULT OnLogListen() override { return 0; }
    rapi::HRESULT OnLogDisconnection() override {
        if (dialog_) dialog_->OnLogDisconnection();
        return 0;
    }
    rapi::HRESULT OnLogError() override { return 0; }

private:
    // Becomes null when the dialog is destroyed, so a report that reaches the sink later is
    // dropped.
    QPointer<CProfileManagerDlg> dialog_;
};

CProfileManagerDlg::CProfileManagerDlg(transfer::RemoteApiLibrary& library, DialogOptions options, QWidget* parent)
    : tTransferWnd<QDialog>(parent), library_(library), options_(std::move(options)) {
    SetProgressMessage(kTransferMessage);
    setWindowTitle(QStringLiteral("Программное обеспечение"));
    // Only connected here; the timer starts with the first SetBusy(false), at the end of
    // OnInitDialog.
    QObject::connect(&pollTimer_, &QTimer::timeout, this, [this] { OnTimer(kPollTimerId); });
    // Manual-reset and initially unset: once StopHostWatcher sets it, it stays set until OnStart
    // resets it for the next watcher.
    stopWatcher_ = plat::CreateEvent(true, false);
    BuildControls();
}

CProfileManagerDlg::~CProfileManagerDlg() {
    // Must come first, because the watcher thread waits on the event that the next line closes.
    StopHostWatcher();
    if (stopWatcher_) plat::CloseHandle(stopWatcher_);
    if (adviseCookie_) dccMan_.Unadvise(adviseCookie_);
    // Ending the remote API cancels the starts that never answered, so their records can go.
    if (!pendingInits_.empty()) {
        library_.CeRapiUninit();
        // Closed only after the uninit, since a start still under way could signal these events.
        for (auto& init : pendingInits_) plat::CloseHandle(static_cast<plat::HANDLE>(init->heRapiInit));
    }
}

QPushButton* CProfileManagerDlg::Button(int id) const { return plat::gui::FindControl<QPushButton>(this, id); }

// Creates the controls at template coordinates in dialog units. Each gets its id in place(), and
// Enable, Button and mouseReleaseEvent find controls by that id, so a control added without one
// cannot be reached by the button rules.
void CProfileManagerDlg::BuildControls() {
    QFont font(QStringLiteral("Franklin Gothic"));
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    // The template's units are those of its own font, "MS Shell Dlg" 8; the touch font above only
    // draws the controls' texts.
    const plat::gui::DialogBaseUnits base;
    setFixedSize(plat::gui::DluRect(0, 0, 478, 334, base).size());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(169, 169, 169));
    setPalette(grey);
    setAutoFillBackground(true);

    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        plat::gui::SetControlId(w, id);
        w->setGeometry(plat::gui::DluRect(x, y, cx, cy, base));
        w->setFont(font);
    };
    auto label = [&](int id, const char* text, int x, int y, int cx, int cy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        place(l, id, x, y, cx, cy);
        return l;
    };
    auto button = [&](int id, const char* text, int x, int y, int cx, int cy, void (CProfileManagerDlg::*command)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // one of them.
        b->setAutoDefault(false);
        place(b, id, x, y, cx, cy);
        // A null command gives a button without an action, as for IDC_SETTINGS below.
        if (command) QObject::connect(b, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
        return b;
    };

    label(IDC_PROFILES_LABEL, "Профили(СН) на ПК", 10, 8, 120, 10);
    profiles_ = new QListWidget(this);
    // Sorting means an added item can land in any row, so rows are looked up by text after each
    // addItem and not remembered.
    profiles_->setSortingEnabled(true);
    place(profiles_, IDC_PROFILES, 10, 20, 120, 300);
    // The selection takes part in the rules: it decides whether an app running on the handheld
    // blocks the start.
    QObject::connect(profiles_, &QListWidget::currentRowChanged, this, [this](int) { UpdateButtons(); });
    label(IDC_CONNECTED_LABEL, "СН поключ.прибора:", 140, 8, 100, 10);
    connectedSerialLabel_ = label(IDC_CONNECTED_SN, "", 245, 8, 80, 10);

    button(IDC_START, "Пуск", 140, 24, 105, 24, &CProfileManagerDlg::OnStart);
    button(IDC_CLOSE_APP, "Закрыть прилож.инстр.", 255, 24, 105, 24, &CProfileManagerDlg::OnCloseInstrumentApp);
    // Hidden buttons are still created with their ids, so UpdateButtons can treat them like the
    // visible ones.
    button(IDC_SETTINGS, "Настр. Нимбо", 370, 24, 98, 24, nullptr)->hide();
    button(IDC_IMPORT, "Импорт. на ПК", 140, 56, 105, 24, &CProfileManagerDlg::OnImportToPc);
    button(IDC_EXPORT, "Экспорт. в прибор", 255, 56, 105, 24, &CProfileManagerDlg::OnExportToInstrument);
    button(IDC_IMPORT_DATA, "Только импорт.данные", 140, 88, 105, 24, &CProfileManagerDlg::OnImportDataOnly);
    button(IDC_EXPORT_DATA, "Только экспорт.данные", 255, 88, 105, 24, &CProfileManagerDlg::OnExportDataOnly)->hide();
    // Multi-line buttons: Qt does not wrap a caption, so the line break is given.
    button(IDC_IMPORT_EMPIRICAL, "Импорт.эмпирич.режим\nна ПС", 140, 120, 105, 30, &CProfileManagerDlg::OnImportEmpirical)
        ->hide();
    button(IDC_EXPORT_EMPIRICAL, "Экспорт.эмпирич.режим\nв прибор", 255, 120, 105, 30,
           &CProfileManagerDlg::OnExportEmpirical);

    phase_ = label(IDC_PHASE, "", 140, 200, 328, 10);
    status_ = label(IDC_STATUS, "", 140, 214, 328, 10);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    place(progress_, IDC_PROGRESS, 140, 230, 328, 12);

    button(IDC_CANCEL, "Отмена", 140, 300, 105, 22, &CProfileManagerDlg::OnCancelTransfer);
    button(IDC_EXIT, "Выход", 255, 300, 105, 22, &CProfileManagerDlg::OnExit);
    // Never shown: its geometry only marks the corner where a click opens the about text, see
    // mouseReleaseEvent.
    auto* spot = new QLabel(this);
    place(spot, IDC_VERSION_SPOT, 448, 304, 30, 30);
    spot->hide();
}

// Prepares the dialog before it is shown. False means that the remote API library is not loaded
// and done(0) has already been called, so the caller must not run the dialog.
bool CProfileManagerDlg::OnInitDialog() {
    if (!library_.IsLoaded()) {
        plat::gui::MessageBox(this, kRemoteApiMissing, u"", plat::gui::MB_OK);
        done(0);
        return false;
    }
    sink_ = std::make_shared<MyDccSink>(this);
    adviseCookie_ = dccMan_.Advise(sink_);
    dccMan_.Watch(options_.connectionWatchMs);

    // File names are appended to toolFolder_ directly, hence the separator in both cases.
    // moduleFolder_ is kept as given and gets its separator in OnStart.
    toolFolder_ = options_.toolFolder.empty() ? AddSeparator(plat::ProgramFolder()) : AddSeparator(options_.toolFolder);
    moduleFolder_ = options_.moduleFolder.empty() ? GetModuleDirectory() : options_.moduleFolder;
    profilesFolder_ = GetProfilesFolder();
    connectedSerial_.clear();
    ShowConnectedSerial();
    // Before the list is filled, so that the list shows the folders as the recovery leaves them.
    RecoverInterruptedTransfers();
    FillProfileList();
    Enable(IDC_CANCEL, false);
    RefreshConnection();
    // Besides clearing the flag this starts the poll timer, so polling begins only after the
    // set-up above.
    SetBusy(false);
    return true;
}

void CProfileManagerDlg::FillProfileList() {
    profiles_->clear();
    if (!profilesFolder_.empty()) {
        // Only names of exactly six characters that pass the serial number check are listed, which
        // keeps out hidden folders and an import's stage folders. With an unknown profiles folder
        // the list stays empty.
        for (const std::u16string& name : ListSubfolders(profilesFolder_)) {
            // Only serial numbers name profiles; anything else is not one.
            if (name.empty() || name[0] == u'.' || name.size() != 6 || !IsValidSerialNumber(name)) continue;
            profiles_->addItem(Q(name));
        }
    }
    // Makes sure that a filled list has a current item, which RunExport and OnStart ask for.
    if (profiles_->count() > 0) profiles_->setCurrentRow(0);
}

// Empty without a selection. RunExport and OnStart test currentItem first, so an empty serial
// number never becomes part of their paths.
std::u16string CProfileManagerDlg::SelectedSerial() const {
    QListWidgetItem* item = profiles_->currentItem();
    return item ? U(item->text()) : std::u16string();
}

std::u16string CProfileManagerDlg::ProfileNameFor(const std::u16string& serialNumber) const {
    // An existing profile keeps its folder whatever letter case the handheld writes.
    for (int row = 0; row < profiles_->count(); ++row) {
        const std::u16string name = U(profiles_->item(row)->text());
        // With "ab1234" in the list and "AB1234" on the handheld, the result is "ab1234", and the
        // import goes into the existing folder.
        if (SameSerialNumber(name, serialNumber)) return name;
    }
    return plat::Trim(serialNumber);
}

// Returns false and leaves the selection alone when no row matches. A change of row runs
// UpdateButtons through the list's signal.
bool CProfileManagerDlg::SelectSerial(const std::u16string& serialNumber) {
    for (int row = 0; row < profiles_->count(); ++row) {
        if (SameSerialNumber(U(profiles_->item(row)->text()), serialNumber)) {
            profiles_->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

void CProfileManagerDlg::SetStatus(const std::u16string& text) { status_->setText(Q(text)); }
std::u16string CProfileManagerDlg::StatusText() const { return U(status_->text()); }
void CProfileManagerDlg::ShowConnectedSerial() { connectedSerialLabel_->setText(Q(connectedSerial_)); }

// An id without a control is passed over.
void CProfileManagerDlg::Enable(int id, bool enabled) {
    if (QWidget* control = plat::gui::FindControl(this, id)) control->setEnabled(enabled);
}

bool CProfileManagerDlg::IsSelectedProfileConnected() const {
    if (!connected_ || !profiles_->currentItem()) return false;
    return SameSerialNumber(SelectedSerial(), connectedSerial_);
}

// Collects the flags, lets ComputeButtons decide and applies the answer. It has to run after a
// change to any flag it reads, because nothing else watches them.
void CProfileManagerDlg::UpdateButtons() {
    ButtonInputs in;
    in.connected = connected_;
    in.busy = busy_;
    in.appRunning = appRunning_;
    in.appPolled = appPolled_;
    // The serial number is checked before it becomes part of a path, and ProfileNameFor supplies
    // the spelling that the folder really has.
    in.profileExists = IsValidSerialNumber(connectedSerial_) && FolderExists(profilesFolder_ + ProfileNameFor(connectedSerial_));
    in.selectedConnected = IsSelectedProfileConnected();
    in.hostRunning = hostRunning_;
    const ButtonStates s = ComputeButtons(in);
    Enable(IDC_IMPORT, s.importToPc);
    Enable(IDC_EXPORT, s.exportToDevice);
    Enable(IDC_SETTINGS, s.settings);
    Enable(IDC_IMPORT_DATA, s.importData);
    Enable(IDC_EXPORT_DATA, s.exportData);
    Enable(IDC_EXIT, s.exit);
    Enable(IDC_CANCEL, s.cancel);
    Enable(IDC_CLOSE_APP, s.closeApp);
    Enable(IDC_START, s.start);
    Enable(IDC_PROFILES, s.profileList);
}

// The flag touches only the settings button; the others follow the rules. It is applied after
// UpdateButtons, which would otherwise overwrite it.
void CProfileManagerDlg::SetTransferButtons(bool flag) {
    UpdateButtons();
    Enable(IDC_SETTINGS, flag && !appRunning_);
}

void CProfileManagerDlg::SetBusy(bool busy) {
    // No polling during a transfer: OnTimer would query the handheld's windows and could replace
    // the file name in the status line.
    if (busy) pollTimer_.stop();
    else pollTimer_.start(options_.pollIntervalMs);
    // Set before UpdateButtons, which reads it.
    busy_ = busy;
    UpdateButtons();
}

// Has the engine complete commits that were cut short, first on the PC and then, when connected,
// on the handheld. It runs at start-up and again before each import, export and host start, so
// these work on settled folders.
void CProfileManagerDlg::RecoverInterruptedTransfers() {
    // Skipped during a transfer, whose own commit may be under way.
    if (busy_ || Engine().IsRunning()) return;
    // Removes every trailing slash of either kind; the engine is given the folder itself.
    auto strip = [](std::u16string folder) {
        while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
        return folder;
    };
    // The journals lie beside the folders they replace: a profile beside the profiles, its Data
    // folder (a data-only run) inside the profile.
    if (!profilesFolder_.empty()) {
        Engine().CompleteInterruptedCommits(false, strip(profilesFolder_));
        for (const std::u16string& name : ListSubfolders(profilesFolder_))
            Engine().CompleteInterruptedCommits(false, profilesFolder_ + name);
    }
    if (connected_) {
        const std::u16string root = kDeviceProfileRoot;
        // Cutting at the last backslash turns "\My Documents\Quelva" into "\My Documents", the
        // folder beside the profile. The next call looks inside the profile for a data-only run.
        Engine().CompleteInterruptedCommits(true, root.substr(0, root.rfind(u'\\')));
        Engine().CompleteInterruptedCommits(true, root);
    }
}

// Sends the selected PC profile, or one subfolder of it, to the handheld. It only checks and sets
// up; StartExport begins the copying, and the outcome arrives in OnTransferNotify.
void CProfileManagerDlg::RunExport(const transfer::TransferStrategy& command) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor at each of the returns below.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Before the serial number is read: a cut-short export may have left "serial.txt" under the
    // backup's name.
    RecoverInterruptedTransfers();
    if (!profiles_->currentItem()) {
        SetStatus(u"NO SN is selected");
        return;
    }
    if (command.subfolder && command.staged && !command.Merges()) return;
    const std::u16string selected = SelectedSerial();
    // Read again and not taken from the last connection, as the file may have changed since. A
    // failed read leaves the text empty, and the check for an empty serial number then stops the
    // export.
    std::u16string connectedText;
    ReadDeviceSerialFile(connectedText);
    connectedSerial_ = plat::Trim(connectedText);
    ShowConnectedSerial();
    if (connectedSerial_.empty()) {
        SetStatus(u"Connected SN is empty.");
        return;
    }
    if (!IsValidSerialNumber(connectedSerial_)) {
        SetStatus(u"Connected SN is wrong.");
        return;
    }
    // The profile must belong to the connected instrument, since the export replaces what the
    // handheld holds. Letter case does not matter here.
    if (!SameSerialNumber(selected, connectedSerial_)) {
        SetStatus(u"Export SN does not match the connected SN.");
        return;
    }
    // From here on the timer is stopped and the buttons are locked, so no second transfer can be
    // started while the engine is being set up.
    SetBusy(true);
    // The profile folder on the PC is the one listed; the templates take the handheld's spelling.
    SetSerialNumber(connectedSerial_);
    SetStrategyTables(command.folders, command.files, nullptr, nullptr);
    Engine().SetMerge(command.Merges());
    std::u16string pcRoot = profilesFolder_ + selected;
    std::u16string deviceRoot = kDeviceProfileRoot;
    // With a subfolder "Data", for example, the roots become the profile's Data folder on the PC
    // and "\My Documents\Quelva\Data" on the handheld.
    if (command.subfolder) {
        pcRoot += std::u16string(u"\\") + command.subfolder;
        deviceRoot += std::u16string(u"\\") + command.subfolder;
    }
    // A stage equal to the destination means copying straight into place. A staged run copies to
    // "\My Documents\Stage" instead, or to the subfolder below it.
    std::u16string stage = deviceRoot;
    if (command.staged) {
        stage = kDeviceStageRoot;
        if (command.subfolder) {
            // Remembered because only the inner folder becomes the data folder; the empty one
            // around it is removed when the transfer finishes. True means that it lies on the
            // handheld.
            stageParent_ = {stage, true};
            stage += std::u16string(u"\\") + command.subfolder;
        }
    }
    // The busy state normally ends with the finished event; without a start that event cannot be
    // relied on, so it ends here.
    if (!StartExport(pcRoot, deviceRoot, stage)) SetBusy(false);
}

// Fetches the handheld's profile, or one subfolder of it, to the PC. Unlike the export, the target
// follows from the handheld's serial number and not from the selected row.
void CProfileManagerDlg::RunImport(const transfer::TransferStrategy& command) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    SetTransferButtons(false);
    // Without a connection only the display is brought up to date.
    if (!connected_) {
        RefreshConnection();
        return;
    }
    if (command.subfolder && command.staged && !command.Merges()) return;
    RecoverInterruptedTransfers();
    // Without the profiles folder a profile would land in the current folder.
    if (profilesFolder_.empty()) {
        SetStatus(u"The profiles folder is unknown.");
        SetTransferButtons(true);
        return;
    }
    ReadDeviceSerialFile(connectedSerial_);
    SetStatus(LoadTransferToolString(kStringConnected));
    connectedSerial_ = plat::Trim(connectedSerial_);
    ShowConnectedSerial();
    if (connectedSerial_.empty() || !IsValidSerialNumber(connectedSerial_)) {
        SetStatus(connectedSerial_.empty() ? u"Connected SN is empty." : u"Connected SN is wrong.");
        SetTransferButtons(true);
        return;
    }
    SetBusy(true);
    SetStatus(u"Importing... ");
    SetSerialNumber(connectedSerial_);
    // The import hands over the merge tables as well, where the export passes null for both.
    SetStrategyTables(command.folders, command.files, command.mergeFolders, command.mergeFiles);
    Engine().SetMerge(command.Merges());
    // The folder's existing spelling is used for the PC side, while the templates above got the
    // handheld's.
    const std::u16string serial = ProfileNameFor(connectedSerial_);
    std::u16string pcRoot = profilesFolder_ + serial;
    std::u16string deviceRoot = kDeviceProfileRoot;
    if (command.subfolder) {
        pcRoot += std::u16string(u"\\") + command.subfolder;
        deviceRoot += std::u16string(u"\\") + command.subfolder;
    }
    std::u16string stage = pcRoot;
    if (command.staged) {
        // For AB1234 the stage is "StageAB1234" beside the profiles. The name is longer than six
        // characters, so FillProfileList does not take it for a profile.
        stage = profilesFolder_ + u"Stage" + serial;
        if (command.subfolder) {
            // False marks the folder as one on the PC, so the finished event removes it with the
            // PC's function.
            stageParent_ = {stage, false};
            stage += std::u16string(u"\\") + command.subfolder;
        }
    }
    // The engine makes the profile folder's parents only below an existing folder.
    CreateFolderPath(profilesFolder_);
    if (!StartImport(deviceRoot, pcRoot, stage)) {
        SetBusy(false);
        return;
    }
    // A first import has no row yet. The list sorts the new item into place, so it is looked up
    // again before it is selected.
    if (!SelectSerial(serial)) {
        profiles_->addItem(Q(serial));
        SelectSerial(serial);
    }
}

// Only asks the engine to stop; the files copied so far are dealt with first, and the finished
// event ends the busy state. The button is disabled at once so that the request is made only once.
void CProfileManagerDlg::OnCancelTransfer() {
    RequestCancel();
    Enable(IDC_CANCEL, false);
}

void CProfileManagerDlg::OnExit() {
    if (busy_) return;
    // Queued, so the dialog ends after the current handler has returned and not in the middle of
    // it.
    QMetaObject::invokeMethod(this, [this] { done(IDC_EXIT); }, Qt::QueuedConnection);
}

// Escape and QDialog's own close handling arrive here, so both obey the busy check in OnExit.
void CProfileManagerDlg::reject() { OnExit(); }

void CProfileManagerDlg::closeEvent(QCloseEvent* event) {
    // The window must stay while a transfer runs, as the engine reports to it.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Shows the engine's reports on the phase line, the status line and the bar. The record supplies
// paths, counts and the result; direction 1 means an import. The finished event also cleans up and
// ends the busy state.
void CProfileManagerDlg::OnTransferNotify(int event, const transfer::TransferProgressRecord* record) {
    const bool import = record->direction == 1;
    // Shows the handheld's path in both directions: the source of an import, the destination of an
    // export. It is shortened in the middle so that folder start and file name stay readable, and
    // the width never goes below zero.
    auto shortPath = [&] {
        const char16_t* path = import ? record->sourcePath : record->destinationPath;
        const QFontMetrics metrics(status_->font());
        return metrics.elidedText(QString::fromUtf16(path), Qt::ElideMiddle, std::max(0, status_->width() - 50));
    };
    switch (event) {
    case transfer::kEventCopyStarted:
        phase_->setText(import ? QStringLiteral("Importing files") : QStringLiteral("Exporting files"));
        status_->setText(shortPath());
        // The size is an unsigned 32-bit number but the bar takes an int, so both range and value
        // stop at INT32_MAX; a 3 GB file would fill the bar early instead of turning negative.
        progress_->setRange(0, static_cast<int>(std::min<std::uint32_t>(record->fileSize, INT32_MAX)));
        progress_->setValue(0);
        break;
    case transfer::kEventBlockWritten:
        progress_->setValue(static_cast<int>(std::min<std::uint32_t>(record->bytesDone, INT32_MAX)));
        break;
    case transfer::kEventMergeStarted:
        // The merge is counted as two steps per copied file: 40 files give a range of 80. The
        // limit is applied before doubling, so the product still fits an int.
        progress_->setRange(0, static_cast<int>(std::min<std::uint32_t>(record->filesCopied, INT32_MAX / 2) * 2));
        progress_->setValue(0);
        break;
    case transfer::kEventMergeStep:
        phase_->setText(QStringLiteral("Merging files"));
        status_->setText(shortPath());
        progress_->setValue(static_cast<int>(record->filesMerged));
        break;
    case transfer::kEventDeleteStarted:
        phase_->setText(QStringLiteral("Canceling"));
        status_->setText(shortPath());
        // While cancelling, the bar counts deleted files against those copied.
        progress_->setRange(0, static_cast<int>(std::min<std::uint32_t>(record->filesCopied, INT32_MAX)));
        progress_->setValue(static_cast<int>(record->filesDeleted));
        break;
    case transfer::kEventFinished: {
        // Stopped, not busy: a range of 0 to 0 would keep the bar moving.
        progress_->setRange(0, 1);
        progress_->setValue(0);
        // The folder around a data-only stage goes once the stage has become the data folder.
        if (!stageParent_.first.empty()) {
            // The second member tells the side: true for the handheld, false for the PC.
            if (stageParent_.second) library_.CeRemoveDirectory(stageParent_.first.c_str());
            else plat::RemoveDirectory(common::PlatformPathText(stageParent_.first));
            stageParent_ = {};
        }
        phase_->setText(QString());
        const int result = record->result;
        if (result == transfer::kResultSuccess && import) {
            // Only a successful import moves the installation entries; they then point at the
            // profile just fetched.
            WriteInstallationFolders(ProfileNameFor(connectedSerial_));
            SetStatus(u"Import completed successfully");
        } else if (result == transfer::kResultSuccess) {
            SetStatus(u"Export completed successfully");
        } else if (result == transfer::kResultCancelled) {
            SetStatus(import ? u"Import cancelled by user" : u"Export cancelled by user");
        } else {
            SetStatus(FailureText(import, result, Engine().FailureError()));
        }
        // Last, because it restarts polling and works out the buttons anew; a profile folder
        // created by this import now counts as present.
        SetBusy(false);
        break;
    }
    default: break;
    }
}

// Points the installation entries in the user's registry at one profile. An invalid serial number
// is refused before anything is written.
bool CProfileManagerDlg::WriteInstallationFolders(const std::u16string& serialNumber) {
    if (!IsValidSerialNumber(serialNumber)) return false;
    const std::u16string root = profilesFolder_ + serialNumber;
    // A profile without its own Settings or Data subfolder uses its root folder for that entry.
    const std::u16string settings = FolderExists(root + u"\\Settings") ? root + u"\\Settings" : root;
    const std::u16string data = FolderExists(root + u"\\Data") ? root + u"\\Data" : root;
    const auto write = [](const char16_t* name, const std::u16string& value) {
        guard::WriteRegistryString(plat::HKEY_CURRENT_USER, kInstallationKey, name, value);
    };
    write(u"RootDirectory", root);
    write(u"SettingsDirectory", settings);
    write(u"DataDirectory", data);
    write(u"ExeDirectory", plat::GetCurrentDirectory());
    return true;
}

// Reads and decodes the serial number file on the PC. On failure text keeps its old value.
bool CProfileManagerDlg::ReadPcSerialFile(const std::u16string& path, std::u16string& text) {
    std::ifstream in(Native(path), std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(Native(path), error);
    if (!in || error) {
        SetStatus(u"Failed to open serial.txt.");
        return false;
    }
    if (size == 0) {
        SetStatus(u"serial.txt is empty.");
        return false;
    }
    // Checked before the buffer is allocated, so a wrong and large file is never loaded.
    if (size > kMaxSerialFileBytes) {
        SetStatus(u"serial.txt is damaged.");
        return false;
    }
    std::vector<std::uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return false;
    auto decoded = DecodeSerialText(bytes);
    if (!decoded) {
        SetStatus(u"serial.txt is damaged.");
        return false;
    }
    text = *decoded;
    return true;
}

// Returns true only when the file was read whole and decoded. Otherwise text keeps what the caller
// passed in, merely trimmed, so a caller can preset a fallback or an empty string.
bool CProfileManagerDlg::ReadDeviceSerialFile(std::u16string& text) {
    bool ok = false;
    const std::u16string path = deviceRootFolder_ + u"serial.txt";
    DeviceFile file(library_, library_.CeCreateFile(path.c_str(), rapi::GENERIC_READ, rapi::FILE_SHARE_READ, nullptr,
                                                    rapi::OPEN_EXISTING, 0, nullptr));
    if (file.Valid()) {
        DWORD high = 0;
        const DWORD size = library_.CeGetFileSize(file.Get(), &high);
        // A size above zero in the high half means at least 4 GB and is refused below like any
        // other size over the limit.
        if (size == 0 && high == 0) {
            SetStatus(u"serial.txt on Nimbo is empty.");
        } else if (high != 0 || size > kMaxSerialFileBytes) {
            SetStatus(u"serial.txt on Nimbo is damaged.");
        } else {
            std::vector<std::uint8_t> bytes(size);
            DWORD read = 0;
            // A short read counts as failed, because a cut serial number could still look valid.
            if (library_.CeReadFile(file.Get(), bytes.data(), size, &read, nullptr) && read == size) {
                if (auto decoded = DecodeSerialText(bytes)) {
                    text = *decoded;
                    ok = true;
                } else {
                    SetStatus(u"serial.txt on Nimbo is damaged.");
                }
            }
        }
    }
    text = plat::Trim(text);
    return ok;
}

// Opens the remote API once the connection manager reports an address. CeRapiInitEx returns before
// the connection stands and signals the event in the record later, so this waits up to two seconds
// and then takes the final result from hrRapiInit.
void CProfileManagerDlg::OnLogIpAddr() {
    auto init = std::make_unique<rapi::RAPIINIT>();
    init->cbSize = sizeof(rapi::RAPIINIT);
    init->heRapiInit = plat::CreateEvent(true, false);
    init->hrRapiInit = 0;
    rapi::HRESULT result = library_.CeRapiInitEx(init.get());
    if (result >= 0) {
        const plat::DWORD wait = plat::WaitForSingleObject(static_cast<plat::HANDLE>(init->heRapiInit), 2000);
        if (wait == 0) {
            result = init->hrRapiInit;
        } else {
            // Builds an HRESULT from a Win32 code: a timeout, 1460, becomes 0x800705B4. The top
            // bit makes it negative, so the check below treats it as a failure.
            result = wait == kWaitTimeout ? static_cast<rapi::HRESULT>(0x80070000u | 1460u)
                                          : static_cast<rapi::HRESULT>(0x80070000u | (plat::GetLastError() & 0xFFFF));
            // The start may still answer into the record: it lives until the remote API ends.
            pendingInits_.push_back(std::move(init));
        }
    }
    // Null once the record has moved to pendingInits_; its event must stay open in that case.
    if (init) plat::CloseHandle(static_cast<plat::HANDLE>(init->heRapiInit));
    if (result < 0) return;
    connected_ = true;
    RefreshConnection();
}

void CProfileManagerDlg::OnLogDisconnection() {
    // Ends starts that are still pending, so that their events can be closed and their records
    // freed right after.
    library_.CeRapiUninit();
    for (auto& init : pendingInits_) plat::CloseHandle(static_cast<plat::HANDLE>(init->heRapiInit));
    pendingInits_.clear();
    connected_ = false;
    // Cleared here so that the buttons are right at once and not only after the next poll.
    appRunning_ = false;
    RefreshConnection();
}

// Brings everything that depends on connected_ up to date: handheld folders, serial number, helper
// programs, status line and buttons. Without a connection it clears the serial number and says so.
void CProfileManagerDlg::RefreshConnection() {
    if (connected_) {
        // The folders get a closing backslash because file names are appended to them directly.
        deviceProgramFolder_ = transfer::GetDeviceExeDirectory(library_, u"\\Storage\\Quelva") + u"\\";
        deviceDataFolder_ = transfer::GetDeviceDataDirectory(library_) + u"\\";
        deviceSettingsFolder_ = transfer::GetDeviceSettingsDirectory(library_) + u"\\";
        // Must be set before ReadDeviceSerialFile, which builds its path from it.
        deviceRootFolder_ = transfer::GetDeviceRootDirectory(library_) + u"\\";
        std::u16string serial;
        ReadDeviceSerialFile(serial);
        SetStatus(LoadTransferToolString(kStringConnected));
        connectedSerial_ = plat::Trim(serial);
        ShowConnectedSerial();
        if (IsValidSerialNumber(connectedSerial_)) SelectSerial(connectedSerial_);
        else SetStatus(connectedSerial_.empty() ? u"Connected SN is empty." : u"Connected SN is wrong.");
        // The status of the connection again once both programs are in place, else the first
        // program that could not be copied.
        const std::u16string status = StatusText();
        std::u16string failed;
        // DeployProgram stands first in the condition, so the second program is still put in place
        // after the first has failed, while only the first failure is named.
        for (const HandheldProgram* program : {&kPortBridge, &kClosingProgram})
            if (!DeployProgram(*program) && failed.empty())
                failed = plat::Format(u"Failed to copy %s to Nimbo.", program->deviceName);
        SetStatus(failed.empty() ? status : failed);
    } else {
        connectedSerial_.clear();
        ShowConnectedSerial();
        connectedSerialLabel_->update();
        SetStatus(LoadTransferToolString(kStringNotConnected));
    }
    UpdateButtons();
}

bool CProfileManagerDlg::IsDeviceAppRunning() {
    if (!connected_) return false;
    // Starts at the first top-level window, jumps to the last of its siblings and walks back from
    // there until no window is left.
    rapi::HWND window = library_.CeGetWindow(nullptr, rapi::GW_CHILD);
    if (window) window = library_.CeGetWindow(window, rapi::GW_HWNDLAST);
    for (; window; window = library_.CeGetWindow(window, rapi::GW_HWNDPREV)) {
        char16_t title[199] = {};
        const int length = library_.CeGetWindowText(window, title, 199);
        // A negative length is taken as zero, which gives an empty title that matches none of the
        // names.
        const std::u16string_view text(title, static_cast<std::size_t>(std::max(0, length)));
        // The whole title has to match, apart from letter case; a longer title that merely
        // contains one of these does not count.
        for (const char16_t* known : {u"Quelva", u"Quelva software", u"Corvath NDT"}) {
            if (plat::EqualsNoCase(text, known)) return true;
        }
    }
    return false;
}

void CProfileManagerDlg::OnTimer(int id) {
    if (id != kPollTimerId) return;
    // Set by the first poll even without a connection. The start button stays disabled until then,
    // because appRunning_ says nothing before it.
    appPolled_ = true;
    appRunning_ = IsDeviceAppRunning();
    if (appRunning_) SetStatus(u"Quelva software is running on the device, click button to close it.");
    UpdateButtons();
}

// Closes the app on the handheld by starting the closing program there and watching for the app's
// window to go. If that program is missing, it is copied over instead.
void CProfileManagerDlg::OnCloseInstrumentApp() {
    if (!connected_) {
        RefreshConnection();
        return;
    }
    const std::u16string devicePath = deviceProgramFolder_ + kClosingProgram.deviceName;
    if (FindDeviceFile(library_, devicePath)) {
        rapi::PROCESS_INFORMATION info{};
        if (!library_.CeCreateProcess(devicePath.c_str(), nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                                      &info)) {
            plat::gui::MessageBox(this, u"Failed to start CloseNimbo on instrument", u"", plat::gui::MB_OK);
            return;
        }
        bool closed = false;
        // Looks up to ten times, 200 ms apart, so it waits about two seconds at most and stops as
        // soon as the window is gone.
        for (int i = 0; i < 10 && !closed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            closed = !IsDeviceAppRunning();
        }
        SetStatus(closed ? u"Quelva app on device was closed." : u"Failed to close Quelva app on device.");
        UpdateButtons();
        return;
    }
    // Not on the handheld yet: copy it there; the next press starts it.
    if (!FileExists(toolFolder_ + kClosingProgram.pcName)) {
        plat::gui::MessageBox(this, u"Unable to find CloseNimbo.exe on PC", u"", plat::gui::MB_OK);
        library_.CeRapiUninit();
        return;
    }
    if (CopyProgramToDevice(kClosingProgram, false)) return;
    plat::gui::MessageBox(this, u"Unable to copy CloseNimbo.exe to instrument", u"", plat::gui::MB_OK);
    library_.CeRapiUninit();
}

bool CProfileManagerDlg::CopyProgramToDevice(const HandheldProgram& program, bool showStatus) {
    if (showStatus) SetStatus(std::u16string(u"Exporting ") + program.deviceName);
    std::ifstream in(Native(toolFolder_ + program.pcName), std::ios::binary);
    if (!in) return false;
    // Written under a temporary name and put in place only when whole: a cut copy never stands
    // where the handheld starts the program.
    const std::u16string devicePath = deviceProgramFolder_ + program.deviceName;
    const std::u16string partPath = devicePath + u".part";
    // Clears away what an earlier copy that was cut short may have left.
    library_.CeDeleteFile(partPath.c_str());
    // Adds up what was really written, to be compared with what the handheld reads back.
    Fingerprint sent;
    {
        DeviceFile out(library_, library_.CeCreateFile(partPath.c_str(), rapi::GENERIC_WRITE, rapi::FILE_SHARE_READ,
                                                       nullptr, rapi::CREATE_ALWAYS, 0, nullptr));
        if (!out.Valid()) return false;
        std::vector<char> buffer(kProgramCopyBuffer);
        bool written = false;
        for (;;) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // A read error on the PC leaves written false, so the part file is thrown away.
            if (in.bad()) break;
            const auto got = static_cast<DWORD>(in.gcount());
            if (got == 0) {
                // The end of the source counts as success only if the close succeeds too, as a
                // late write error may show up there.
                written = out.Close();
                break;
            }
            DWORD wrote = 0;
            // Fewer bytes written than asked for, as on a full store, is a failure even if the
            // call itself succeeded.
            if (!library_.CeWriteFile(out.Get(), buffer.data(), got, &wrote, nullptr) || wrote != got) break;
            sent.Add(buffer.data(), got);
        }
        if (!written) {
            // Closed before the delete, since an open file could not be removed. After a failed
            // Close above this does nothing.
            out.Close();
            library_.CeDeleteFile(partPath.c_str());
            return false;
        }
    }
    // A file that cannot be read back gives no fingerprint, which also differs from sent and so
    // counts as a bad copy.
    if (DeviceFingerprint(library_, partPath) != sent) {
        library_.CeDeleteFile(partPath.c_str());
        return false;
    }
    // The handheld renames onto no existing file.
    if (FindDeviceFile(library_, devicePath)) library_.CeDeleteFile(devicePath.c_str());
    if (!library_.CeMoveFile(partPath.c_str(), devicePath.c_str())) {
        library_.CeDeleteFile(partPath.c_str());
        return false;
    }
    return true;
}

// Copies straight to pcPath, overwriting it, and may leave a partial file there on failure;
// DeployProgram removes its temporary file in either case.
bool CProfileManagerDlg::CopyProgramFromDevice(const std::u16string& devicePath, const std::u16string& pcPath,
                                               bool showStatus) {
    if (showStatus) SetStatus(u"Importing " + devicePath);
    DeviceFile in(library_, library_.CeCreateFile(devicePath.c_str(), rapi::GENERIC_READ, rapi::FILE_SHARE_READ,
                                                  nullptr, rapi::OPEN_EXISTING, 0, nullptr));
    if (!in.Valid()) return false;
    std::ofstream out(Native(pcPath), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<char> buffer(kProgramCopyBuffer);
    for (;;) {
        DWORD read = 0;
        if (!library_.CeReadFile(in.Get(), buffer.data(), kProgramCopyBuffer, &read, nullptr)) return false;
        if (read == 0) {
            // Closed before the check, so that an error while flushing the last block is noticed.
            out.close();
            return !out.fail();
        }
        out.write(buffer.data(), read);
        if (!out) return false;
    }
}

// Makes sure the handheld holds the PC's copy of a program. A missing one is copied; an existing
// one is fetched back and compared by version text, size and checksum, and replaced only if it
// differs.
bool CProfileManagerDlg::DeployProgram(const HandheldProgram& program) {
    const auto found = FindDeviceFile(library_, deviceProgramFolder_ + program.deviceName);
    bool copied = true;
    if (!found) {
        copied = CopyProgramToDevice(program, true);
    } else {
        // The handheld's copy comes under a fixed name, whatever name the handheld reports.
        const std::u16string temporary = toolFolder_ + program.temporaryName;
        // When the fetch fails, the handheld's program is left as it is and counts as in place.
        if (CopyProgramFromDevice(deviceProgramFolder_ + *found, temporary, false)) {
            const std::u16string pcFile = toolFolder_ + program.pcName;
            // Another version, or the same one cut short or changed: the PC's copy replaces it.
            const bool differs = GetFileVersionText(pcFile) != GetFileVersionText(temporary) ||
                                 PcFingerprint(pcFile) != PcFingerprint(temporary);
            copied = !differs || CopyProgramToDevice(program, false);
        }
        std::error_code ignored;
        // Runs after a failed fetch as well. An error is ignored because the next fetch truncates
        // the file anyway.
        std::filesystem::remove(Native(temporary), ignored);
    }
    return copied;
}

// Starts the host for the selected profile. It settles whether the instrument takes part, points
// the installation entries at the profile, checks its serial number file, launches the host and
// leaves a thread waiting for its end.
void CProfileManagerDlg::OnStart() {
    if (!profiles_->currentItem()) {
        SetStatus(u"NO serial number is selected");
        return;
    }
    RecoverInterruptedTransfers();
    const std::u16string selected = SelectedSerial();
    bool withInstrument = true;
    if (connected_) {
        // Preset with the last known serial number, which stays in use if the file cannot be read
        // now.
        std::u16string connected = connectedSerial_;
        ReadDeviceSerialFile(connected);
        if (!SameSerialNumber(selected, connected)) {
            const std::u16string question = plat::Format(
                u"Selected SN %s does not match the connected SN %s. Would you like to Start Hostdesk without "
                u"connecting to the instrument?",
                selected.c_str(), connected.c_str());
            // Any answer but Yes ends the start before the installation entries are changed.
            if (plat::gui::MessageBox(this, question, u"", plat::gui::MB_YESNO) != plat::gui::IDYES) return;
            withInstrument = false;
        }
    } else {
        withInstrument = false;
    }
    // The app on the handheld is asked to close only when the host will work with the instrument.
    if (withInstrument && IsDeviceAppRunning()) OnCloseInstrumentApp();
    // Has to come before the read below, which takes RootDirectory back from these entries.
    WriteInstallationFolders(selected);
    // Read afresh: the folder functions keep what they read first, and this start may point elsewhere.
    const std::u16string root = common::ReadInstallationFolder(u"RootDirectory", GetModuleDirectory());
    std::u16string serialText;
    // The text itself is not used further; the read proves that the profile is there and its
    // serial number file can be decoded.
    if (!ReadPcSerialFile(root + u"\\serial.txt", serialText)) {
        SetStatus(u"Failed to read serial.txt on pc.");
        return;
    }
    const bool modulePresent = FileExists(AddSeparator(moduleFolder_) + kAnalyserModuleFile);
    const std::u16string hostPath = toolFolder_ + options_.hostProgram;
    // The old thread must be joined first: assigning to a std::thread that is still joinable ends
    // the program. It also releases the previous host's handle.
    StopHostWatcher();
    plat::HANDLE process = plat::CreateProcess(common::PlatformPathText(hostPath),
                                               HostArguments(modulePresent, withInstrument), nullptr,
                                               common::PlatformPathText(toolFolder_));
    if (!process) {
        SetStatus(plat::Format(u"Fail to run Quelva software. Error code = %d", static_cast<int>(plat::GetLastError())));
        return;
    }
    // The dialog owns the handle; the watcher uses the same value, so it is closed only after the
    // watcher has been joined.
    hostProcess_ = process;
    hostRunning_ = true;
    showMinimized();
    Enable(IDC_IMPORT, false);
    Enable(IDC_IMPORT_DATA, false);
    Enable(IDC_START, false);
    UpdateButtons();
    SetStatus(u"Hostdesk is running. Please wait");
    // Reset before the thread starts. StopHostWatcher may have left it set, and the new watcher
    // would then end at once.
    plat::ResetEvent(stopWatcher_);
    // The thread carries this guarded pointer and not the dialog itself; it is tested on the GUI
    // thread, where a destroyed dialog reads as null.
    QPointer<CProfileManagerDlg> self(this);
    plat::HANDLE stop = stopWatcher_;
    // WatchHostProcess: waits for the host's end, then hands the dialog's part to its own thread.
    watcher_ = std::thread([self, process, stop] {
        const plat::HANDLE handles[2] = {process, stop};
        // Result 0 stands for the first handle, the host process. If the stop event ends the wait,
        // the thread leaves without a report, since StopHostWatcher does the clean-up itself.
        if (plat::WaitForMultipleObjects(2, handles, false, kInfinite) != 0) return;
        // This thread must not wait for the call to finish: OnHostEnded joins it, and each would
        // then wait for the other.
        plat::gui::RunOnGuiThread(
            [self] {
                if (self) self->OnHostEnded();
            },
            false);
    });
}

void CProfileManagerDlg::OnHostEnded() {
    // Joined before the process handle is closed, because the watcher was waiting on that handle.
    if (watcher_.joinable()) watcher_.join();
    if (hostProcess_) plat::CloseHandle(hostProcess_);
    hostProcess_ = nullptr;
    hostRunning_ = false;
    Enable(IDC_IMPORT, true);
    Enable(IDC_IMPORT_DATA, true);
    // Sets the buttons again by the rules, so the two imports above stay enabled only if
    // connection and state allow it.
    UpdateButtons();
    RefreshConnection();
    showNormal();
    raise();
    activateWindow();
}

// Gives up watching without ending the host: closing a process handle does not stop the process.
// It also works when no watcher runs.
void CProfileManagerDlg::StopHostWatcher() {
    if (watcher_.joinable()) {
        // Wakes the watcher from its endless wait; without it the join would last until the host
        // ends.
        plat::SetEvent(stopWatcher_);
        watcher_.join();
    }
    if (hostProcess_) plat::CloseHandle(hostProcess_);
    hostProcess_ = nullptr;
    hostRunning_ = false;
}

// Puts the about text together from the program's own version strings. It is empty if they cannot
// be read, and a single missing string is left out without a gap.
std::u16string CProfileManagerDlg::BuildAboutText() const {
    auto values = ReadVersionStrings(plat::ProgramPath());
    if (!values) return {};
    auto get = [&](const char16_t* name) -> std::optional<std::u16string> {
        auto it = values->find(name);
        if (it == values->end()) return std::nullopt;
        return it->second;
    };
    std::u16string text;
    if (auto company = get(u"CompanyName")) text = *company + u"\n";
    const auto add = [&](const std::optional<std::u16string>& value) {
        if (!value) return;
        if (!text.empty()) text += u"\n";
        text += *value;
    };
    add(get(u"ProductName"));
    if (auto version = get(u"FileVersion")) add(u"Software Version: " + *version);
    add(get(u"LegalCopyright"));
    text += kContactLines;
    return text;
}

void CProfileManagerDlg::mouseReleaseEvent(QMouseEvent* event) {
    QWidget* spot = plat::gui::FindControl(this, IDC_VERSION_SPOT);
    // The event's position and the spot's geometry are both relative to the dialog, so they
    // compare directly.
    if (event->button() == Qt::LeftButton && spot && spot->geometry().contains(event->position().toPoint()))
        plat::gui::MessageBox(this, BuildAboutText(), u"", plat::gui::MB_OK);
    QDialog::mouseReleaseEvent(event);
}

} // namespace app
