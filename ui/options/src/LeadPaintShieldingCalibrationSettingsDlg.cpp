// The lead-paint shielding page.
#include "options/LeadPaintShieldingCalibrationSettingsDlg.h"
#include "pages/StringIds.h"
#include "calc/CalculationModule.h"
#include "pages/EditField.h"
#include "pages/GridCtrl.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/PageText.h"
#include "pages/VariantConversions.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {
// Edits the lead-paint shielding table, three columns of floats, and the interpolated value beside
// it. Entering the page fills the grid from the routine and keeps the unrounded numbers in
// storedCells_. On save the bindings check the used rows, then build three new lists from typed
// cells and stored numbers and hand them to the routine; after that the module saves its file.
// Unlike a page working on a copy, the bindings here read and write the module's routine directly.
const char16_t* const kColumns[] = {u"La", u"Lb", u"Lg"};
const char16_t* const kInterpolatedLabel = u"Интерполир. Знач.";
} // namespace

CLeadPaintShieldingCalibrationSettingsDlg::CLeadPaintShieldingCalibrationSettingsDlg(const PageContext& context,
                                                                                     QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromStdU16String(kInterpolatedLabel));
    label->setFont(SetupFont16());
    row->addWidget(label);
    QLineEdit* edit = CreateEditField(nullptr, kInterpolatedLabel);
    plat::gui::SetControlId(edit, kInterpolated);
    edit->setFont(SetupFont16());
    row->addWidget(edit);
    row->addStretch(1);
    Body()->addLayout(row);

    grid_ = new CGridCtrl(this);
    plat::gui::SetControlId(grid_, kGrid);
    grid_->SetEditable(true);
    grid_->setDragEnabled(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setStyleSheet(QStringLiteral("QTableWidget { background: white; }"));
    grid_->verticalHeader()->setMinimumSectionSize(kCellHeight);
    grid_->verticalHeader()->setDefaultSectionSize(kCellHeight);
    grid_->setMinimumHeight(kCellHeight * 8);
    grid_->SetColumnWidthsByFraction({1.0 / 3, 1.0 / 3, 1.0 / 3});
    Body()->addWidget(grid_, 1);

    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this,
            [this] { Show(kCalibrationPage); });
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));
    // Comes last because the bindings refer to controls by id and use grid_, which must exist by
    // then.
    BindFields();
}

void CLeadPaintShieldingCalibrationSettingsDlg::OnInitialUpdate() {
    // Both showEvent and EnterPage call this, in whichever order they come; the flag lets the
    // setup run once.
    if (initialised_) return;
    initialised_ = true;
    // On the analyser a cell is typed on the main dialog's keyboard.
    QelSystemControl* control = Context().systemControl;
    if (control && control->IsEmbeddedPlatform() && Context().mainDialog)
        grid_->SetKeyboardWindow(Context().mainDialog->Window());
}

void CLeadPaintShieldingCalibrationSettingsDlg::showEvent(QShowEvent* event) {
    OnInitialUpdate();
    COptionPage::showEvent(event);
}

void CLeadPaintShieldingCalibrationSettingsDlg::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

// Looked up on every use and not kept, so no pointer to a routine is held between calls. Null when
// there is no calculation module or it has no routine.
CCalcRCLeadPaint* CLeadPaintShieldingCalibrationSettingsDlg::Routine() const {
    CCalculationModule* calc = CalculationModule();
    return calc ? calc->GetLeadPaintRoutine() : nullptr;
}

void CLeadPaintShieldingCalibrationSettingsDlg::BindFields() {
    // Both lambdas report false without a routine, so there is neither a value to show nor a place
    // to write one.
    Bind(Binding::Int(kInterpolated, SettingRef::FieldOf(
                                         [this](plat::Variant& out) {
                                             const CCalcRCLeadPaint* routine = Routine();
                                             if (!routine) return false;
                                             out = IntVariant(routine->m_InterpolatedValue);
                                             return true;
                                         },
                                         [this](const plat::Variant& value) {
                                             CCalcRCLeadPaint* routine = Routine();
                                             return routine && SUCCEEDED(FromVariant(value, routine->m_InterpolatedValue));
                                         }))
             .Named(kInterpolatedLabel)
             .Refusal(strid::NotAnInteger));
    // The table: a cell left as shown keeps all its digits; the rows end at the first one
    // without La.
    CustomBinding table;
    table.fill = [this](QWidget&) { FillGrid(); };
    // The cells are listed row by row, three to a row. Typed relies on this order when it looks up
    // a cell's changed flag.
    table.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        for (int r = 0; r < grid_->rowCount(); ++r)
            for (int c = 0; c < 3; ++c) texts.push_back(grid_->CellText(r, c));
        return texts;
    };
    table.check = [this](const QWidget&, const std::vector<bool>& changed) -> std::u16string {
        // Rows after the first blank La are not checked, as they are not written either.
        for (int r = 0; r < UsedRows(); ++r)
            for (int c = 0; c < 3; ++c)
                if (Typed(r, c, changed) && !ReadNumber(grid_->CellText(r, c))) {
                    // The cell at fault becomes the current one, so the user sees where the
                    // message points. Its row is counted from 1: r = 0 is reported as row 1.
                    grid_->setCurrentCell(r, c);
                    return plat::Format(Context().String(strid::CellNotANumber).c_str(), r + 1, kColumns[c]);
                }
        return {};
    };
    // Runs on the same rows as the check, so a typed cell has already been found readable. Every
    // used row adds one number to each list, which keeps the three lists equally long.
    table.write = [this](const QWidget&, const std::vector<bool>& changed) {
        CCalcRCLeadPaint* routine = Routine();
        if (!routine) return false;
        std::vector<float> lists[3];
        for (int r = 0; r < UsedRows(); ++r)
            for (int c = 0; c < 3; ++c) {
                // An untouched cell takes its stored number and not its text: 0.12346 is shown as
                // 0.1235 but written back as 0.12346.
                lists[c].push_back(Typed(r, c, changed)
                                       ? static_cast<float>(ReadNumber(grid_->CellText(r, c)).value_or(0.0))
                                       : storedCells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            }
        // The new lists replace the whole table, so blanking La in one row drops that row and all
        // rows below it.
        routine->SetShielding(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]));
        return true;
    };
    Bind(Binding::Custom(kGrid, std::move(table)));
}

// Tells whether a cell's text counts, as opposed to its stored number. The flags are indexed row *
// 3 + column, so row 2, column 1 is entry 7. Rows beyond storedCells_ have no stored number and
// must be read from the text, which also keeps write within the bounds of that vector.
bool CLeadPaintShieldingCalibrationSettingsDlg::Typed(int row, int column, const std::vector<bool>& changed) const {
    // An empty cell of a used row shows no stored value: it is read, and refused.
    return changed[static_cast<std::size_t>(row * 3 + column)] || grid_->CellText(row, column).trimmed().isEmpty() ||
           static_cast<std::size_t>(row) >= storedCells_.size();
}

// Counts the rows from the top down to the first with a blank La. If La is filled in rows 0, 1 and
// 3, the result is 2, and row 3 is ignored.
int CLeadPaintShieldingCalibrationSettingsDlg::UsedRows() const {
    int rows = 0;
    while (rows < grid_->rowCount() && !grid_->CellText(rows, 0).trimmed().isEmpty()) ++rows;
    return rows;
}

// Keeps storedCells_ in step with the grid, one entry of three numbers per row, so that write can
// look a cell up by its row and column.
void CLeadPaintShieldingCalibrationSettingsDlg::FillGrid() {
    storedCells_.clear();
    const CCalcRCLeadPaint* routine = Routine();
    if (!routine) {
        grid_->SetGridSize(3, 0);
        return;
    }
    const int points = routine->ShieldingPointCount();
    // The spare rows below the last point are where new points are typed.
    grid_->SetGridSize(3, points + kEmptyRows);
    grid_->SetColumnWidthsByFraction({1.0 / 3, 1.0 / 3, 1.0 / 3});
    for (int c = 0; c < 3; ++c) grid_->SetColumnTitle(c, Q(kColumns[c]));
    for (int r = 0; r < points + kEmptyRows; ++r) {
        std::vector<float> values;
        for (int c = 0; c < 3; ++c) {
            const std::vector<float>& list = c == 0 ? routine->La() : c == 1 ? routine->Lb() : routine->Lg();
            // A spare row stores 0 but shows an empty text. The 0 is never written: once the row
            // has an La, its other cells are either typed or blank, and Typed holds for both.
            const float value = r < points ? list[static_cast<std::size_t>(r)] : 0.0f;
            grid_->SetCellText(r, c, r < points ? Q(plat::Format(u"%.4f", value)) : QString());
            values.push_back(value);
        }
        storedCells_.push_back(values);
    }
}

bool CLeadPaintShieldingCalibrationSettingsDlg::EnterPage() {
    OnInitialUpdate();
    // Remembered for OnSave, which changes nothing if the routine was missing when the page was
    // filled.
    hasRoutine_ = Routine() != nullptr;
    Bindings().Fill();
    if (!hasRoutine_) plat::gui::FindControl<QLineEdit>(this, kInterpolated)->clear();
    return true;
}

void CLeadPaintShieldingCalibrationSettingsDlg::OnSave() {
    CCalculationModule* calc = CalculationModule();
    CCalcRCLeadPaint* routine = calc ? calc->GetLeadPaintRoutine() : nullptr;
    // Without the routine there is nothing to change.
    if (!hasRoutine_ || !routine) {
        Show(kCalibrationPage);
        return;
    }
    grid_->FocusTopLeft();
    // Every field is read before anything changes: the first one that is no number stops the save.
    if (!Bindings().Save()) return;
    // Set after the bindings have saved, so a refused entry leaves the flag as it was.
    routine->m_Changed = 1;
    // The table is written now: leaving page 34 by Back would lose it otherwise.
    if (!calc->SaveFile()) {
        Warn(Context().String(strid::SaveFailed));
        return;
    }
    Show(kCalibrationPage);
}
