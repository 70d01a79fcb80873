// Calibration standard selection page.
#include "calibration/CalStdSelectionDlg.h"
#include "pages/PageText.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShot.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/ExposureCondition.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/SystemAccess.h"
#include "libraries/GridEditDlg.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <optional>

namespace {


// These texts are also read back: OnOK compares the time type cell with the total time string to
// recover the type, so the two strings must differ.
constexpr int kTotalTimeString = 634;
constexpr int kRealTimeString = 635;
// The row's shot time in ms, kept beside the seconds the "Time" column shows.
constexpr int kShotMsRole = Qt::UserRole + 1;
// Narrow enough to leave the composition preview the room its column captions need.
constexpr int kColumnWidths[] = {80, 110, 44, 100};

// The acquisition time of the shot's spectrum; none when it has no spectrum.
std::optional<plat::SYSTEMTIME> AcquisitionTime(const CCalibrationShot& shot) {
    // The bare pointer is adopted right after creation, so each later return releases the object.
    QelObject* created = nullptr;
    if (CreateObjectById(kQelSpectrumDataId, &created) < 0 || !created) return std::nullopt;
    auto spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(static_cast<QelEvent*>(created)));
    if (FAILED(shot.CreateSpectrum(1, spectrum.Get()))) return std::nullopt;
    return spectrum->GetAcquisitionTime();
}

// Cuts at the last dot only, so dots inside a standard's name survive: "Pb 1.0.asy2" gives "Pb
// 1.0".
std::u16string RemoveExtension(const std::u16string& name) {
    const std::size_t dot = name.find_last_of(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

} // namespace

// Builds the fixed controls only. The record preview is made on the first RefreshPage, and until
// then corner_ holds its place.
CCalStdSelectionDlg::CCalStdSelectionDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    const QFont font = PageFont(16);
    title_ = new QLabel(QStringLiteral("Выбор калибровоч. Станд-та"), this);
    title_->setFont(PageFont(18, QFont::Bold));
    libraryLabel_ = new QLabel(QStringLiteral("Стандарт. биб-ка:"), this);
    libraries_ = new QComboBox(this);
    plat::gui::SetControlId(libraries_, kLibraries);
    standards_ = new QTableWidget(0, 4, this);
    plat::gui::SetControlId(standards_, kStandards);
    standards_->setHorizontalHeaderLabels({QStringLiteral("Standards"), QStringLiteral("Acq Time"), QStringLiteral("Time"),
                                           QStringLiteral("Time Type")});
    // Wide enough for the dates and the time-type texts in the page font.
    for (int c = 0; c < 4; ++c) standards_->setColumnWidth(c, kColumnWidths[c]);
    standards_->verticalHeader()->hide();
    standards_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click toggles a row and leaves the others selected, which is why OnClickStandard has to
    // count the selected rows.
    standards_->setSelectionMode(QAbstractItemView::MultiSelection);
    standards_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    standards_->setWordWrap(true);
    corner_ = new QLabel(QStringLiteral("--"), this);
    plat::gui::SetControlId(corner_, kPreviewCorner);
    ok_ = new CK73Button(this);
    plat::gui::SetControlId(ok_, kOkButton);
    ok_->setText(QStringLiteral("ОК"));
    cancel_ = new CK73Button(this);
    plat::gui::SetControlId(cancel_, kCancelButton);
    cancel_->setText(QStringLiteral("Отмена"));
    for (QWidget* w : std::initializer_list<QWidget*>{libraryLabel_, libraries_, standards_, corner_, ok_, cancel_})
        w->setFont(font);
    standards_->horizontalHeader()->setFont(PageFont(14));
    standards_->setFont(PageFont(14));

    // This signal comes from the user's choice and not from setCurrentIndex. RefreshPage can
    // therefore fill the combo without listing standards on the way, and calls FillStandardsList
    // itself at the end.
    connect(libraries_, &QComboBox::activated, this, [this](int) { FillStandardsList(); });
    connect(standards_, &QTableWidget::cellClicked, this, [this](int, int) { OnClickStandard(); });
    connect(ok_, &QAbstractButton::clicked, this, [this]() { OnOK(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this]() { OnCancel(); });
    Layout();
}

CCalStdSelectionDlg::~CCalStdSelectionDlg() = default;

void CCalStdSelectionDlg::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshPage();
}

void CCalStdSelectionDlg::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    Layout();
}

// Works with at least 600 by 360, so in a smaller window controls run past the edge. The list is
// 80 + 110 + 44 + 100 + 4 = 338 wide. The preview starts at corner_, at 338 + 14 = 352, and ends
// 10 short of the right edge: in a page 800 wide it gets 438. corner_ must be placed before the
// preview, which takes its position from it.
void CCalStdSelectionDlg::Layout() {
    const int w = std::max(width(), 600);
    const int h = std::max(height(), 360);
    const int listWidth = kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + kColumnWidths[3] + 4;
    title_->setGeometry(10, 6, w - 20, 30);
    libraryLabel_->setGeometry(10, 44, 160, 30);
    libraries_->setGeometry(170, 44, listWidth - 160, 32);
    standards_->setGeometry(10, 84, listWidth, h - 84 - 56);
    corner_->setGeometry(listWidth + 14, 44, 20, 20);
    ok_->setGeometry(w - 250, h - 48, 115, 40);
    cancel_->setGeometry(w - 125, h - 48, 115, 40);
    if (editor_) editor_->setGeometry(corner_->x(), corner_->y(), w - corner_->x() - 10, h - corner_->y() - 56);
    FitColumns();
}

// Called once, on the first refresh. Layout has to run after editor_ is set, since that is where
// the preview gets its geometry.
void CCalStdSelectionDlg::CreateRecordEditor() {
    editor_ = new CGridEditDlg(context_, CGridEditDlg::kStandardChildId, this);
    editor_->hide();
    plat::gui::SetControlId(editor_, kRecordEditor);
    editor_->SetEditMode(true, true);
    editor_->SetGridEditable(false);
    // A preview: nothing to save and nowhere to go back to.
    for (int id : {CGridEditDlg::kSaveButton, CGridEditDlg::kBackButton})
        if (QWidget* button = plat::gui::FindControl<QWidget>(editor_, id)) button->hide();
    corner_->hide();
    Layout();
    editor_->raise();
    editor_->show();
    editor_->LoadGradeRecordFile(u"", false);
}

// Reads the library folders afresh on each visit, so the library chosen last time is not kept: the
// first in sorted order is selected again.
void CCalStdSelectionDlg::RefreshPage() {
    if (!editor_) CreateRecordEditor();
    // Each visit starts with no standard previewed: none is selected yet.
    else editor_->LoadGradeRecordFile(u"", false);
    standards_->setRowCount(0);
    libraries_->clear();
    m_libraryNames.clear();
    const std::u16string root = context_.settingsFolder + u"\\CalStdlib\\";
    for (const std::u16string& name : ListSubfolders(root)) {
        // Skips the "." and ".." entries along with folders whose name starts with a dot.
        if (name.empty() || name[0] == u'.') continue;
        // This list keeps the order of the folder listing while the combo is sorted below, so an
        // index into one does not fit the other.
        m_libraryNames.push_back(name);
        libraries_->addItem(Q(name));
    }
    // The combo is sorted, as the library list is shown to the user.
    libraries_->model()->sort(0);
    // Set after the sort, because the entry that became current during filling may have moved away
    // from the top.
    if (libraries_->count() > 0) libraries_->setCurrentIndex(0);
    FillStandardsList();
}

// Makes one row per standard and shot. A standard new to the model gets a row for each shot found,
// or a single row without shot data when there is none. A standard the model already has gets rows
// only for shots with another time or time type, and drops out of the list when there are none.
void CCalStdSelectionDlg::FillStandardsList() {
    m_strCurrentLibrary = U(libraries_->currentText());
    const std::u16string root = context_.settingsFolder + u"\\CalStdlib\\";
    m_strLibraryFolder = m_strCurrentLibrary.empty() ? root : root + m_strCurrentLibrary + u"\\";
    standards_->setRowCount(0);

    // The shots taken under the empirical mode's exposure; any shot when the mode has no beam on.
    const CExposureCondition condition = CExposureCondition::OfMode(context_.modeManager, context_.system, kEmpiricalMode);
    CCalibrationShotLibrary* shots = m_pCalibrationModule ? m_pCalibrationModule->GetCalibrationShotLibrary() : nullptr;

    for (const std::u16string& file : ListFiles(m_strLibraryFolder + u"*.asy2")) {
        const std::u16string standard = RemoveExtension(file);
        // The present names come from the model's steps in the form library\standard, so the
        // file's name is brought into that form before comparing.
        const std::u16string fullName = m_strCurrentLibrary + u"\\" + standard;
        std::vector<const CCalibrationShot*> found;
        if (shots) found = shots->FindShots(condition, fullName, u"", u"");
        const auto present = std::find_if(m_presentNames.begin(), m_presentNames.end(),
                                          [&](const std::u16string& n) { return plat::EqualsNoCase(n, fullName); });
        if (present != m_presentNames.end()) {
            // Offered again only with shots the model does not have yet.
            for (const CCalibrationShot* shot : found) {
                // The three present lists are parallel, and a name may occur in them more than
                // once with different times. If the model has the standard at 60000 ms with type
                // 1, a shot of 60000 ms with type 1 is left out, while one of 30000 ms is offered.
                bool had = false;
                for (std::size_t i = 0; i < m_presentNames.size(); ++i)
                    if (plat::EqualsNoCase(m_presentNames[i], fullName) && i < m_presentTimes.size() &&
                        i < m_presentTypes.size() && shot->GetTestTimeMs() == m_presentTimes[i] &&
                        shot->GetTimeType() == m_presentTypes[i])
                        had = true;
                if (!had) AddStandardRow(standard, shot);
            }
        } else if (found.empty()) {
            AddStandardRow(standard, nullptr);
        } else {
            for (const CCalibrationShot* shot : found) AddStandardRow(standard, shot);
        }
    }
    FitColumns();
}

// The three shot columns take the width of their contents and the name column gets the rest, but
// at least 80. With a list 338 wide, a frame of 1, 200 for the other columns and a scroll bar of
// 16, the name gets 338 - 2 - 200 - 16 = 120. Row heights come last because they depend on how the
// names wrap in that width.
void CCalStdSelectionDlg::FitColumns() {
    // Names that share their start ("Paint Pb 1.0 on wood", "Paint Pb 1.5 on steel") stay apart:
    // shown whole, on two lines where the list is too narrow, never cut.
    int others = 0;
    for (int c : {kAcqTimeColumn, kTimeColumn, kTimeTypeColumn}) {
        standards_->resizeColumnToContents(c);
        others += standards_->columnWidth(c);
    }
    int room = standards_->width() - 2 * standards_->frameWidth() - others;
    // Space for the scroll bar is kept as soon as there are rows, shown or not: whether it is
    // needed is settled only by the row heights set below.
    if (standards_->verticalScrollBar()->isVisible() || standards_->rowCount() > 0)
        room -= standards_->verticalScrollBar()->sizeHint().width();
    standards_->setColumnWidth(kStandardColumn, std::max(kColumnWidths[kStandardColumn], room));
    standards_->resizeRowsToContents();
}

// A null shot gives empty shot cells and 0 ms. OnOK reads such a row back as not acquired and with
// type 1, since an empty text differs from the total time string.
void CCalStdSelectionDlg::AddStandardRow(const std::u16string& standard, const CCalibrationShot* shot) {
    const int row = standards_->rowCount();
    standards_->insertRow(row);
    standards_->setItem(row, kStandardColumn, new QTableWidgetItem(Q(standard)));
    std::u16string acquired, seconds, type;
    int ms = 0;
    if (shot) {
        ms = shot->GetTestTimeMs();
        if (const std::optional<plat::SYSTEMTIME> t = AcquisitionTime(*shot))
            acquired = plat::Format(u"%d/%d/%d,%d:%d", t->wMonth, t->wDay, t->wYear, t->wHour, t->wMinute);
        // Whole seconds are for display only: 1500 ms shows as 1. The exact value travels as the
        // cell's data, and OnOK returns that one.
        seconds = plat::Format(u"%d", ms / 1000);
        type = context_.String(shot->GetTimeType() != 0 ? kRealTimeString : kTotalTimeString);
    }
    standards_->setItem(row, kAcqTimeColumn, new QTableWidgetItem(Q(acquired)));
    auto* time = new QTableWidgetItem(Q(seconds));
    time->setData(kShotMsRole, ms);
    standards_->setItem(row, kTimeColumn, time);
    standards_->setItem(row, kTimeTypeColumn, new QTableWidgetItem(Q(type)));
}

// When the click leaves no row or several rows selected, the preview keeps the record loaded last.
void CCalStdSelectionDlg::OnClickStandard() {
    const QModelIndexList rows = standards_->selectionModel()->selectedRows();
    if (rows.size() != 1 || !editor_) return;
    const std::u16string standard = U(standards_->item(rows.front().row(), kStandardColumn)->text());
    editor_->LoadGradeRecordFile(m_strLibraryFolder + standard + u".asy2", false);
}

// Fills four parallel lists, one entry per selected row in table order. m_nResult must be set
// before ShowPage, because the calibration page checks it in its RefreshPage as soon as it is
// shown.
void CCalStdSelectionDlg::OnOK() {
    m_chosenNames.clear();
    m_chosenAcquired.clear();
    m_chosenTimes.clear();
    m_chosenTypes.clear();
    const std::u16string total = context_.String(kTotalTimeString);
    for (int row = 0; row < standards_->rowCount(); ++row) {
        if (!standards_->selectionModel()->isRowSelected(row, QModelIndex())) continue;
        const std::u16string acquired = U(standards_->item(row, kAcqTimeColumn)->text());
        m_chosenNames.push_back(U(standards_->item(row, kStandardColumn)->text()));
        // A row counts as acquired when it has a date. A shot whose spectrum could not be read has
        // none, so it counts as not acquired although its time is passed on.
        m_chosenAcquired.push_back(!acquired.empty() && acquired != u"No");
        m_chosenTimes.push_back(standards_->item(row, kTimeColumn)->data(kShotMsRole).toInt());
        m_chosenTypes.push_back(plat::EqualsNoCase(U(standards_->item(row, kTimeTypeColumn)->text()), total) ? 0 : 1);
    }
    m_nResult = kResultConfirmed;
    if (m_pContainer) m_pContainer->ShowPage(kCalibrationPage, true);
}

// The chosen lists are left as they were; the cancelled result is what keeps the calibration page
// from using them.
void CCalStdSelectionDlg::OnCancel() {
    m_nResult = kResultCancelled;
    if (m_pContainer) m_pContainer->ShowPage(kCalibrationPage, true);
}
