// Fingerprint mode and the engine's pieces the library pages reach.
#include "libraries/FingerprintMode.h"
#include "calc/CalculationModule.h"
#include "libraries/LibInputDlg.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include "platform/Text.h"
#include <QListWidget>

// Answers whether the current mode works with fingerprints and gives the library pages small
// shared pieces: the engine refresh, the fingerprint parameters, titled lists with side buttons
// and the reset of the name-entry dialog. The functions keep no state: those that take a
// PageContext read it on every call, and a missing mode, system or engine module yields false,
// unchanged defaults or no action. AddTitledList creates the side column that AddSideButton then
// fills.
bool IsFingerprintMode(const PageContext& context) {
    QelPtr<QelMode> mode = context.CurrentMode();
    return mode && mode->GetModeValue(kFingerprintModeValue) != 0;
}

FingerprintLibraryParams CurrentFingerprintParams(const PageContext& context) {
    FingerprintLibraryParams params;
    if (QelPtr<QelMode> mode = context.CurrentMode()) params.libraryName = mode->GetFingerprintLibraryName();
    // The mode's library name goes in first, so GetFingerprintLibraryParams receives params with
    // the name already set.
    if (context.system) context.system->GetFingerprintLibraryParams(params);
    return params;
}

void RefreshEngine(const PageContext& context, int what) {
    if (context.engineModule) context.engineModule->Refresh(what);
}

bool ListHoldsName(const QListWidget& list, const std::u16string& name) {
    for (int row = 0; row < list.count(); ++row)
        if (plat::EqualsNoCase(list.item(row)->text().toStdU16String(), name)) return true;
    return false;
}

void RemoveRowSelectingPrevious(QListWidget& list, int row) {
    // takeItem hands over ownership of the item, so it is deleted here. Removing row 2 of five
    // then selects row 1; removing row 0 selects the new row 0.
    delete list.takeItem(row);
    if (list.count() > 0) list.setCurrentRow(row > 0 ? row - 1 : 0);
}

QListWidget* AddTitledList(QVBoxLayout& layout, int titleId, const QString& title, int listId,
                           QVBoxLayout*& side) {
    auto* label = new QLabel(title);
    plat::gui::SetControlId(label, titleId);
    label->setFont(CSetupBaseFormView::SetupFont16());
    layout.addWidget(label);
    auto* row = new QHBoxLayout;
    auto* list = new QListWidget;
    plat::gui::SetControlId(list, listId);
    list->setFont(CSetupBaseFormView::SetupFont16());
    row->addWidget(list, 1);
    side = new QVBoxLayout;
    row->addLayout(side);
    layout.addLayout(row, 1);
    return list;
}

CK73Button* AddSideButton(CSetupBaseFormView& page, QVBoxLayout& side, int id, const QString& text) {
    auto* button = new CK73Button(&page);
    button->setText(text);
    button->setFont(CSetupBaseFormView::SetupFont16());
    plat::gui::SetControlId(button, id);
    button->setMinimumSize(QFontMetrics(CSetupBaseFormView::SetupFont16()).horizontalAdvance(text) + 30, 40);
    side.addWidget(button);
    return button;
}

void PrepareNameEntry(CLibInputDlg& entry, const std::u16string& caption, const std::u16string& prompt,
                      const std::u16string& text, int mode, int ownerPage) {
    entry.m_caption = caption;
    entry.m_prompt = prompt;
    entry.m_context.clear();
    entry.m_editText = text;
    entry.m_previousName = text;
    entry.m_requestMode = mode;
    entry.m_fingerprintOwnerPage = ownerPage;
    entry.SetModeFlags(true, false, false);
    // Starting from cancelled keeps a result left by an earlier use of the dialog from passing for
    // a confirmation.
    entry.m_nResult = CSetupBaseFormView::kResultCancelled;
}
