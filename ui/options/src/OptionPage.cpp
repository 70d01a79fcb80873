// Option pages of the test-condition tabs.
#include "options/OptionPage.h"
#include "calc/CalculationModule.h"
#include "pages/K73Button.h"
#include "pages/PageText.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include <QString>

// Holds what the option pages share: reading whole numbers, finding a mode, storing the aluminium
// mode, reaching the calculation module and showing warnings. The save button added here calls
// OnSave, where a page puts its own saving.
COptionPage::COptionPage(const PageContext& context, int templateId, QWidget* parent)
    : CSetupPage(context, templateId, parent) {}

// On failure out keeps its value, so callers can preset a default. The cast drops any fraction.
bool ReadWholeNumber(const QString& text, int& out) {
    const std::optional<double> number = ReadNumber(text, true);
    if (number) out = static_cast<int>(*number);
    return number.has_value();
}


QelPtr<QelMode> ModeOf(const PageContext& context, int modeId) {
    QelPtr<QelMode> mode;
    // A failed lookup resets the pointer, so callers need to test just for null.
    if (!context.modeManager || FAILED(context.modeManager->GetModeEx(mode.Out(), modeId, -1))) mode.Reset();
    return mode;
}

bool StoreAlMode(const PageContext& context, QelMode* mode, bool on) {
    SetAlModeSetting(mode, on);
    // The mode is saved first; if that fails, the calculation module keeps its setting and the two
    // do not drift apart. A missing module still counts as success.
    if (FAILED(mode->Save())) return false;
    if (CCalculationModule* calc = CalculationModuleOf(context)) calc->SetAlMode(on);
    return true;
}

CCalculationModule* COptionPage::CalculationModule() const { return CalculationModuleOf(Context()); }

void COptionPage::AddSaveButton(int id, const QString& text) {
    connect(AddButton(id, text), &QAbstractButton::clicked, this, &COptionPage::OnSave);
}

void COptionPage::Warn(const std::u16string& text) { Context().Ask(this, text, {}, plat::gui::MB_ICONWARNING); }
