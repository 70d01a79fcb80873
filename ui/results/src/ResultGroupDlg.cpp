// Dialog 832 over the result-group editor.
#include "results/ResultGroupDlg.h"
#include "results/AddResultToGroupDlg.h"
#include "pages/ResultGroupDialogHook.h"
#include "pages/BaseForm.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "interfaces/QelAnalysisResult.h"
#include "platform/Text.h"
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the modal result-group dialog and hands its work to editor_, which holds the list logic.
// The combo picks the group to view and the list shows its members; viewLines_ and memberLines_
// let the editor fill both widgets. After an action or a selection change, RefreshButtons asks the
// editor which buttons apply. A result to show must be set before DoModal, because OnInitDialog
// passes it to the editor before the dialog runs. InstallResultGroupDialog registers the opener
// that does this.
QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    plat::gui::SetControlId(button, id);
    // Otherwise Enter in the dialog could press one of these buttons.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The two line adapters are bound to the widgets by reference, so view_ and members_ must be
// initialized before them; the declaration order in the class decides this.
CResultGroupDlg::CResultGroupDlg(const PageContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      editor_(context.system, context.modeManager, context.eventHub),
      view_(new QComboBox(this)),
      members_(new QListWidget(this)),
      viewLines_(*view_),
      memberLines_(*members_) {
    setModal(true);
    plat::gui::SetControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Группы рез-тов"));
    // The main pages' font: read at arm's length and tapped on the touch screen.
    setFont(CBaseForm::MainPageFont());
    plat::gui::SetControlId(view_, kViewCombo);
    plat::gui::SetControlId(members_, kMemberList);
    members_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows a finger can pick one by one.
    members_->setStyleSheet(QStringLiteral("QListWidget::item { min-height: 30px; }"));
    auto* viewLabel = new QLabel(QStringLiteral("Обзор:"), this);
    viewLabel->setBuddy(view_);
    add_ = MakeButton(this, kAddButton, "Доб.");
    remove_ = MakeButton(this, kRemoveButton, "Удалить");
    clear_ = MakeButton(this, kClearButton, "Очистить");
    average_ = MakeButton(this, kAverageButton, "Вычисл. Сред.");
    copy_ = MakeButton(this, kCopyButton, "Доб. к выбору");
    QPushButton* close = MakeButton(this, kCloseButton, "Близко");

    auto* layout = new QGridLayout(this);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(viewLabel);
    viewRow->addWidget(view_, 1);
    layout->addLayout(viewRow, 0, 0);
    layout->addWidget(members_, 1, 0);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add_, remove_, clear_, average_, copy_}) buttons->addWidget(b);
    // The stretch pushes the close button to the bottom, away from the buttons that act on the
    // group.
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons, 0, 1, 2, 1);
    layout->setColumnStretch(0, 1);
    resize(plat::gui::DluToPixelsX(260), plat::gui::DluToPixelsY(170));

    connect(add_, &QPushButton::clicked, this, &CResultGroupDlg::OnAdd);
    connect(remove_, &QPushButton::clicked, this, &CResultGroupDlg::OnRemove);
    connect(clear_, &QPushButton::clicked, this, &CResultGroupDlg::OnClear);
    connect(average_, &QPushButton::clicked, this, &CResultGroupDlg::OnComputeAverage);
    connect(copy_, &QPushButton::clicked, this, &CResultGroupDlg::OnCopyToSelection);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The user's choice only: the editor selects entries itself while it fills the combo.
    connect(view_, &QComboBox::activated, this, &CResultGroupDlg::OnViewChanged);
    // Removing needs a selected row, so the button states follow the list selection.
    connect(members_, &QListWidget::itemSelectionChanged, this, &CResultGroupDlg::RefreshButtons);
}

// The contents and button states are set up before the modal loop starts.
int CResultGroupDlg::DoModal() {
    OnInitDialog();
    return plat::gui::ModalRunner<CResultGroupDlg>::Run(*this);
}

void CResultGroupDlg::OnInitDialog() {
    editor_.Open(memberLines_, viewLines_, shown_.Get(), context_.String(kActiveSelectionText));
    RefreshButtons();
}

// An editable selection shows add, remove, clear and average, with remove greyed until a row is
// selected. A stored group shows just the copy button of these five.
void CResultGroupDlg::RefreshButtons() {
    const GroupButtons b = editor_.Buttons(memberLines_);
    add_->setVisible(b.add);
    remove_->setVisible(b.remove);
    remove_->setEnabled(b.removeEnabled);
    clear_->setVisible(b.clear);
    average_->setVisible(b.average);
    copy_->setVisible(b.copyToSelection);
}

void CResultGroupDlg::OnAdd() {
    CAddResultToGroupDlg ask(this);
    if (ask.DoModal() == plat::gui::IDOK) {
        // The count and direction are read from the editor's shared choice, not from the ask
        // object, and after IDOK alone; a cancelled dialog adds nothing.
        const AddResultsChoice& choice = ResultGroupEditor::LastAddChoice();
        editor_.AddResults(memberLines_, choice.count, choice.older);
    }
    RefreshButtons();
}

void CResultGroupDlg::OnRemove() {
    editor_.RemoveSelectedMember(memberLines_);
    RefreshButtons();
}

void CResultGroupDlg::OnClear() {
    editor_.ClearActiveSelection(memberLines_);
    RefreshButtons();
}

void CResultGroupDlg::OnComputeAverage() {
    QelPtr<QelAnalysisResult> average;
    const plat::HRESULT hr = editor_.ComputeAverage(memberLines_, viewLines_, average.Out());
    // A failed computation leaves the previously shown result in place. A new average becomes the
    // result whose group OnCopyToSelection copies.
    if (average) shown_ = std::move(average);
    RefreshButtons();
    // The message waits until the buttons match the list again, since the editor may have changed
    // the view.
    if (hr < 0) context_.Ask(this, context_.String(kNoAverageText), u"", plat::gui::MB_OK);
}

void CResultGroupDlg::OnCopyToSelection() {
    // shown_ may be empty here; the editor then adds nothing and just returns to the active
    // selection.
    editor_.CopyToActiveSelection(memberLines_, viewLines_, shown_.Get());
    RefreshButtons();
}

void CResultGroupDlg::OnViewChanged() {
    editor_.ShowComboEntry(memberLines_, viewLines_);
    RefreshButtons();
}

// Registers a callback, so code that opens the dialog needs no knowledge of this class. A null
// object, or one with another ID, still opens the dialog, but without a shown result.
void InstallResultGroupDialog() {
    SetResultGroupDialogOpener([](const PageContext& context, QWidget* parent, QelObject* shown) {
        CResultGroupDlg dialog(context, parent);
        // Only a stored analysis result can be an average with a group.
        if (shown && shown->GetID() && plat::EqualsNoCase(shown->GetID(), kQelAnalysisResultId))
            dialog.SetShownResult(static_cast<QelAnalysisResult*>(shown));
        dialog.DoModal();
    });
}
