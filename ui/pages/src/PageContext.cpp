// The context's readers: the function when one is set, else the plain service.
#include "pages/PageContext.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"

namespace {
// The level of a user who is not an admin; pages show the least when nobody says otherwise.
constexpr int kUserLevel = 2;
} // namespace

QelEngine* PageContext::Engine() const {
    if (engine) return engine();
    return engineModule ? engineModule->GetEngineInterface() : nullptr;
}

QelPtr<QelMode> PageContext::CurrentMode() const {
    if (currentMode) return currentMode();
    QelPtr<QelMode> mode;
    if (modeManager && FAILED(modeManager->GetCurrentMode(mode.Out()))) mode.Reset();
    return mode;
}

QelMeasurementControl* PageContext::MeasurementControl() const {
    return measurementControl ? measurementControl() : nullptr;
}

int PageContext::LoginLevel() const { return loginLevel ? loginLevel() : kUserLevel; }

void PageContext::PostTestCommand(int command, int value) const {
    if (postTestCommand) postTestCommand(command, value);
}

bool PageContext::TestAllowed() const { return testAllowed && testAllowed(); }

std::u16string PageContext::String(int id) const {
    return strings ? strings->Get(id) : plat::gui::LoadStringById(id);
}

int PageContext::Ask(QWidget* parent, const std::u16string& text, const std::u16string& caption,
                     unsigned type) const {
    if (prompter) return prompter->Ask(parent, text, caption, type);
    return plat::gui::MessageBox(parent, text, caption, type);
}

CCalculationModule* PageContext::CalculationModule() const {
    QelEngine* engine = Engine();
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}
