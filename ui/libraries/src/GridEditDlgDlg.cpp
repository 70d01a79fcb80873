// The standard composition dialog: the grid, Apply current, and the save of the composition.
#include "libraries/GridEditDlgDlg.h"
#include "pages/PageText.h"
#include "common/GradeRecordBuilder.h"
#include "interfaces/QelSystemControl.h"
#include "pages/GridCtrl.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Text number for a failed write; the record's own error text is appended to it in OnOK.
constexpr int kWriteError = 149;


}  // namespace

// Only builds the controls. The table, m_secondText and the texts looked up through the context
// are read later, in InitDialog, so what they hold when the dialog is first shown is what appears.
// The "+" and "-" buttons are created here but hidden there.
CGridEditDlgDlg::CGridEditDlgDlg(const PageContext& context, std::u16string caption, QWidget* parent)
    : QDialog(parent), context_(context), caption_(std::move(caption)) {
    setWindowTitle(QStringLiteral("Состав"));
    auto button = [this](int id, const QString& text) {
        auto* b = new CK73Button(this);
        b->setText(text);
        plat::gui::SetControlId(b, id);
        return b;
    };
    captionLabel_ = new QLabel(QStringLiteral("Имя калибр. стд-та"), this);
    plat::gui::SetControlId(captionLabel_, kCaption);
    secondLabel_ = new QLabel(this);
    plat::gui::SetControlId(secondLabel_, kSecondText);
    grid_ = new CGridCtrl(this);
    plat::gui::SetControlId(grid_, kGrid);
    save_ = button(kSaveButton, QStringLiteral("Сохр."));
    cancel_ = button(kCancelButton, QStringLiteral("Отмена"));
    apply_ = button(kApplyButton, QStringLiteral("Применить текущ."));
    addRow_ = button(kAddRowButton, QStringLiteral("+"));
    deleteRow_ = button(kDeleteRowButton, QStringLiteral("-"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addRow_);
    buttons->addWidget(deleteRow_);
    buttons->addWidget(apply_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(captionLabel_);
    layout->addWidget(secondLabel_);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(560, 420);
    connect(save_, &QAbstractButton::clicked, this, &CGridEditDlgDlg::OnOK);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(apply_, &QAbstractButton::clicked, this, &CGridEditDlgDlg::OnApplyCurrent);
}

void CGridEditDlgDlg::showEvent(QShowEvent* event) {
    InitDialog();
    QDialog::showEvent(event);
}

int CGridEditDlgDlg::DoModal() {
    InitDialog();
    return exec();
}

// Reached from DoModal and again from the show event that exec causes, so only the first call does
// the work. Without the flag a later show would run FillGrid again and overwrite what had been
// typed into the grid.
void CGridEditDlgDlg::InitDialog() {
    if (initialised_) return;
    initialised_ = true;
    addRow_->hide();
    deleteRow_->hide();
    // An empty caption leaves the default label text set in the constructor.
    if (!caption_.empty()) captionLabel_->setText(Q(caption_));
    secondLabel_->setText(Q(m_secondText));
    FillGrid();
    cancel_->setText(Q(context_.String(134)));
    save_->setText(Q(context_.String(201)));
    QelSystemControl* control = context_.systemControl;
    // Both pointers may be null, and the keyboard window is set only on the embedded platform.
    if (control && control->IsEmbeddedPlatform() && context_.mainDialog)
        grid_->SetKeyboardWindow(context_.mainDialog->Window());
}

void CGridEditDlgDlg::FillGrid() {
    m_table.Show(*grid_, true);
    // Copied after Show, which has by then brought each column to the full row count. OnOK hands
    // this copy to BuilderRows, which tells untouched values from edited ones by it, so it must
    // not change while the user edits.
    shown_ = m_table.values;
}

// Copies column 1 to column 3 and column 2 to column 4, which is why fewer than five columns end
// it at once. An empty source leaves its target as it was: with "0.5" in column 1 and nothing in
// column 2, column 3 becomes "0.5" and column 4 stays. Only the grid changes here; m_table follows
// in OnOK.
void CGridEditDlgDlg::OnApplyCurrent() {
    if (grid_->columnCount() < 5) return;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const QString concentration = grid_->CellText(r, 1).trimmed();
        const QString uncertainty = grid_->CellText(r, 2);
        if (!concentration.isEmpty()) grid_->SetCellText(r, 3, concentration);
        if (!uncertainty.isEmpty()) grid_->SetCellText(r, 4, uncertainty);
    }
    grid_->viewport()->update();
}

void CGridEditDlgDlg::OnOK() {
    grid_->FocusTopLeft();
    m_table.Take(*grid_);
    // With no record the dialog is a plain table editor: the edited texts are left in m_table for
    // the caller and nothing is written.
    if (!m_pRecord) {
        accept();
        return;
    }
    // Compared with the texts as first shown, not with m_table, which Take has just overwritten.
    const std::vector<CGradeRecordBuilder::Row> rows = m_table.BuilderRows(shown_);
    CGradeRecordBuilder::Options options;
    options.composition = true;
    options.clearUnits = false;
    const auto outcome = CGradeRecordBuilder::BuildSlots(*m_pRecord, rows, options);
    const unsigned warning = plat::gui::MB_OK | plat::gui::MB_ICONWARNING;
    if (!outcome.Ok()) {
        // The dialog stays, so the caller never rebuilds from a table that was not stored.
        context_.Ask(this, RecordRefusalText(context_, outcome, rows), {}, warning);
        return;
    }
    // Done after the slots are accepted and before Write, so that the setting is in the record
    // when it is stored.
    CGradeRecordBuilder::SetMajorElements(*m_pRecord, m_bKeepMajorElements);
    if (!CGradeRecordBuilder::Write(*m_pRecord, CDataFile::kElementTableWithUnits)) {
        // The error text comes from the record, so it has to be read before the pointer is
        // dropped. Unlike a refused table, a failed write closes the dialog as rejected.
        context_.Ask(this, context_.String(kWriteError) + m_pRecord->GetErrorText(), {}, warning);
        m_pRecord = nullptr;
        reject();
        return;
    }
    accept();
}
