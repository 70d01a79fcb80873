// The element selector page.
#include "options/ElementSelectorDlg.h"
#include "common/Elements.h"
#include "pages/K73Button.h"
#include "pages/ListBoxHelpers.h"
#include "platform/gui/Controls.h"
#include <QListWidget>
#include <algorithm>

// Lets the user tick chemical elements in a list and hands the choice back as symbols in
// selection_. EnterPage fills the list through the binding and ticks the symbols already in
// selection_, so the opener's choice has to be there before the page is entered. OK saves the
// binding, which rebuilds selection_ from the ticks; Cancel leaves it as it was. Both set
// m_nResult before leaving.
CElementSelectorDlg::CElementSelectorDlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    list_ = new QListWidget;
    plat::gui::SetControlId(list_, kList);
    list_->setViewMode(QListView::ListMode);
    list_->setFlow(QListView::TopToBottom);
    // Together with the top-to-bottom flow, wrapping starts a new column when the height is used
    // up; Adjust lays the items out again on a resize.
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    Body()->addWidget(list_);
    ApplySetupFonts();
    connect(AddButton(kOk, QStringLiteral("ОК")), &QAbstractButton::clicked, this, &CElementSelectorDlg::OnOk);
    // The list is the selection: one item per element, ticked when selected.
    CustomBinding ticks;
    ticks.fill = [this](QWidget&) { FillList(); };
    // The tick is part of the text, so ticking changes it even though the symbol stays the same:
    // Pb reads "Pb+" when ticked and "Pb-" when not.
    ticks.texts = [this](const QWidget&) {
        std::vector<QString> states;
        for (int i = 0; i < list_->count(); ++i)
            states.push_back(list_->item(i)->text() + (list_->item(i)->checkState() == Qt::Checked ? u'+' : u'-'));
        return states;
    };
    ticks.write = [this](const QWidget&, const std::vector<bool>&) {
        selection_.clear();
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->checkState() == Qt::Checked) selection_.push_back(list_->item(i)->text().toStdU16String());
        return true;
    };
    // "ОК" keeps what is ticked, also when a symbol of the opener's is not in the list.
    ticks.alwaysWritten = true;
    Bind(Binding::Custom(kList, std::move(ticks)));
    connect(AddButton(kCancel, QStringLiteral("Отмена")), &QAbstractButton::clicked, this, [this] {
        m_nResult = kResultCancelled;
        Leave();
    });
}

void CElementSelectorDlg::FillList() {
    list_->clear();
    std::vector<int> elements;
    // Without an engine, or when the call fails, the list stays empty; clearing also drops
    // anything a failed call left behind.
    if (QelEngine* engine = Context().Engine(); !engine || FAILED(engine->GetElementList(0, elements))) elements.clear();
    for (int z : elements) {
        // Aluminium stays itself here; 99 is the light-element group.
        const QString symbol = QString::fromStdU16String(ElementSymbol(z, true));
        const int row = AddUniqueListBoxString(*list_, symbol);
        // A negative row means there is no item to set up for this symbol.
        if (row < 0) continue;
        const bool selected =
            std::find(selection_.begin(), selection_.end(), symbol.toStdU16String()) != selection_.end();
        QListWidgetItem* item = list_->item(row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box once an item has a check state, so unselected items need Unchecked
        // set as well.
        item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
}

bool CElementSelectorDlg::EnterPage() {
    Bindings().Fill();
    return true;
}

void CElementSelectorDlg::OnOk() {
    Bindings().Save();
    m_nResult = kResultConfirmed;
    Leave();
}
