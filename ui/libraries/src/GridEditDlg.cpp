// The record editor page: the table model shown in the grid, and the grade or composition it
// turns into when a record is bound.
#include "libraries/GridEditDlg.h"
#include "pages/PageText.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "interfaces/QelSystemControl.h"
#include "pages/GridCtrl.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <climits>

namespace {

constexpr int kReadError = 144;
constexpr int kCompositionCaption = 653;
constexpr int kWriteError = 149;
constexpr int kTimesOrder = 9115;
constexpr int kTimeNotWhole = 9116;
constexpr int kThresholdNotANumber = 9117;
constexpr int kFirstMonth = 180;
constexpr int kBadMonth = 572;

bool BeamRangeGrading(const PageContext& context) {
    return context.systemControl && context.systemControl->IsBeamRangeGradingEnabled();
}

bool EmbeddedPlatform(const PageContext& context) {
    return context.systemControl && context.systemControl->IsEmbeddedPlatform();
}

// On the embedded platform a tapped field is typed on the main dialog's keyboard.
class KeyboardTap : public QObject {
public:
    // The field is the parent, so the filter is destroyed with it. The context is held by
    // reference and must outlive the field.
    KeyboardTap(QLineEdit* field, const PageContext& context) : QObject(field), field_(field), context_(context) {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !EmbeddedPlatform(context_) || !context_.mainDialog)
            return QObject::eventFilter(watched, event);
        std::u16string text = field_->text().toStdU16String();
        // The address of a local string is sent, so the call must be finished with it on return;
        // the next line reads the edited text back from the same string.
        plat::gui::SendMessage(context_.mainDialog->Window(), CGridCtrl::UM_EDIT_WITH_KEYBOARD,
                               reinterpret_cast<plat::gui::WPARAM>(&text), 0);
        field_->setText(QString::fromStdU16String(text));
        // The press is consumed, so the field does not handle the same tap a second time.
        return true;
    }

private:
    QLineEdit* field_;
    const PageContext& context_;
};

// Whole seconds, rounded down: 2500 ms shows as "2". Any negative time shows as "-1", the mark for
// no limit set. StoreBeamTimes compares against this text to keep the lost fraction.
std::u16string SecondsText(int ms) { return ms < 0 ? u"-1" : plat::Format(u"%d", ms / 1000); }

}  // namespace

CGridEditDlg::CGridEditDlg(const PageContext& context, QWidget* parent) : CGridEditDlg(context, kDialogId, parent) {}

CGridEditDlg::CGridEditDlg(const PageContext& context, int templateId, QWidget* parent)
    : CSetupBaseFormView(templateId, 0, 0, parent), context_(context) {
    Build();
}

CGridEditDlg::~CGridEditDlg() = default;

// Creates the controls once, from the constructor. The times and threshold fields exist only for
// the page's own template; with another template their pointers stay null, so the methods that use
// them test for null first.
void CGridEditDlg::Build() {
    auto button = [this](int id, const char16_t* text) {
        auto* b = new CK73Button(this);
        b->setText(Q(text));
        plat::gui::SetControlId(b, id);
        return b;
    };
    auto label = [this](int id, const QString& text, QWidget* parent) {
        auto* l = new QLabel(text, parent ? parent : this);
        plat::gui::SetControlId(l, id);
        return l;
    };
    caption_ = label(kCaption, {}, nullptr);
    recordName_ = label(kRecordName, {}, nullptr);
    grid_ = new CGridCtrl(this);
    plat::gui::SetControlId(grid_, kGrid);
    alert_ = new QPlainTextEdit(this);
    plat::gui::SetControlId(alert_, kAlertEdit);
    alert_->setFixedHeight(56);
    save_ = button(kSaveButton, u"Сохранить");
    back_ = button(kBackButton, u"Отмена");
    delete_ = button(kDeleteButton, u"Удалить");
    copy_ = button(kCopyButton, u"Копир. все");
    paste_ = button(kPasteButton, u"Вставить все");

    beamsGroup_ = new QGroupBox(QStringLiteral("Применить к лучам"), this);
    plat::gui::SetControlId(beamsGroup_, kBeamsGroup);
    beam1Check_ = new QCheckBox(QStringLiteral("Луч 1"), beamsGroup_);
    plat::gui::SetControlId(beam1Check_, kBeam1Check);
    beam2Check_ = new QCheckBox(QStringLiteral("Луч 2"), beamsGroup_);
    plat::gui::SetControlId(beam2Check_, kBeam2Check);
    auto* beams = new QHBoxLayout(beamsGroup_);
    beams->addWidget(beam1Check_);
    beams->addWidget(beam2Check_);
    smartGroup_ = new QGroupBox(QStringLiteral("Умная марка?"), this);
    plat::gui::SetControlId(smartGroup_, kSmartGroup);
    smartCheck_ = new QCheckBox(smartGroup_);
    plat::gui::SetControlId(smartCheck_, kSmartCheck);
    (new QHBoxLayout(smartGroup_))->addWidget(smartCheck_);

    auto* right = new QVBoxLayout;
    auto* flags = new QHBoxLayout;
    flags->addWidget(beamsGroup_);
    flags->addWidget(smartGroup_);
    right->addLayout(flags);
    if (TemplateId() == kDialogId) {
        timesGroup_ = new QGroupBox(QStringLiteral("Время анализа"), this);
        plat::gui::SetControlId(timesGroup_, kTimesGroup);
        auto* times = new QGridLayout(timesGroup_);
        times->setVerticalSpacing(2);
        times->addWidget(label(kTimesLabel, QStringLiteral("Время"), timesGroup_), 0, 0, 1, 4);
        for (int i = 0; i < 4; ++i) {
            minLabels_[i] = label(kMinLabels[i], QStringLiteral("Луч %1 Мин").arg(i + 1), timesGroup_);
            maxLabels_[i] = label(kMaxLabels[i], QStringLiteral("Луч %1 Макс").arg(i + 1), timesGroup_);
            minEdits_[i] = new QLineEdit(timesGroup_);
            plat::gui::SetControlId(minEdits_[i], kMinEdits[i]);
            maxEdits_[i] = new QLineEdit(timesGroup_);
            plat::gui::SetControlId(maxEdits_[i], kMaxEdits[i]);
            // No pointer is kept: the field owns its filter.
            new KeyboardTap(minEdits_[i], context_);
            new KeyboardTap(maxEdits_[i], context_);
            minEdits_[i]->setMaximumWidth(60);
            maxEdits_[i]->setMaximumWidth(60);
            times->addWidget(minLabels_[i], i + 1, 0);
            times->addWidget(minEdits_[i], i + 1, 1);
            times->addWidget(maxLabels_[i], i + 1, 2);
            times->addWidget(maxEdits_[i], i + 1, 3);
        }
        right->addWidget(timesGroup_);
        auto* threshold = new QHBoxLayout;
        thresholdLabel_ = label(kThresholdLabel, QStringLiteral("Порог совпадения"), nullptr);
        threshold_ = new QLineEdit(this);
        plat::gui::SetControlId(threshold_, kThresholdEdit);
        threshold_->setMaximumWidth(80);
        new KeyboardTap(threshold_, context_);
        threshold->addWidget(thresholdLabel_);
        threshold->addWidget(threshold_);
        right->addLayout(threshold);
    }
    right->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(grid_, 1);
    auto* side = new QHBoxLayout;
    side->addWidget(delete_);
    side->addWidget(copy_);
    side->addWidget(paste_);
    left->addLayout(side);
    left->addWidget(alert_);

    auto* top = new QHBoxLayout;
    top->addWidget(caption_);
    top->addWidget(recordName_, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(back_);
    bottom->addWidget(save_);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(middle, 1);
    page->addLayout(bottom);

    alert_->setFont(SetupFont16());
    // Attach comes before any fill, because SetGrade and Show of the alert helper reach the edit
    // through the pointer stored here.
    Attach(alert_, context_);
    caption_->setFont(SetupFont16());
    back_->setText(Q(context_.String(134)));
    save_->setText(Q(context_.String(201)));
    // Paste stays disabled until CopyAll has filled the buffer.
    paste_->setEnabled(false);

    connect(save_, &QAbstractButton::clicked, this, &CGridEditDlg::OnSave);
    connect(back_, &QAbstractButton::clicked, this, &CGridEditDlg::OnBack);
    connect(copy_, &QAbstractButton::clicked, this, &CGridEditDlg::CopyAll);
    connect(paste_, &QAbstractButton::clicked, this, &CGridEditDlg::PasteAll);
    connect(delete_, &QAbstractButton::clicked, this, &CGridEditDlg::DeleteSelectedRows);
    connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] { delete_->setEnabled(true); });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int, int) { delete_->setEnabled(true); });
    // In the standard composition pane a finished cell edit is saved at once; a grade waits for
    // the save button, or for paste or delete.
    connect(grid_, &CGridCtrl::CellEditEnded, this, [this](int, int) {
        if (standard_) SaveGradeGrid();
    });
    ShowTexts();
}

void CGridEditDlg::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    // The keyboard window is handed over when the page is shown, not while it is built, and only
    // where the embedded platform has a main dialog.
    if (EmbeddedPlatform(context_) && context_.mainDialog) grid_->SetKeyboardWindow(context_.mainDialog->Window());
}

void CGridEditDlg::ShowTexts() {
    caption_->setText(Q(m_captionText));
    if (!m_recordNameText.empty()) recordName_->setText(Q(m_recordNameText));
    else recordName_->clear();
}

// Only stores the two switches. They take effect with the next LoadGradeRecordFile or
// FillGradeGrid, so call this before them.
void CGridEditDlg::SetEditMode(bool standardComposition, bool hideSideButtons) {
    standard_ = standardComposition;
    hideSideButtons_ = hideSideButtons;
}

// The caption doubles as state: whoever sets m_captionText also decides the record file type used
// for writing and whether the alert edit is shown.
bool CGridEditDlg::IsComposition() const {
    return plat::EqualsNoCase(m_captionText, context_.String(kCompositionCaption));
}

int CGridEditDlg::GetRecordFileType() const {
    return IsComposition() ? CDataFile::kElementTableWithUnits : CDataFile::kGrade;
}

std::u16string CGridEditDlg::GetRecordExtension() const { return standard_ ? u".asy2" : u".grd"; }

// Takes ownership and destroys the record bound before. The grid is not touched; FillGradeGrid
// shows the new record's flags, and the rows come from m_table.
void CGridEditDlg::BindRecord(std::unique_ptr<CDataFile> record) { record_ = std::move(record); }

void CGridEditDlg::Warn(const std::u16string& text) {
    context_.Ask(this, text, {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
}

// Brings the controls in line with record_ and m_table. It reads the flags and the path from the
// record but not the element rows, which the caller must have put into m_table.
void CGridEditDlg::FillGradeGrid() {
    const bool hideSide = hideSideButtons_;
    delete_->setVisible(!hideSide);
    copy_->setVisible(!hideSide);
    paste_->setVisible(!hideSide);
    delete_->setEnabled(false);
    copy_->setEnabled(true);
    if (record_) {
        // Bit 0 stands for beam 1 and bit 1 for beam 2, so option bits of 3 tick both boxes.
        // Without a record the three flags keep their last values.
        beam1_ = (record_->GetOptionBits() & 1) != 0;
        beam2_ = (record_->GetOptionBits() & 2) != 0;
        smart_ = record_->GetOptionFlag() != 0;
        // The record's path is the key under which the alert text is looked up and later stored;
        // an empty key leaves the text with nowhere to go.
        SetGrade(record_->GetPath());
    } else {
        SetGrade({});
    }
    for (QWidget* w : std::initializer_list<QWidget*>{beam1Check_, beam2Check_, smartCheck_, beamsGroup_, smartGroup_})
        w->setVisible(gradeRecord_);
    beam1Check_->setChecked(beam1_);
    beam2Check_->setChecked(beam2_);
    smartCheck_->setChecked(smart_);
    Show(!IsComposition() && !plainTable_);
    if (plainTable_)
        for (QWidget* w : std::initializer_list<QWidget*>{timesGroup_, threshold_, thresholdLabel_})
            if (w) w->setVisible(false);

    // The embedded standard editor without a standard has nothing its edits could be saved to.
    m_table.Show(*grid_, editable_ && (record_ || !standard_));
    // A copy of the values as they were put on the grid. SaveGradeGrid gives it to BuilderRows
    // together with the edited table, so it must change only when the grid is filled or a write
    // has succeeded.
    shown_ = m_table.values;
    ShowTexts();
}

// Takes the grid into m_table and, when a record is bound, checks and writes it. False means a
// warning was shown and the record is still bound, so callers must stay on the page.
bool CGridEditDlg::SaveGradeGrid() {
    grid_->FocusTopLeft();
    const bool composition = IsComposition();
    m_table.Take(*grid_);
    beam1_ = beam1Check_->isChecked();
    beam2_ = beam2Check_->isChecked();
    smart_ = smartCheck_->isChecked();
    gradeRecord_ = true;
    // With no record the table itself is the result: the caller that filled m_table reads it back,
    // as the fingerprint-library selection does.
    if (!record_) {
        CommitEditedText();
        StoreText();
        return true;
    }

    const std::vector<CGradeRecordBuilder::Row> rows = m_table.BuilderRows(shown_);
    const bool withTimes = TemplateId() == kDialogId && BeamRangeGrading(context_);
    // Times and threshold are checked before the slots are built, so a refused field ends the save
    // before the element rows are converted or the file is written.
    if (withTimes && (!StoreBeamTimes() || !StoreMatchThreshold())) return false;

    CGradeRecordBuilder::Options options;
    options.composition = composition;
    // The unit column is the fourth, so a three-column grade is built without units.
    options.withUnits = m_table.Columns() >= 4;
    const auto outcome = CGradeRecordBuilder::BuildSlots(*record_, rows, options);
    if (!outcome.Ok()) {
        Warn(RecordRefusalText(context_, outcome, rows));
        return false;
    }
    // Only the two beam bits are replaced and the others are kept: with bits 6 and only beam 1
    // ticked, 6 & ~3 gives 4, and adding 1 gives 5.
    record_->SetOptionBits((record_->GetOptionBits() & ~3) | (beam1_ ? 1 : 0) | (beam2_ ? 2 : 0));
    record_->SetOptionFlag(smart_ ? 1 : 0);
    CGradeRecordBuilder::SetMajorElements(*record_, false);
    if (!CGradeRecordBuilder::Write(*record_, GetRecordFileType())) {
        // The old file stays whole; the page keeps the record and the edits for another try.
        Warn(context_.String(kWriteError) + record_->GetErrorText());
        return false;
    }
    // The written values become the new baseline, so the next save in the same visit is compared
    // with what is now in the file.
    shown_ = m_table.values;
    // The alert text follows only after the record was written, so a failed write leaves the
    // stored text as it was. The commit must come first because StoreText sends the text the
    // commit has settled.
    CommitEditedText();
    StoreText();
    return true;
}

void CGridEditDlg::OnSave() {
    if (!SaveGradeGrid()) return;
    // Set only after a successful save; the page that opened the editor reads it to tell a
    // confirmation from a cancel.
    m_nResult = kResultConfirmed;
    // Delete and paste save too, so the record stays bound until the page is left.
    if (!standard_) record_.reset();
    // The standard pane stays open after a save, and a negative return page means that no page is
    // to be shown.
    if (!standard_ && m_nReturnPage >= 0 && m_pContainer) m_pContainer->ShowPage(m_nReturnPage, true);
}

void CGridEditDlg::OnBack() {
    m_nResult = kResultCancelled;
    // Released before the refill below, because FillGradeGrid makes the standard pane read-only
    // when it finds no record.
    record_.reset();
    if (standard_) {
        // The composition pane lets the standard go: it shows none until another is chosen.
        for (auto& values : m_table.values) values.clear();
        m_recordNameText.clear();
        FillGradeGrid();
    }
    if (m_nReturnPage >= 0 && m_pContainer) m_pContainer->ShowPage(m_nReturnPage, true);
}

// Needs a bound record. Months 1 to 12 map to strings 180 to 191 and any other month to string
// 572; the day is padded to two digits, so day 5 becomes 05.
std::u16string CGridEditDlg::StampText() const {
    const plat::SYSTEMTIME t = record_->GetTimeStamp();
    const std::u16string month =
        context_.String(t.wMonth >= 1 && t.wMonth <= 12 ? kFirstMonth + t.wMonth - 1 : kBadMonth);
    return plat::Format(u"%02i-%s-%i", static_cast<int>(t.wDay), month.c_str(), static_cast<int>(t.wYear));
}

// Loads or creates a record, turns it into table rows and shows them. A grade with an empty name
// still gets a record with an empty path, while a standard with an empty name gets none and leaves
// the table empty.
void CGridEditDlg::LoadGradeRecordFile(const std::u16string& name, bool isNew) {
    plainTable_ = false;
    std::u16string fingerprintPath, dataPath;
    if (!name.empty()) {
        // The extension of the given name does not matter: it is removed, and both candidate paths
        // are built from the same base.
        const std::u16string base = RemoveExtension(name);
        fingerprintPath = base + u".fng";
        dataPath = base + GetRecordExtension();
    }
    // The file is read into a local record first, so after a read error the record bound before is
    // still in place.
    std::unique_ptr<CDataFile> record;
    if (!(dataPath.empty() && standard_)) {
        if (isNew) {
            record = std::make_unique<CDataFile>(GetRecordFileType(), 1, dataPath);
        } else {
            // The data file has priority; only when it does not exist is the fingerprint file of
            // the same base name read instead.
            if (FileExists(dataPath)) record = std::make_unique<CDataFile>(GetRecordFileType(), 1, dataPath);
            else record = std::make_unique<CDataFile>(CDataFile::kFingerprint, 1, fingerprintPath);
            record->OpenRead();
            record->Load();
            record->Close();
            if (record->HasError()) {
                Warn(context_.String(kReadError) + record->GetErrorText());
                return;
            }
        }
    }
    record_ = std::move(record);
    m_table.fixedColumns = 0;
    if (record_) {
        std::u16string folder, file;
        SplitPath(record_->GetPath(), folder, file);
        m_recordNameText = RemoveExtension(file) + u" (" + StampText() + u")";
    }
    for (auto& values : m_table.values) values.clear();
    // Minus one matches no column index, so these special columns are off until a branch below
    // sets one.
    m_table.unitColumn = m_table.yesNoColumn1 = m_table.yesNoColumn2 = -1;
    if (standard_) {
        m_table.columns = 4;
        m_table.titles = {};
        m_table.titles[0] = context_.String(724);
        m_table.titles[1] = context_.String(723);
        m_table.titles[2] = context_.String(652);
        m_table.titles[3] = context_.String(726);
        m_captionText = context_.String(kCompositionCaption);
        gradeRecord_ = false;
        m_recordNameText.clear();
        m_table.widthFractions = {0.25, 0.26, 0.21, 0.28};
        m_table.widthsByFraction = true;
        m_table.unitColumn = 3;
        // The choices belong to unitColumn, which only the four-column composition table uses.
        m_table.unitChoices = {context_.String(680), context_.String(379), context_.String(492), context_.String(725)};
    } else {
        m_table.columns = 3;
        m_table.titles = {};
        m_table.titles[0] = context_.String(146);
        m_table.titles[1] = context_.String(147);
        m_table.titles[2] = context_.String(148);
        m_captionText = context_.String(145);
        gradeRecord_ = true;
    }
    m_table.elementChoices.clear();
    // Symbols 12 to 95 make 84 choices, and "LE" is added as the 85th.
    for (int z = 12; z <= 95; ++z) m_table.elementChoices.push_back(ElementSymbol(z, true, false));
    m_table.elementChoices.push_back(u"LE");
    m_table.elementColumn = 0;
    if (record_) {
        for (int j = 0; j < record_->GetSlotCount(); ++j) {
            const float a = record_->GetFirstValue(j), b = record_->GetSecondValue(j);
            // The slot index is also the element number given to ElementSymbol. A slot with both
            // values zero counts as unused and gets no row; one nonzero value is enough to show
            // it.
            if (a == 0.0f && b == 0.0f) continue;
            m_table.values[0].push_back(ElementSymbol(j, true, false));
            m_table.values[1].push_back(CGradeRecordBuilder::FormatValue(a));
            m_table.values[2].push_back(CGradeRecordBuilder::FormatValue(b));
            if (m_table.columns == 4) m_table.values[3].push_back(record_->GetUnit(j));
        }
        // Short tables are padded up to kRowsShown to leave room for new elements. A padded row
        // has an empty first cell, which CopyAll and PasteAll take as unused. All columns must
        // grow together, since a row is one index across them.
        while (static_cast<int>(m_table.values[0].size()) < kRowsShown) {
            m_table.values[0].emplace_back();
            m_table.values[1].push_back(u"0");
            m_table.values[2].push_back(u"0");
            if (m_table.columns == 4) m_table.values[3].emplace_back();
        }
    }
    // Loading clears the return page, so a caller that wants to be returned to must set
    // m_nReturnPage after this call.
    m_nReturnPage = -1;
    newRecord_ = isNew;
    FillGradeGrid();
    // Times and threshold come after FillGradeGrid because they decide the visibility of their own
    // controls from the beam-range setting.
    ShowBeamTimes();
    ShowMatchThreshold();
}

// Writes the same neutral contents as a padded row: blank for element and unit, "No" for yes/no
// columns and "0" elsewhere. The row itself stays in the grid.
void CGridEditDlg::ClearRow(int row) {
    for (int c = 0; c < grid_->columnCount(); ++c) {
        QString text = QStringLiteral("0");
        if (c == m_table.elementColumn || c == m_table.unitColumn) text.clear();
        else if (m_table.IsYesNo(c)) text = QStringLiteral("No");
        grid_->SetCellText(row, c, text);
    }
}

// Replaces the buffer with the named rows. When an element occurs twice, ignoring case, the first
// row wins, and PasteAll relies on the buffer having no duplicates.
void CGridEditDlg::CopyAll() {
    for (auto& column : copyBuffer_) column.clear();
    const int columns = grid_->columnCount();
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const std::u16string first = U(grid_->CellText(r, 0));
        if (first.empty()) continue;
        bool copied = false;
        for (const auto& e : copyBuffer_[0]) copied = copied || plat::EqualsNoCase(e, first);
        if (copied) continue;
        for (int c = 0; c < columns; ++c) copyBuffer_[static_cast<std::size_t>(c)].push_back(U(grid_->CellText(r, c)));
    }
    // Enabled even when no row was copied; pasting then only closes the gaps between the filled
    // rows and saves.
    paste_->setEnabled(true);
}

void CGridEditDlg::PasteAll() {
    grid_->FocusTopLeft();
    const int columns = grid_->columnCount();
    const int rows = grid_->rowCount();
    // Rows with an element move to the front, the rest are emptied.
    std::vector<std::vector<QString>> filled;
    for (int r = 0; r < rows; ++r) {
        if (grid_->CellText(r, 0).isEmpty()) continue;
        std::vector<QString> row;
        for (int c = 0; c < columns; ++c) row.push_back(grid_->CellText(r, c));
        filled.push_back(std::move(row));
    }
    // Only the rows that were on the grid are checked for duplicates below, since the buffer holds
    // each element once. An element already present keeps its own values.
    const std::size_t already = filled.size();
    // The grid does not grow: with 20 rows of which 18 are filled, at most two copied rows are
    // added and the rest are dropped.
    for (std::size_t b = 0; b < copyBuffer_[0].size() && filled.size() < static_cast<std::size_t>(rows); ++b) {
        const QString first = Q(copyBuffer_[0][b]);
        if (first.isEmpty()) continue;
        bool present = false;
        for (std::size_t i = 0; i < already; ++i) present = present || filled[i][0].compare(first, Qt::CaseInsensitive) == 0;
        if (present) continue;
        std::vector<QString> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(b < copyBuffer_[static_cast<std::size_t>(c)].size() ? Q(copyBuffer_[static_cast<std::size_t>(c)][b]) : QString());
        filled.push_back(std::move(row));
    }
    // The collected rows are written only now, after everything was read, because moving them up
    // in place would overwrite cells still to be read.
    for (int r = 0; r < rows; ++r) {
        if (r < static_cast<int>(filled.size()))
            for (int c = 0; c < columns; ++c) grid_->SetCellText(r, c, filled[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
        else ClearRow(r);
    }
    grid_->viewport()->update();
    SaveGradeGrid();
}

// A row counts as selected when its first cell is. It is emptied in place rather than removed, so
// the row indexes stay valid during the loop.
void CGridEditDlg::DeleteSelectedRows() {
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (QTableWidgetItem* first = grid_->item(r, 0); first && first->isSelected()) ClearRow(r);
    grid_->viewport()->update();
    SaveGradeGrid();
}

// Fills four parallel lists, one entry for each beam: the record's own times, and the working
// times that are displayed. Index 0 is beam 1.
void CGridEditDlg::LoadBeamTimes() {
    recordMinMs_.clear();
    recordMaxMs_.clear();
    workMinMs_.clear();
    workMaxMs_.clear();
    // Beam 1 decides for the whole record: unless both its limits are set, the record's times are
    // ignored for all beams.
    const bool useRecord = record_ && record_->GetMinTestTime(1) != -1 && record_->GetMaxTestTime(1) != -1;
    QelPtr<QelMode> mode = context_.CurrentMode();
    // Without a usable mode the lists stay empty, and ShowBeamTimes then hides every beam row.
    if (!mode || mode->GetModeId() == 0) return;
    for (int b = 1; b <= CDataFile::kBeams; ++b) {
        int minMs = -1, maxMs = -1, timeType = 0;
        // The first beam the mode gives no times for ends the list, so the lists have no gaps and
        // an index always matches its beam.
        if (FAILED(mode->GetBeamTimes(b, &minMs, &maxMs, &timeType))) break;
        const int ownMin = useRecord ? record_->GetMinTestTime(b) : -1;
        const int ownMax = useRecord ? record_->GetMaxTestTime(b) : -1;
        recordMinMs_.push_back(ownMin);
        recordMaxMs_.push_back(ownMax);
        // The record's times replace the mode's only as a pair. With a minimum of 5000 and no
        // maximum in the record and 2000 to 30000 in the mode, the page shows 2 and 30 seconds,
        // while recordMinMs_ still holds 5000.
        const bool own = ownMin != -1 && ownMax != -1;
        workMinMs_.push_back(own ? ownMin : minMs);
        workMaxMs_.push_back(own ? ownMax : maxMs);
    }
}

void CGridEditDlg::ShowBeamTimes() {
    if (!timesGroup_) return;
    const bool grading = BeamRangeGrading(context_);
    if (grading) LoadBeamTimes();
    else workMinMs_.clear(), workMaxMs_.clear(), recordMinMs_.clear(), recordMaxMs_.clear();
    timesGroup_->setVisible(grading);
    for (std::size_t i = 0; i < 4; ++i) {
        const bool shown = grading && i < workMinMs_.size();
        // The displayed text is remembered so that StoreBeamTimes can tell a field the user
        // changed from one left alone.
        shownMin_[i] = shown ? SecondsText(workMinMs_[i]) : u"-1";
        shownMax_[i] = shown ? SecondsText(workMaxMs_[i]) : u"-1";
        minEdits_[i]->setText(Q(shownMin_[i]));
        maxEdits_[i]->setText(Q(shownMax_[i]));
        for (QWidget* w : std::initializer_list<QWidget*>{minEdits_[i], maxEdits_[i], minLabels_[i], maxLabels_[i]})
            w->setVisible(shown);
    }
}

// Needs a bound record when there are times to store; SaveGradeGrid calls it only then. It works
// in two passes: the first checks every field, and the second writes to the record.
bool CGridEditDlg::StoreBeamTimes() {
    if (!timesGroup_) return true;
    std::vector<std::pair<int, int>> times;
    for (std::size_t i = 0; i < workMinMs_.size() && i < 4; ++i) {
        int ms[2] = {-1, -1};
        long long shownSeconds[2] = {-1, -1};
        const QLineEdit* edits[2] = {minEdits_[i], maxEdits_[i]};
        const std::u16string* shown[2] = {&shownMin_[i], &shownMax_[i]};
        const int own[2] = {recordMinMs_[i], recordMaxMs_[i]};
        for (int k = 0; k < 2; ++k) {
            const std::u16string text = plat::Trim(U(edits[k]->text()));
            long long seconds = 0;
            // Whole seconds from -1 upwards are accepted. The upper limit is INT_MAX / 1000, that
            // is 2147483, so the later multiplication by 1000 still fits an int.
            if (!plat::ParseInt(text, seconds) || seconds < -1 || seconds > INT_MAX / 1000) {
                Warn(plat::Format(context_.String(kTimeNotWhole).c_str(), static_cast<int>(i + 1)));
                return false;
            }
            shownSeconds[k] = seconds;
            // If the record holds 2500 ms, the field shows "2": left alone it stores 2500 again,
            // while typing "3" stores 3000. A default taken from the mode is likewise not copied
            // into the record.
            if (text == *shown[k]) ms[k] = own[k];  // left alone: the record's own value, -1 when it had none
            else ms[k] = seconds < 0 ? -1 : static_cast<int>(seconds * 1000);
        }
        // The order is checked on the displayed seconds, mode defaults included: a typed minimum
        // of 40 beside a default maximum of 30 is refused. A limit of -1 takes no part, and equal
        // limits pass.
        if (shownSeconds[0] >= 0 && shownSeconds[1] >= 0 && shownSeconds[0] > shownSeconds[1]) {
            Warn(plat::Format(context_.String(kTimesOrder).c_str(), static_cast<int>(i + 1)));
            return false;
        }
        times.emplace_back(ms[0], ms[1]);
    }
    // Reached only when all beams were accepted, so a refusal at beam 3 leaves the times of beams
    // 1 and 2 in the record unchanged.
    for (std::size_t i = 0; i < times.size(); ++i)
        record_->SetTestTimes(static_cast<int>(i + 1), times[i].first, times[i].second);
    return true;
}

void CGridEditDlg::ShowMatchThreshold() {
    if (!threshold_) return;
    const bool grading = BeamRangeGrading(context_);
    threshold_->setVisible(grading);
    thresholdLabel_->setVisible(grading);
    // Without a record the field and the remembered text are left as they are, and
    // StoreMatchThreshold then stores nothing.
    if (grading && record_) {
        shownThreshold_ = plat::Format(u"%.1f", static_cast<double>(record_->GetGradeReal()));
        threshold_->setText(Q(shownThreshold_));
    }
}

bool CGridEditDlg::StoreMatchThreshold() {
    if (!threshold_ || !record_) return true;
    const std::u16string text = plat::Trim(U(threshold_->text()));
    // The field shows one decimal, so a stored 1.26 appears as "1.3". Leaving the record alone
    // when the text is unchanged keeps such a value from being replaced by its rounded form.
    if (text == shownThreshold_) return true;
    float value = 0.0f;
    // An empty field is refused like any other text that is not a number, so a threshold cannot be
    // removed by clearing it.
    if (text.empty() || !CGradeRecordBuilder::ReadValue(text, value)) {
        Warn(context_.String(kThresholdNotANumber));
        return false;
    }
    record_->SetGradeReal(value);
    return true;
}
