// The export page: day list, export and deletion runs, normal and automatic export settings.
#include "results/ExportData.h"
#include "pages/PageText.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMode.h"
#include "pages/EditField.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/PageFont.h"
#include "pages/SystemAccess.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "results/ItemHelpers.h"
#include "results/ResultDayList.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Exports the selected result days to a CSV file, or deletes them, and keeps separate folder and
// name settings for normal and automatic export. One pair of edits serves both tabs: shownTab_
// says whose values they hold, SaveTabSettings takes them out under that number, and
// MakeExportFileName puts the other tab's in. OnExport sets up a job and passes it to RunExport or
// DeleteDays, which feed it one day at a time. Progress comes back through ProgressHook and is
// queued to the GUI thread. RefreshDayList loads the stored settings once the database is ready.
constexpr const char16_t* kSection = u"file_export_customizations_col_order";

template <typename T> T* Named(T* widget, int id) {
    plat::gui::SetControlId(widget, id);
    return widget;
}

// The file dialog's policy values, written before every browse.
void SetFileDialogPolicies() {
    plat::HKEY key = nullptr;
    // If the key cannot be opened, the dialog runs without these values. Once written they stay
    // for the current user, after the dialog is closed as well.
    if (plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Comdlg32",
                             &key) != 0)
        return;
    const plat::DWORD one = 1;
    for (const char16_t* name : {u"NoPlacesBar", u"NoFileMRU", u"NoBackButton"})
        plat::RegSetValueEx(key, name, plat::REG_DWORD, reinterpret_cast<const plat::BYTE*>(&one), sizeof one);
    plat::RegCloseKey(key);
}

} // namespace

CExportData::CExportData(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kTemplateId, 0, 0, parent), CExportHelper(context), context_(context) {
    data_ = Named(new CK73Button(this), kData);
    data_->setText(QStringLiteral("Данные"));
    spectrum_ = Named(new CK73Button(this), kSpectrum);
    spectrum_->setText(QStringLiteral("Спектр."));
    autoExport_ = Named(new QCheckBox(QStringLiteral("Автоэкспорт"), this), kAutoExport);
    exportImage_ = Named(new QCheckBox(QStringLiteral("Экспорт. изображ."), this), kExportImage);
    delete_ = Named(new QCheckBox(QStringLiteral("Удалить"), this), kDelete);
    customize_ = Named(new CK73Button(this), kCustomize);
    customize_->setText(QStringLiteral("Настроить…"));
    tabs_ = Named(new QTabBar(this), kTabs);
    tabs_->addTab(QStringLiteral("Normal Export"));
    tabs_->addTab(QStringLiteral("Auto Export"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    folderLabel_ = Named(new QLabel(QStringLiteral("Путь назначения"), this), kFolderLabel);
    folder_ = Named(CreateEditField(this, u"Путь назначения"), kFolder);
    nameLabel_ = Named(new QLabel(QStringLiteral("Имя файла"), this), kNameLabel);
    name_ = Named(CreateEditField(this, u"Имя файла"), kName);
    browse_ = Named(new CK73Button(this), kBrowse);
    browse_->setText(QStringLiteral("..."));
    useSerial_ = Named(new QCheckBox(QStringLiteral("Использ. СН в имени файла"), this), kUseSerial);
    export_ = Named(new CK73Button(this), kExport);
    saveSettings_ = Named(new CK73Button(this), kSaveSettings);
    saveSettings_->setText(QStringLiteral("Сохранить настр-ки"));
    selectAll_ = Named(new CK73Button(this), kSelectAll);
    selectAll_->setText(QStringLiteral("Выделить все"));
    list_ = Named(new QListWidget(this), kDayList);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    Layout();

    for (CK73Button* b : {data_, spectrum_, selectAll_}) {
        b->setFont(SetupFont16());
        b->SetCheckStyle(true);
    }
    selectAll_->SetUncheckedText(u"Выделить все");
    selectAll_->SetCheckedText(context_.String(395));
    data_->SetChecked(true);
    spectrum_->SetChecked(false);
    selectAll_->SetChecked(false);
    delete_->setChecked(false);
    delete_->setEnabled(false);
    export_->setEnabled(false);
    saveSettings_->hide();
    // The day list shares the list, the select-all button and the export button with this page. It
    // must exist before the handlers below can run, as they use days_ without a null test.
    days_ = new CResultDayList(context_, list_, selectAll_, export_);

    connect(export_, &QAbstractButton::clicked, this, [this]() { OnExport(); });
    connect(customize_, &QAbstractButton::clicked, this, [this]() {
        if (context_.mainDialog) context_.mainDialog->ShowExportCustomizePage();
    });
    connect(selectAll_, &QAbstractButton::clicked, this, [this]() {
        days_->OnSelectAll();
        delete_->setEnabled(export_->isEnabled());
    });
    connect(data_, &QAbstractButton::clicked, this, [this]() { OnDataOrSpectrum(true); });
    connect(spectrum_, &QAbstractButton::clicked, this, [this]() { OnDataOrSpectrum(false); });
    connect(saveSettings_, &QAbstractButton::clicked, this, [this]() { SaveTabSettings(); });
    connect(delete_, &QCheckBox::clicked, this, [this]() { UpdateExportCaption(); });
    BindSwitches();
    // The binding stores the switch first; the name then follows it.
    connect(useSerial_, &QCheckBox::clicked, this, [this]() { MakeExportFileName(); });
    connect(browse_, &QAbstractButton::clicked, this, [this]() { OnBrowse(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this]() { UpdateButtons(); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
        SaveTabSettings();  // the tab being left: the edits still show its folder and name
        OnTabChanged();
    });
    // The tab bar already stands at its first tab, so this emits no signal, and the name and
    // caption are set by the direct calls below.
    tabs_->setCurrentIndex(0);
    MakeExportFileName();
    UpdateExportCaption();
    ApplySetupFonts();
}

CExportData::~CExportData() {
    // The hub was given a bare pointer to this page, so no subscription may outlive it.
    if (context_.eventHub) context_.eventHub->Unsubscribe(kExportProgressEventId, this);
}

void CExportData::Layout() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addWidget(selectAll_);
    layout->addLayout(left, 2);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    auto* kind = new QHBoxLayout;
    kind->addWidget(data_);
    kind->addWidget(spectrum_);
    kind->addWidget(customize_);
    right->addLayout(kind);
    auto* checks = new QGridLayout;
    checks->addWidget(autoExport_, 0, 0);
    checks->addWidget(exportImage_, 0, 1);
    checks->addWidget(delete_, 1, 0);
    checks->addWidget(useSerial_, 1, 1);
    right->addLayout(checks);
    right->addWidget(tabs_);
    right->addWidget(folderLabel_);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse_);
    right->addLayout(folderRow);
    right->addWidget(nameLabel_);
    right->addWidget(name_);
    right->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(saveSettings_);
    actions->addStretch(1);
    actions->addWidget(export_);
    right->addLayout(actions);
    layout->addLayout(right, 3);
    for (QWidget* b : {static_cast<QWidget*>(data_), static_cast<QWidget*>(spectrum_), static_cast<QWidget*>(customize_),
                       static_cast<QWidget*>(export_), static_cast<QWidget*>(saveSettings_),
                       static_cast<QWidget*>(selectAll_)})
        b->setMinimumHeight(30);
    export_->setMinimumWidth(110);
    browse_->setFixedWidth(40);
}

void CExportData::SetStatus(const std::u16string& text) {
    if (context_.mainDialog) context_.mainDialog->SetStatusText(text);
}

void CExportData::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    UpdateButtons();
}

// Until the database is ready loaded_ stays false, so the next call tries again, and the day list
// is refreshed without a system. After the first success, later calls read the automatic export
// settings again but not the normal folder.
void CExportData::RefreshDayList() {
    if (loaded_) {
        LoadAutoExportSettings();
    } else {
        system_ = context_.system;
        if (system_ && system_->IsDatabaseReady()) {
            std::u16string folder;
            system_->GetSettingWString(u"General", u"User1", u"ExportFilePath", folder);
            // Unset: the profiles' folder; shown as this machine writes paths.
            folder = folder.empty() ? exportconv::ProfilesFolderText() : common::PlatformPathText(folder);
            // Set before LoadPageSettings, because MakeExportFileName copies normalFolder_ into
            // the edit.
            normalFolder_ = folder;
            folder_->setText(Q(folder));
            loaded_ = true;
            LoadPageSettings();
        }
    }
    days_->Refresh(loaded_ ? system_ : nullptr);
    UpdateButtons();
}

void CExportData::LoadAutoExportSettings() {
    {
        // Without the blocker, a move away from the Auto Export tab would run SaveTabSettings and
        // write the edits into the current template just before it is read.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(0);
    }
    shownTab_ = 0;
    // Defaults for the case with no current template. A template that returns no folder or name
    // gives empty text instead.
    autoFolder_ = GetRootDirectoryWithSlash();
    autoName_ = u"AutoExportResult.csv";
    if (!templateSet_ && context_.system) context_.system->GetExportTemplateSet(templateSet_.Out());
    switches_->Fill();
    if (templateSet_) {
        QelPtr<QelExportTemplate> current;
        templateSet_->GetCurrentTemplate(current.Out());
        if (current) {
            plat::BSTR folder = nullptr, name = nullptr;
            current->GetAutoExportFolder(&folder);
            current->GetAutoExportFileName(&name);
            autoFolder_ = folder ? folder : u"";
            autoName_ = name ? name : u"";
            plat::SysFreeString(folder);
            plat::SysFreeString(name);
        }
    }
    OnTabChanged();
}

void CExportData::LoadPageSettings() {
    LoadAutoExportSettings();
    MakeExportFileName();
}

void CExportData::BindSwitches() {
    // The binding set takes a reference to the store, so the store is made first and must live as
    // long. The three switches are kept in different places: the template set, the mode and the
    // general settings.
    store_ = std::make_unique<ServiceSettingStore>(context_);
    switches_ = std::make_unique<BindingSet>(*this, *store_, context_);
    switches_->Bind(Binding::Bool(kAutoExport, SettingRef::FieldOf([this](plat::Variant& out) { return AutoExportEnabled(out); },
                                                                  [this](const plat::Variant& on) { return SetAutoExportEnabled(on); }))
                        .WriteAtOnce());
    switches_->Bind(Binding::Bool(kExportImage, SettingRef::PerMode(u"user", kSection, u"ExportImage")).WriteAtOnce());
    switches_->Bind(
        Binding::Bool(kUseSerial, SettingRef::Setting(u"General", u"User1", u"Export.UseSNInFilename")).WriteAtOnce());
}

bool CExportData::AutoExportEnabled(plat::Variant& out) {
    if (!templateSet_ && context_.system) context_.system->GetExportTemplateSet(templateSet_.Out());
    if (!templateSet_) return false;
    out = plat::Variant::FromBool(templateSet_->IsAutoExportEnabled());
    return true;
}

// Unlike AutoExportEnabled, this does not fetch the template set. It returns false without one,
// when the value does not convert to a bool, or when the set reports a failure.
bool CExportData::SetAutoExportEnabled(const plat::Variant& on) {
    bool flag = false;
    if (!templateSet_ || FAILED(FromVariant(on, flag))) return false;
    return SUCCEEDED(templateSet_->SetAutoExportEnabled(flag));
}

// Refills both edits for the tab now shown, so on a tab change it must follow SaveTabSettings, or
// typed text is lost. The normal name is made anew from the kind, the serial setting and the local
// time, whereas the automatic name is the one kept in autoName_. shownTab_ is set last: from here
// on the edits belong to this tab.
void CExportData::MakeExportFileName() {
    if (tabs_->currentIndex() == 1) {
        folder_->setText(Q(autoFolder_));
        name_->setText(Q(autoName_));
    } else {
        plat::SYSTEMTIME now{};
        plat::GetLocalTime(&now);
        name_->setText(Q(exportconv::ExportFileName(spectrum_->IsChecked(),
                                                    exportconv::FileNameSerial(context_, useSerial_->isChecked()), now)));
        folder_->setText(Q(normalFolder_));
    }
    shownTab_ = tabs_->currentIndex();
}

void CExportData::StoreExportFolder(const std::u16string& folder) {
    if (system_ && system_->IsDatabaseReady()) system_->SetSettingWString(u"General", u"User1", u"ExportFilePath", folder.c_str());
}

// Goes by shownTab_ and not by the tab bar, which has already moved when currentChanged arrives.
// On a change from tab 0 to tab 1 the bar says 1 and shownTab_ still says 0, so the text goes into
// normalFolder_; MakeExportFileName then sets shownTab_ to 1.
void CExportData::SaveTabSettings() {
    if (shownTab_ == 1) {
        if (!templateSet_ && context_.system) context_.system->GetExportTemplateSet(templateSet_.Out());
        QelPtr<QelExportTemplate> current;
        if (templateSet_) templateSet_->GetCurrentTemplate(current.Out());
        if (!current) return;
        autoFolder_ = folder_->text().toStdU16String();
        autoName_ = name_->text().toStdU16String();
        current->SetAutoExportFolder(autoFolder_.c_str());
        current->SetAutoExportFileName(autoName_.c_str());
    } else {
        // The normal folder is kept in memory here and reaches the settings through RunExport. The
        // normal name is not kept, as MakeExportFileName builds a new one.
        normalFolder_ = folder_->text().toStdU16String();
    }
}

void CExportData::OnTabChanged() {
    MakeExportFileName();
    saveSettings_->setVisible(tabs_->currentIndex() == 1);
}

// A smaller level carries more rights. A context without a loginLevel function counts as allowed.
bool CExportData::MayDelete() const { return !context_.loginLevel || context_.loginLevel() <= kDeleteLevel; }

void CExportData::UpdateButtons() {
    // Comes first, because the delete switch below copies the enabled state of the export button.
    days_->UpdateButtons();
    // Deleting stored results is the administrator's: an operator neither sees nor keeps the switch.
    const bool may = MayDelete();
    if (!may && delete_->isChecked()) {
        // setChecked does not emit clicked, so the caption has to be updated by a direct call.
        delete_->setChecked(false);
        UpdateExportCaption();
    }
    delete_->setVisible(may);
    delete_->setEnabled(may && export_->isEnabled());
}

void CExportData::UpdateExportCaption() { export_->setText(Q(context_.String(delete_->isChecked() ? 200 : 314))); }

void CExportData::OnDataOrSpectrum(bool dataClicked) {
    CK73Button* clicked = dataClicked ? data_ : spectrum_;
    CK73Button* other = dataClicked ? spectrum_ : data_;
    // The other button takes the opposite of the state the clicked one now has, so exactly one of
    // the two is on. If a press turns the data button off, the spectrum button comes on.
    other->SetChecked(!clicked->IsChecked());
    exportImage_->setEnabled(data_->IsChecked());
    MakeExportFileName();
}

void CExportData::OnBrowse() {
    SetFileDialogPolicies();
    FileChoice choice;
    choice.open = false;
    choice.defaultExtension = u"csv";
    choice.fileName = name_->text().toStdU16String();
    choice.filter = u"Comma Separated Files (*.csv)|*.csv||";
    choice.folder = folder_->text().toStdU16String();
    const std::optional<std::u16string> path = ChooseFile(this, choice);
    if (!path) return;
    std::u16string folder, name;
    SplitPath(*path, folder, name);
    name_->setText(Q(name));
    folder_->setText(Q(folder));
    // The edits and the kept values change together, so they agree until the user types. The
    // template itself gets the automatic values when SaveTabSettings runs.
    if (shownTab_ == 1) {
        autoFolder_ = folder;
        autoName_ = name;
    } else {
        normalFolder_ = folder;
    }
}

void CExportData::OnExport() {
    QelPtr<QelExporter> job = exportconv::CreateExporter(false);
    if (!job) return;
    if (spectrum_->IsChecked()) {
        job->SetDataExport(false);
        job->SetExportImage(false);
    }
    // Disabled for the run, because RunExport processes events between days and a second press
    // could start another run inside the first. UpdateButtons sets the state again at the end.
    export_->setEnabled(false);
    if (delete_->isChecked()) {
        job->SetDeleteMode(true);
        job->SetExportImage(false);
        // One deletion at a time: the next press exports again unless "Удалить" is checked anew.
        if (DeleteDays(job.Get())) {
            delete_->setChecked(false);
            UpdateExportCaption();
        }
        // Runs even when DeleteDays returns false, as some days may be gone before the one that
        // failed.
        RefreshDayList();
    } else {
        // In spectrum mode the image switch is disabled but can still be checked, so the data
        // button is tested too.
        job->SetExportImage(exportImage_->isChecked() && data_->IsChecked());
        job->SetSeparator(exportconv::ReadSeparator(context_));
        RunExport(job.Get());
    }
    UpdateButtons();
}

void CExportData::ProgressHook(void* owner, QelObject* event) {
    // The hub's thread: the text is made here, the status line is set on the GUI thread.
    auto* page = static_cast<CExportData*>(owner);
    page->OnExportProgress(event, 1);
}

void CExportData::OnExportProgress(QelObject* event, int) {
    const std::u16string text = exportconv::ProgressText(context_, event);
    if (text.empty()) return;
    // The event is read before this method returns, and the lambda carries its own copy of the
    // text. It runs when the GUI thread next processes events, which RunExport does after each
    // day's run. The page may be gone by then, hence the QPointer.
    QPointer<CExportData> self(this);
    QMetaObject::invokeMethod(
        this, [self, text]() {
            if (self) self->SetStatus(text);
        },
        Qt::QueuedConnection);
}

void CExportData::RunExport(QelExporter* job) {
    const std::vector<std::u16string> selected = days_->SelectedTexts();
    if (selected.empty()) {
        SetStatus(context_.String(111));
        return;
    }
    {
        // The header only: the edits keep the normal export's folder and name (shownTab_ stays).
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(autoExport_->isChecked() ? 1 : 0);
    }
    const std::u16string folder = folder_->text().toStdU16String();
    std::u16string path = exportconv::InFolder(folder, name_->text().toStdU16String());
    // A missing folder is created with the user's consent; a refusal ends the run before anything
    // is stored or exported.
    if (!FolderExists(folder)) {
        if (context_.Ask(this, plat::Format(context_.String(531).c_str(), folder.c_str()), u"", plat::gui::MB_YESNO) !=
            plat::gui::IDYES)
            return;
        CreateFolderPath(folder);
    }
    // Stored before the overwrite question, so the folder is remembered even if the user then says
    // no.
    StoreExportFolder(folder);
    // The extension is settled before the file test, so that the question is about the path the
    // job is given.
    path = exportconv::WithCsvExtension(path);
    if (FileExists(path) && context_.Ask(this, context_.String(360), u"", plat::gui::MB_YESNO) != plat::gui::IDYES)
        return;
    job->SetFilePath(path.c_str());
    SetStatus(context_.String(394));
    QelEventHub* hub = context_.eventHub;
    // Subscribed after the last early return, so the single Unsubscribe behind the loop is enough,
    // also when a failure breaks out.
    if (hub) hub->Subscribe(kExportProgressEventId, this, &CExportData::ProgressHook, 1);
    // Counts runs, not selected entries. Three days give append false, true, true; if the first
    // entry yields no date it is skipped without being counted, and the next one still runs with
    // append false.
    int exported = 0;
    plat::HRESULT failure = plat::S_OK;
    for (const std::u16string& text : selected) {
        const std::optional<ResultDay> day = days_->DayOf(text);
        if (!day) {
            SetStatus(context_.String(394));
            continue;
        }
        job->SetStartDate(day->day);
        job->SetEndDate(day->day);
        // Every day after the first is added to the file, spectra as data: no day is lost.
        job->SetAppend(exported++ > 0);
        const plat::HRESULT hr = system_ ? system_->RunExport(job) : plat::E_FAIL;
        QCoreApplication::processEvents();
        if (hr < 0) {
            failure = hr;
            break;
        }
    }
    // The hub is flushed and the texts queued by OnExportProgress are worked off before the
    // closing status is set, since a late progress text would otherwise replace it.
    if (hub) hub->Flush(5000);
    QCoreApplication::processEvents();
    if (hub) hub->Unsubscribe(kExportProgressEventId, this);
    if (failure < 0) {
        const std::u16string text = exportconv::FailureText(failure);
        SetStatus(text);
        context_.Ask(this, text, u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    SetStatus(context_.String(393));
}

// True means that the loop reached its end without a failure. A refusal, an empty selection or the
// first failing day gives false, and OnExport then leaves the delete switch checked. The right to
// delete is tested here again, before the question is asked. Days deleted before a failure are not
// brought back.
bool CExportData::DeleteDays(QelExporter* job) {
    if (!MayDelete() || context_.Ask(this, context_.String(kDeleteQuestion), context_.String(kDeleteCaption),
                                     plat::gui::MB_YESNO | plat::gui::MB_ICONWARNING) != plat::gui::IDYES)
        return false;
    const std::vector<std::u16string> selected = days_->SelectedTexts();
    if (selected.empty()) {
        SetStatus(context_.String(111));
        return false;
    }
    SetStatus(context_.String(444));
    for (const std::u16string& text : selected) {
        const std::optional<ResultDay> day = days_->DayOf(text);
        if (!day) {
            SetStatus(context_.String(444));
            continue;
        }
        job->SetStartDate(day->day);
        job->SetEndDate(day->day);
        if (const plat::HRESULT hr = system_ ? system_->DeleteResults(job) : plat::E_FAIL; hr < 0) {
            const std::u16string message = u"Ошибка удаления данных";
            SetStatus(message);
            context_.Ask(this, message, context_.String(kDeleteCaption), plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
            return false;
        }
    }
    SetStatus(context_.String(445));
    return true;
}
