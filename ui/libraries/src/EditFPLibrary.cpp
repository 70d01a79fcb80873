// The fingerprint library manager.
#include "libraries/EditFPLibrary.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "framework/FactoryClient.h"
#include "interfaces/QuelvaDBInterface.h"
#include "interfaces/QelSpectrumData.h"
#include "libraries/FingerprintMgr.h"
#include "libraries/FingerprintMode.h"
#include "libraries/LibInputDlg.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Runs the page that lists the fingerprint libraries the system knows. Adding and renaming take a
// detour: the name entry page is opened with the wanted action noted in m_nMode, and when this
// page is entered again EnterPage carries that action out before it fills the list anew. Deleting
// and managing work directly on the current row. CreateStandardLibrary stands apart from the list:
// it turns the calibration shots into fingerprint records in the database and answers how many
// were stored.
constexpr int kAddTitle = 476, kLibraryPrompt = 475, kRenameTitle = 162, kRenamePrompt = 163, kNameExists = 523;
}

CEditFPLibrary::CEditFPLibrary(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    QVBoxLayout* side = nullptr;
    list_ = AddTitledList(*layout, kTitle, QStringLiteral("Биб-ки паспортов"), kList, side);
    const struct {
        int id;
        const char16_t* text;
        bool shown;
    } buttons[] = {{kAdd, u"Доб.", true},          {kRename, u"Переимен.", true},
                   {kDelete, u"Удалить", true},     {kManage, u"Управ. паспортами", true},
                   {kCopy, u"Копир.", false},       {kCreateStandard, u"Соз. Стнд. Библ.", false},
                   {kOk, u"ОК", false},             {kBack, u"Назад", true}};
    // The stretch goes in just before "Назад", which pushes that button to the bottom of the side
    // column. The hidden buttons are created as well, because the connections below look their ids
    // up.
    for (const auto& b : buttons) {
        if (b.id == kBack) side->addStretch(1);
        AddSideButton(*this, *side, b.id, QString::fromStdU16String(b.text))->setVisible(b.shown);
    }
    auto on = [this](int id, void (CEditFPLibrary::*handler)()) {
        connect(plat::gui::FindControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    };
    on(kAdd, &CEditFPLibrary::OnAdd);
    on(kRename, &CEditFPLibrary::OnRename);
    on(kDelete, &CEditFPLibrary::OnDelete);
    on(kManage, &CEditFPLibrary::OnManage);
    connect(plat::gui::FindControl<QAbstractButton>(this, kCreateStandard), &QAbstractButton::clicked, this,
            [this] { CreateStandardLibrary(); });
    for (int id : {kBack, kOk})
        connect(plat::gui::FindControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this,
                [this] { Show(kHubPage); });
}

// The pending action runs before the list is cleared, since its duplicate check reads the rows
// still shown. m_nMode is reset whether or not the action went through, so a cancelled or refused
// name is not tried again on the next visit.
bool CEditFPLibrary::EnterPage() {
    if (m_nMode != 0) {
        ApplyPendingAction();
        m_nMode = 0;
    }
    list_->clear();
    std::vector<std::u16string> names, flags;
    if (context_.system) context_.system->GetFingerprintLibraryList(names, flags);
    for (const std::u16string& name : names) list_->addItem(QString::fromStdU16String(name));
    if (list_->count() > 0) list_->setCurrentRow(0);
    // Row 0 is the fallback; a library added a moment ago takes the selection instead when its
    // exact name came back from the system.
    for (int row = 0; row < list_->count() && !selectAfterFill_.empty(); ++row)
        if (list_->item(row)->text().toStdU16String() == selectAfterFill_) list_->setCurrentRow(row);
    selectAfterFill_.clear();
    return true;
}

void CEditFPLibrary::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

CLibInputDlg* CEditFPLibrary::NameEntry() const {
    return m_pContainer ? dynamic_cast<CLibInputDlg*>(m_pContainer->Page(kNameEntryPage)) : nullptr;
}

// Hands the request to the name page and notes in m_nMode what to do on return. The mode is set
// before the page changes, and the old name goes along only for a rename; without a name page
// nothing is noted.
void CEditFPLibrary::OpenNameEntry(int titleString, int promptString, int mode) {
    CLibInputDlg* entry = NameEntry();
    if (!entry) return;
    PrepareNameEntry(*entry, context_.String(titleString), context_.String(promptString), {}, mode, kPageIndex);
    entry->m_previousName = mode == CLibInputDlg::kRenameLibrary ? oldName_ : std::u16string();
    m_nMode = mode == CLibInputDlg::kRenameLibrary ? kRenameLibrary : kAddLibrary;
    Show(kNameEntryPage);
}

void CEditFPLibrary::OnAdd() { OpenNameEntry(kAddTitle, kLibraryPrompt, CLibInputDlg::kNewRecord); }

void CEditFPLibrary::OnRename() {
    const int row = list_->currentRow();
    if (row < 0) return;
    // Kept in a member because ApplyPendingAction needs the old name after the user has been away
    // on the name page.
    oldName_ = list_->item(row)->text().toStdU16String();
    OpenNameEntry(kRenameTitle, kRenamePrompt, CLibInputDlg::kRenameLibrary);
}

// Acts only on a confirmed entry whose name is more than blanks. An addition is refused with a
// message when the list already holds the name; a rename passes the new name first and the old one
// second.
void CEditFPLibrary::ApplyPendingAction() {
    CLibInputDlg* entry = NameEntry();
    if (!entry || entry->m_nResult != kResultConfirmed || !context_.system) return;
    const std::u16string name = plat::Trim(entry->m_editText);
    if (name.empty()) return;
    if (m_nMode == kAddLibrary) {
        if (ListHoldsName(*list_, name)) {
            context_.Ask(this, context_.String(kNameExists), {}, plat::gui::MB_OK);
            return;
        }
        int index = -1;
        // The list is filled again right after from the system: the new row is selected there.
        if (context_.system->SetFingerprintLibrarySelected(name, false, index)) selectAfterFill_ = name;
    } else if (m_nMode == kRenameLibrary) {
        context_.system->RenameFingerprintLibrary(name, oldName_);
    }
}

void CEditFPLibrary::OnDelete() {
    const int row = list_->currentRow();
    if (row < 0 || !context_.system) return;
    // The row goes only after the system reports the deletion, so a refused one leaves the list as
    // it was.
    if (context_.system->DeleteFingerprintLibrary(list_->item(row)->text().toStdU16String()))
        RemoveRowSelectingPrevious(*list_, row);
}

void CEditFPLibrary::OnManage() {
    const int row = list_->currentRow();
    if (row < 0 || !m_pContainer) return;
    if (auto* page = dynamic_cast<CFingerprintMgr*>(m_pContainer->Page(kFingerprintPage))) {
        // The library name must be in place before the page is shown.
        page->m_libraryName = list_->item(row)->text().toStdU16String();
        Show(kFingerprintPage);
    }
}

// Answers the number of fingerprints stored, 0 when a module, the database, the shots or the
// region table is missing. A shot that fails at some step is passed over and the rest go on: of
// five shots, one of type "Pure" and one refused by the database, the answer is 3.
int CEditFPLibrary::CreateStandardLibrary() {
    QelEngine* engine = context_.Engine();
    auto* calibration = engine ? static_cast<CCalibrationModule*>(engine->GetCalibrationModule()) : nullptr;
    CCalculationModule* calc = CalculationModuleOf(context_);
    CQuelvaDBInterface* db = nullptr;
    if (!calibration || !calc || !context_.engineModule || FAILED(context_.engineModule->GetDatabase(&db)) || !db)
        return 0;
    QelPtr<CQuelvaDBInterface> database = QelPtr<CQuelvaDBInterface>::Adopt(db);
    CCalibrationShotLibrary* shots = calibration->GetCalibrationShotLibrary();
    const int count = shots ? shots->GetNumberOfCalibrationShots() : 0;
    CRegionTable regions;
    int regionTable = -1, library = -1;
    if (count == 0 || !calc->GetCurrentRegionTable(regions, 0) || regions.Regions().empty()) return 0;
    // The lookup goes by the file name alone, without its folder; regionTable starts at -1.
    database->GetRegionTableIndex(plat::ToU16(calc->GetCurrentRegionTableFile().filename()), regionTable);
    if (FAILED(database->SetFingerprintLibrarySelected(kStandardLibrary, false, library))) return 0;
    QelObject* object = nullptr;
    if (FAILED(QelCreateObjectClient(kQelSpectrumDataId, &object)) || !object) return 0;
    QelPtr<QelSpectrumData> spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(object));
    // One record for the region table's regions, reused: each addition stores its state at that
    // moment.
    CFingerprint record(static_cast<int>(regions.Regions().size()));
    // Region table and library are the same for all shots, so they are set once; beam, live time
    // and name are set inside the loop.
    record.SetRegionTableIndex(regionTable);
    record.SetGroupIndex(library);
    int stored = 0;
    for (int i = 0; i < count; ++i) {
        const CCalibrationShot* shot = shots->GetCalibrationShot(i);
        // Shots without a type and those of type "Pure", in any letter case, give no fingerprint.
        if (!shot || shot->m_type.empty() || plat::EqualsNoCase(shot->m_type, u"Pure")) continue;
        int flags = 2;
        // Both calls work on the one spectrum object reused from shot to shot, and the preparation
        // runs only when the shot's spectrum was fetched.
        if (FAILED(shots->GetCalibShotSpectrum(spectrum.Get(), 1, i)) ||
            FAILED(database->PrepareFingerprintSpectrum(spectrum.Get(), flags)))
            continue;
        const std::uint32_t* counts = spectrum->GetCounts();
        // The counts are copied into doubles, so the calculation works on its own data and not on
        // the spectrum's buffer.
        const CalcSpectrum measured{std::vector<double>(counts, counts + spectrum->GetChannelCount()),
                                    spectrum->GetEnergyOffset(), spectrum->GetEnergyGain(), spectrum->GetLiveTime()};
        if (!calc->CreateFingerprints(measured, record)) continue;
        record.SetBeamIndex(spectrum->GetBeamIndex());
        record.SetLiveTime(spectrum->GetLiveTime());
        record.SetName(shot->GetName());
        if (SUCCEEDED(database->AddFingerprintRecord(record))) ++stored;
    }
    return stored;
}
