// Dialog 833 of the result-group dialog's "Доб.".
#include "results/AddResultToGroupDlg.h"
#include "results/ResultGroupEditor.h"
#include "pages/BaseForm.h"
#include "pages/FieldKeyboard.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

// Asks whether newer or older results are to be added and how many. DoModal fills the controls
// from ResultGroupEditor's last choice and runs the dialog, and OnOK writes the answer back to
// that same object. The caller therefore gets only OK or Cancel as return value and reads the
// choice itself from the editor.
CAddResultToGroupDlg::CAddResultToGroupDlg(QWidget* parent) : QDialog(parent) {
    setModal(true);
    plat::gui::SetControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Диалог"));
    // The main pages' font: read at arm's length and tapped on the touch screen.
    setFont(CBaseForm::MainPageFont());
    // Both radio buttons share the dialog as parent, which makes them exclusive in Qt without a
    // button group.
    newer_ = new QRadioButton(QStringLiteral("Новый"), this);
    plat::gui::SetControlId(newer_, kNewer);
    older_ = new QRadioButton(QStringLiteral("Старый"), this);
    plat::gui::SetControlId(older_, kOlder);
    auto* label = new QLabel(QStringLiteral("Номер для доб."), this);
    count_ = new QLineEdit(this);
    plat::gui::SetControlId(count_, kCount);
    // Digits only; six of them are more results than a group is ever given.
    count_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), count_));
    label->setBuddy(count_);
    UseFieldKeyboard(count_, u"Номер для доб.");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    plat::gui::SetControlId(ok, kOk);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    plat::gui::SetControlId(cancel, kCancel);

    auto* layout = new QGridLayout(this);
    layout->addWidget(newer_, 0, 0);
    layout->addWidget(older_, 1, 0);
    layout->addWidget(label, 0, 1);
    layout->addWidget(count_, 1, 1);
    // The empty row 2 takes up spare height, which keeps the buttons at the bottom edge.
    layout->setRowStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 2);
    resize(plat::gui::DluToPixelsX(186), plat::gui::DluToPixelsY(80));

    connect(ok, &QPushButton::clicked, this, &CAddResultToGroupDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CAddResultToGroupDlg::OnInitDialog() {
    const AddResultsChoice& choice = ResultGroupEditor::LastAddChoice();
    (choice.older ? older_ : newer_)->setChecked(true);
    count_->setText(QString::number(choice.count));
}

// Start the dialog through this method, because OnInitDialog is what loads the last choice.
// Returns 1 for OK and 2 for every other way of closing.
int CAddResultToGroupDlg::DoModal() {
    OnInitDialog();
    const int result = plat::gui::ModalRunner<CAddResultToGroupDlg>::Run(*this);
    return result == QDialog::Accepted ? 1 : 2;
}

void CAddResultToGroupDlg::OnOK() {
    // A reference, so the assignments change the remembered choice directly. Cancel goes to reject
    // and leaves the earlier choice as it was.
    AddResultsChoice& choice = ResultGroupEditor::LastAddChoice();
    choice.older = older_->isChecked();
    // An empty field reads as 0, which adds nothing.
    choice.count = count_->text().toInt();
    accept();
}
