// The factory shot library page: the shots of the factory module's shot library, their export,
// import and delete, and the service summaries.
#include "factory/FactoryShotLibraryDlg.h"
#include "calc/CalShotData.h"
#include "calc/CalibrationModule.h"
#include "common/FileOps.h"
#include "factory/ShotSummaries.h"
#include "factory/FactoryFields.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "pages/PageText.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <unistd.h>

namespace {

// The heading is a string id resolved through the page context; the alignment applies to the cells
// of the list, not to the details panel.
struct ColumnSpec {
    int heading;
    Qt::Alignment alignment;
};
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
// The position is the column number and must follow the order of the texts from RowTexts. A
// missing entry would not stop the build: the array would end in zeroed entries.
const ColumnSpec kColumnSpecs[CFactoryShotLibraryDlg::kColumns] = {
    {631, kCentre}, {632, kRight}, {613, kRight}, {614, kRight}, {361, kCentre}, {633, kRight}, {634, kRight}, {635, kRight},
    {636, kRight},  {411, kRight}, {637, kCentre}, {638, kRight}, {639, kRight}, {732, kRight}, {731, kRight}};

// Folders are composed with backslashes, which are ordinary name characters on POSIX, so paths
// pass through here before std::filesystem gets them.
std::filesystem::path Native(const std::u16string& path) { return std::filesystem::path(common::PlatformPathText(path)); }

// "%m/%d/%y %H:%M"; a record that is no valid local time shows the first day of 2000.
std::u16string DateText(const plat::SYSTEMTIME& t) {
    // QDate also refuses days the calendar lacks, such as 30 February. The year is cut to two
    // digits, so 2009 shows as 09.
    if (!QDate(t.wYear, t.wMonth, t.wDay).isValid() || t.wHour > 23 || t.wMinute > 59) return u"01/01/00 00:00";
    return plat::Format(u"%02d/%02d/%02d %02d:%02d", t.wMonth, t.wDay, t.wYear % 100, t.wHour, t.wMinute);
}

// The columns 1 to 14 of a shot (column 0 is its name).
std::vector<std::u16string> RowTexts(const CCalibrationShot& shot) {
    // Preset to the neutral scale, so both numbers are defined before the call fills them.
    double slope = 1.0, offset = 0.0;
    shot.GetRestandardizedEnergyScale(0, slope, offset);
    const CalShotSpectrum& s = shot.m_spectrum;
    const CExposureCondition& c = shot.m_condition;
    std::u16string name = shot.m_name;
    // The star marks a shot whose probe text holds one; it is added to the copy shown, while the
    // shot keeps its own name.
    if (c.m_probe.find(u'*') != std::u16string::npos) name += u"*";
    // Refill indexes this vector by column without a check, so it must hold kColumns texts. The
    // test time is cut to whole seconds: 1999 ms shows as 1.
    return {name,
            shot.m_type,
            plat::Format(u"%2.1f", double(c.m_kV)),
            plat::Format(u"%2.1f", double(c.m_uA)),
            plat::Format(u"%i", c.m_filter),
            plat::Format(u"%i", shot.m_testTimeMs / 1000),
            plat::Format(u"%.2f", s.liveSeconds),
            plat::Format(u"%.2f", s.realSeconds),
            plat::Format(u"%.7f", slope),
            plat::Format(u"%.7f", offset),
            plat::Format(u"%i", shot.m_analysisNumber),
            plat::Format(u"%f", double(s.vacuumPressure)),
            plat::Format(u"%f", double(s.realTimeMultiplier)),
            plat::Format(u"%f", double(s.probeTemperature)),
            DateText(shot.m_time)};
}

// Ties the wait cursor to a scope, so every way out restores it. Qt stacks override cursors, which
// is why each set needs exactly one restore.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Name, type, voltage (which beam), analysis number (which repeat) and date: enough to tell the
// shots of a step apart.
bool IsListed(int column) { return column == 0 || column == 1 || column == 2 || column == 10 || column == 14; }

} // namespace

CFactoryShotLibraryDlg::CFactoryShotLibraryDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    Build();
}

// Creates the widgets first and connects them last: UpdateButtons, the slot of the selection
// signal, reads the details cells and the buttons, which must exist by then. The list stays empty
// until EnterPage calls Refill.
void CFactoryShotLibraryDlg::Build() {
    auto button = [this](int id, const QString& text) {
        CK73Button* b = factory::MakeButton(this, id, text);
        b->setFont(SetupFont16());
        return b;
    };
    list_ = new QTableWidget(0, kColumns, this);
    plat::gui::SetControlId(list_, kShotList);
    list_->setFont(SetupFont16());
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // SelectedShot takes the row of the first selected item as the answer, which holds only while
    // one row at most can be selected.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QStringList headings;
    for (const ColumnSpec& spec : kColumnSpecs) headings << Q(context_.String(spec.heading));
    list_->setHorizontalHeaderLabels(headings);
    // Fifteen readable columns do not fit the page: the list shows the columns that tell shots
    // apart, and the details beside it every value of the selected shot.
    for (int column = 0; column < kColumns; ++column) list_->setColumnHidden(column, !IsListed(column));
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for the whole header, which sets the mode of all sections and would
    // undo the stretch of the name column.
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    details_ = new QTableWidget(kColumns, 2, this);
    plat::gui::SetControlId(details_, kDetailsList);
    details_->setFont(SetupFont16());
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    details_->setSelectionMode(QAbstractItemView::NoSelection);
    details_->verticalHeader()->hide();
    details_->horizontalHeader()->hide();
    details_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    details_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Rows as high as their text needs: all fifteen values stand in the panel at once, at both
    // window sizes, without scrolling.
    details_->verticalHeader()->setMinimumSectionSize(0);
    details_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Measured from the font set above; taken before setFont, the height would belong to the
    // default font.
    details_->verticalHeader()->setDefaultSectionSize(details_->fontMetrics().height() + 2);
    // The panel is the list turned on its side: row r shows column r. Both cells are created here
    // once, and UpdateButtons relies on it by writing to the value cells without a null check.
    for (int row = 0; row < kColumns; ++row) {
        details_->setItem(row, 0, new QTableWidgetItem(headings[row]));
        auto* value = new QTableWidgetItem;
        value->setTextAlignment(kRight);
        details_->setItem(row, 1, value);
    }
    summary_ = button(kSummaryButton, QStringLiteral("Сводка"));
    import_ = button(kImportButton, QStringLiteral("Import"));
    export_ = button(kExportButton, QStringLiteral("Export"));
    delete_ = button(kDeleteButton, QStringLiteral("Delete"));
    back_ = button(kBackButton, QStringLiteral("Назад"));

    auto* group = new QGroupBox(QStringLiteral("Библ. калибр.образцов"), this);
    auto* lists = new QHBoxLayout(group);
    lists->addWidget(list_, 4);
    lists->addWidget(details_, 3);
    auto* buttons = new QHBoxLayout;
    for (CK73Button* b : {summary_, import_, export_, delete_}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(back_);
    auto* page = new QVBoxLayout(this);
    page->addWidget(group, 1);
    page->addLayout(buttons);
    m_bUseSetupFonts = false;

    connect(list_, &QTableWidget::itemSelectionChanged, this, &CFactoryShotLibraryDlg::UpdateButtons);
    connect(summary_, &QAbstractButton::clicked, this, &CFactoryShotLibraryDlg::OnSummary);
    // Wrapped in a lambda because clicked passes a bool where OnImport takes a path. Called
    // without an argument, it opens the file chooser.
    connect(import_, &QAbstractButton::clicked, this, [this] { OnImport(); });
    connect(export_, &QAbstractButton::clicked, this, &CFactoryShotLibraryDlg::OnExport);
    connect(delete_, &QAbstractButton::clicked, this, &CFactoryShotLibraryDlg::OnDelete);
    connect(back_, &QAbstractButton::clicked, this, &CFactoryShotLibraryDlg::OnBack);
}

std::u16string CFactoryShotLibraryDlg::ExportFolder() const { return context_.DataPath(u"Export\\CalShots"); }

// Lies below the export folder, so copies of deleted shots stay apart from exported ones but can
// still be reached from the folder where the import chooser opens.
std::u16string CFactoryShotLibraryDlg::DeletedFolder() const { return ExportFolder() + u"\\Deleted"; }

bool CFactoryShotLibraryDlg::EnterPage() {
    Refill();
    return true;
}

// Rebuilds the list from the library. Row number and library index are the same, and export and
// delete depend on that, so the table must not be sorted or filtered on its own. Without a module
// or a library the list is simply empty.
void CFactoryShotLibraryDlg::Refill() {
    // Dropping all rows first also drops the selection, so it cannot pass on to a different shot
    // that moved into the same row.
    list_->setRowCount(0);
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    const CCalibrationShotLibrary* library = module ? module->GetCalibrationShotLibrary() : nullptr;
    const int shots = library ? library->GetNumberOfCalibrationShots() : 0;
    list_->setRowCount(shots);
    for (int row = 0; row < shots; ++row) {
        const std::vector<std::u16string> texts = RowTexts(*library->GetCalibrationShot(row));
        for (int column = 0; column < kColumns; ++column) {
            auto* item = new QTableWidgetItem(Q(texts[std::size_t(column)]));
            item->setTextAlignment(kColumnSpecs[column].alignment);
            list_->setItem(row, column, item);
        }
    }
    // Called directly, since a refill need not raise a selection signal, and the buttons and
    // details must match the new rows in any case.
    UpdateButtons();
}

// Returns the library index of the selected shot, or -1 when nothing is selected; callers have to
// test for it.
int CFactoryShotLibraryDlg::SelectedShot() const {
    const QList<QTableWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->row();
}

// Serves both the selection signal and Refill. Export and delete need a selected shot; import,
// summary and back stay enabled. With row -1 each details value is blanked, so no values of a
// former selection remain.
void CFactoryShotLibraryDlg::UpdateButtons() {
    const bool selected = SelectedShot() >= 0;
    delete_->setEnabled(selected);
    export_->setEnabled(selected);
    const int row = SelectedShot();
    for (int column = 0; column < kColumns; ++column)
        details_->item(column, 1)->setText(row >= 0 && list_->item(row, column) ? list_->item(row, column)->text() : QString());
}

// Tests the index against the library again instead of relying on the button state, because the
// library may have changed since the list was filled.
void CFactoryShotLibraryDlg::OnExport() {
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    const int index = SelectedShot();
    if (!module || index < 0 || index >= module->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots()) return;
    CreateFolderPath(ExportFolder());
    // The same object reports the outcome: its last error after a failure, its last path after a
    // success, so it must live until the message is composed.
    CalShotData data;
    if (!data.ExportToCSV(Native(ExportFolder()), *module->GetCalibrationShotLibrary()->GetCalibrationShot(index)))
        context_.Ask(this, plat::Format(context_.String(kNotExportedString).c_str(), data.LastError().c_str()), u"",
                     plat::gui::MB_OK | plat::gui::MB_ICONERROR);
    else
        context_.Ask(this, plat::Format(context_.String(kExportedString).c_str(), plat::ToU16(data.LastPath()).c_str()), u"",
                     plat::gui::MB_OK | plat::gui::MB_ICONINFORMATION);
}

// Hands the deletion to CalShotData together with the folder for the copy, then saves the library
// and refills the list. The order matters: after the removal the later shots have new indexes, and
// the old rows no longer fit them until Refill has run.
void CFactoryShotLibraryDlg::OnDelete() {
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    const int index = SelectedShot();
    if (!module) return;
    CCalibrationShotLibrary* library = module->GetCalibrationShotLibrary();
    if (index < 0 || index >= library->GetNumberOfCalibrationShots()) return;
    CreateFolderPath(DeletedFolder());
    CalShotData data;
    // Without its copy the shot would be lost for good: it stays.
    if (!data.DeleteShot(*library, library->GetCalibrationShot(index), Native(DeletedFolder()))) {
        context_.Ask(this, plat::Format(context_.String(kNotDeletedString).c_str(), data.LastError().c_str()), u"",
                     plat::gui::MB_OK | plat::gui::MB_ICONERROR);
        // Leaves before Save, so nothing is written to the stored library and the list keeps its
        // rows and selection.
        return;
    }
    library->Save();
    Refill();
}

// A given path is imported directly; an empty one asks the user first. The file is read into a
// separate shot, and the library changes only once that has succeeded.
void CFactoryShotLibraryDlg::OnImport(const std::u16string& chosen) {
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    if (!module) return;
    CreateFolderPath(ExportFolder());
    std::u16string file = chosen;
    if (file.empty()) {
        FileChoice choice;
        choice.defaultExtension = u".csv";
        choice.flags = kHideReadOnly | kOverwritePrompt;
        choice.folder = ExportFolder();
        choice.title = u"Select CalShot File";
        const std::optional<std::u16string> picked = ChooseFile(this, choice);
        // A cancelled chooser ends the import without a message.
        if (!picked || picked->empty()) return;
        file = *picked;
    }
    // Held by a unique_ptr because the library takes over ownership when the shot is added; until
    // then a refused file just frees it.
    auto shot = std::make_unique<CCalibrationShot>();
    CalShotData data;
    if (!data.ImportFromCSV(Native(file), *shot)) {
        // The library stays as it was; the user learns why the file was refused.
        context_.Ask(this, plat::Format(context_.String(kRefusedString).c_str(), file.c_str(), data.LastError().c_str()), u"",
                     plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
        return;
    }
    CCalibrationShotLibrary* library = module->GetCalibrationShotLibrary();
    // Removes a shot with the same identity first, so importing a file twice replaces the entry
    // instead of doubling it. This has to come before the move below, which leaves the pointer
    // empty while these arguments still read through it.
    library->DeleteShot(shot->m_condition, shot->m_name, shot->m_type, shot->m_text, shot->m_testTimeMs, shot->m_timeType,
                        shot->m_analysisNumber);
    library->AddCalibrationShot(std::move(shot));
    // One save covers both the removal and the addition, so the state between the two is not saved
    // from here.
    library->Save();
    Refill();
}

// Writes two independent files to the same folder: the match summary and the dump. A failure of
// the first is reported and the dump is still attempted.
void CFactoryShotLibraryDlg::OnSummary() {
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    if (!module) return;
    const CCalibrationShotLibrary& library = *module->GetCalibrationShotLibrary();
    const std::u16string folder = context_.DataPath(u"CalibrationSummary");
    bool matched = false;
    {
        // The inner scope ends before any message box opens, so the user answers it with the
        // normal cursor.
        WaitCursor wait;
        matched = WriteTextFile(folder + u"\\UberChecksummary.txt", shotsummary::MatchSummary(library), false);
    }
    if (!matched)
        context_.Ask(this, plat::Format(context_.String(kMatchSummaryFailedString).c_str(), folder.c_str()), u"",
                     plat::gui::MB_OK | plat::gui::MB_ICONERROR);
    // WriteDump sets this before it tries to allocate, so the memory message has the figure even
    // though no matrix exists.
    std::size_t need = 0;
    shotsummary::DumpResult result;
    {
        WaitCursor wait;
        result = shotsummary::WriteDump(library, shotsummary::FileWriter(folder + u"\\UberCalsummary.csv"), &need);
    }
    if (result == shotsummary::DumpResult::kWriteFailed)
        context_.Ask(this, plat::Format(context_.String(kDumpFailedString).c_str(), folder.c_str()), u"",
                     plat::gui::MB_OK | plat::gui::MB_ICONERROR);
    if (result == shotsummary::DumpResult::kNoMemory) {
        // Free physical pages times the page size. The cast comes before the product, so it is
        // computed in 64 bits: 1,000,000 pages of 4096 bytes are 4,096,000,000, too much for a
        // 32-bit long. The sum says nothing about the largest free block and can therefore exceed
        // the required size.
        const long long available = static_cast<long long>(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        context_.Ask(this,
                     plat::Format(u"Not enough memory for UberDump.\nRequired = %lld\nAvailable= %lld\nA contiguous block "
                                  u"is not available.",
                                  static_cast<long long>(need), available),
                     u"", plat::gui::MB_OK);
    }
}

// Does nothing while the page is not in a container.
void CFactoryShotLibraryDlg::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
}
