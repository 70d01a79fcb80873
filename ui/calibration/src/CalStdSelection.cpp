// Modal chooser of standards.
#include "calibration/CalStdSelection.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "platform/gui/Controls.h"
#include <QListWidget>
#include <QVBoxLayout>

CCalStdSelection::CCalStdSelection(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Калибровоч. стандарт"));
    setFont(PageFont(16));
    list_ = new QListWidget(this);
    plat::gui::SetControlId(list_, kList);
    // In this mode a click toggles a row, so several standards can be chosen without holding a
    // key.
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* ok = new CK73Button(this);
    plat::gui::SetControlId(ok, 1);
    ok->setText(QStringLiteral("ОК"));
    auto* cancel = new CK73Button(this);
    plat::gui::SetControlId(cancel, 2);
    cancel->setText(QStringLiteral("Отмена"));
    for (CK73Button* b : {ok, cancel}) b->setFixedSize(110, 40);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(360, 320);
    connect(ok, &QAbstractButton::clicked, this, [this]() { OnOK(); });
    connect(cancel, &QAbstractButton::clicked, this, [this]() { done(QDialog::Rejected); });
}

// Filled on each DoModal and not in the constructor, so the caller can set m_inputNames in between
// and run the dialog again with another list.
void CCalStdSelection::OnInitDialog() {
    list_->clear();
    for (const std::u16string& name : m_inputNames) list_->addItem(QString::fromStdU16String(name));
}

// Returns the QDialog result code. m_selectedNames counts only after Accepted, because cancelling
// leaves the names of an earlier run in it.
int CCalStdSelection::DoModal() {
    OnInitDialog();
    return exec();
}

// Names are collected in list order, not in the order of the clicks. Confirming without a
// selection is accepted and gives an empty result.
void CCalStdSelection::OnOK() {
    m_selectedNames.clear();
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) m_selectedNames.push_back(list_->item(i)->text().toStdU16String());
    done(QDialog::Accepted);
}
