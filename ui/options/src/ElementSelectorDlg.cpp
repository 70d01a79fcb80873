// The element selector page.
#include "options/ElementSelectorDlg.h"
#include "common/Elements.h"
#include "pages/K73Button.h"
#include "pages/ListBoxHelpers.h"
#include "platform/gui/Controls.h"
#include <QListWidget>
#include <algorithm>

CElementSelectorDlg::CElementSelectorDlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    list_ = new QListWidget;
    plat::gui::SetControlId(list_, kList);
    list_->setViewMode(QListView::ListMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    Body()->addWidget(list_);
    ApplySetupFonts();
    connect(AddButton(kOk, QStringLiteral("ОК")), &QAbstractButton::clicked, this, &CElementSelectorDlg::OnOk);
    connect(AddButton(kCancel, QStringLiteral("Отмена")), &QAbstractButton::clicked, this, [this] {
        m_nResult = kResultCancelled;
        Leave();
    });
}

bool CElementSelectorDlg::EnterPage() {
    list_->clear();
    std::vector<int> elements;
    if (QelEngine* engine = Context().Engine(); !engine || FAILED(engine->GetElementList(0, elements))) elements.clear();
    for (int z : elements) {
        // Aluminium stays itself here; 99 is the light-element group.
        const QString symbol = QString::fromStdU16String(ElementSymbol(z, true));
        const int row = AddUniqueListBoxString(*list_, symbol);
        if (row < 0) continue;
        const bool selected =
            std::find(selection_.begin(), selection_.end(), symbol.toStdU16String()) != selection_.end();
        QListWidgetItem* item = list_->item(row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

void CElementSelectorDlg::OnOk() {
    selection_.clear();
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) selection_.push_back(list_->item(i)->text().toStdU16String());
    m_nResult = kResultConfirmed;
    Leave();
}
