// The context's readers: the function when one is set, else the plain service.
#include "pages/PageContext.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"

namespace {
// The level of a user who is not an admin; pages show the least when nobody says otherwise.
constexpr int kUserLevel = 2;
} // namespace

// A function that is set has the last word: if it returns null, the engine module is not tried.
QelEngine* PageContext::Engine() const {
    if (engine) return engine();
    return engineModule ? engineModule->GetEngineInterface() : nullptr;
}

QelPtr<QelMode> PageContext::CurrentMode() const {
    if (currentMode) return currentMode();
    QelPtr<QelMode> mode;
    // A failed call may have left something in the pointer, so it is reset and callers need only
    // test for null.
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

// Without a function the answer is no, so tests stay off unless the context is told otherwise.
bool PageContext::TestAllowed() const { return testAllowed && testAllowed(); }

// A string table in the context replaces the lookup by id completely; there is no second try in
// the other source.
std::u16string PageContext::String(int id) const {
    return strings ? strings->Get(id) : plat::gui::LoadStringById(id);
}

int PageContext::Ask(QWidget* parent, const std::u16string& text, const std::u16string& caption,
                     unsigned type) const {
    if (prompter) return prompter->Ask(parent, text, caption, type);
    return plat::gui::MessageBox(parent, text, caption, type);
}

// The cast is unchecked, so the engine must really hand out this type. Null means there is no
// engine or it has no such module.
CCalculationModule* PageContext::CalculationModule() const {
    QelEngine* engine = Engine();
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

QelPtr<QelMode> PageContext::Mode(int modeId) const {
    QelPtr<QelMode> mode;
    if (modeManager && FAILED(modeManager->GetModeEx(mode.Out(), modeId, -1))) mode.Reset();
    return mode;
}

CCalibrationModule* PageContext::FactoryCalibrationModule() const {
    // The engine module's one is what the calibration runs measure into; the attached engine
    // shares it, so it only answers when there is no module.
    if (engineModule)
        if (void* module = engineModule->GetCalibrationModule()) return static_cast<CCalibrationModule*>(module);
    QelEngine* engine = Engine();
    return engine ? static_cast<CCalibrationModule*>(engine->GetCalibrationModule()) : nullptr;
}

// Asks only the engine and, unlike the factory one, never the engine module.
CCalibrationModule* PageContext::EmpiricalCalibrationModule() const {
    QelEngine* engine = Engine();
    return engine ? static_cast<CCalibrationModule*>(engine->GetEmpiricalCalibrationModule()) : nullptr;
}

namespace {

QelPtr<QelCamera> CameraOf(QelMeasurementControl* control) {
    QelPtr<QelObject> object;
    if (!control || FAILED(control->GetCamera(object.Out())) || !object) return {};
    const char16_t* id = object->GetID();
    // The id is compared before the cast below, because GetCamera fills in only a general object.
    // Anything with another id is treated as no camera.
    if (!id || std::u16string_view(id) != kQelCameraId) return {};
    // Detach and Adopt pass the one held reference on, so it is neither released nor counted
    // twice.
    return QelPtr<QelCamera>::Adopt(static_cast<QelCamera*>(object.Detach()));
}

// Adds a backslash only where needed: "Data" and "a.txt" give "Data\a.txt", while "Data/" gives
// "Data/a.txt". An empty folder returns the bare name.
std::u16string Joined(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty()) return name;
    const char16_t last = folder.back();
    return last == u'\\' || last == u'/' ? folder + name : folder + u'\\' + name;
}

} // namespace

QelPtr<QelMeasurementControl> PageContext::SystemMeasurementControl() const {
    QelPtr<QelMeasurementControl> control;
    if (engineModule && FAILED(engineModule->GetMeasurementControl(control.Out()))) control.Reset();
    // The component's control is used only if the module is absent, fails or yields nothing.
    if (!control) control = QelPtr<QelMeasurementControl>::Share(MeasurementControl());
    return control;
}

QelPtr<QelCamera> PageContext::Camera() const {
    // The temporary control lives until CameraOf returns, so the raw pointer stays valid for the
    // call.
    if (QelPtr<QelCamera> camera = CameraOf(SystemMeasurementControl().Get())) return camera;
    // The engine module's control may have no camera where the component's has.
    return CameraOf(MeasurementControl());
}

QelPtr<QelLookupService> PageContext::GradeLookup() const { return gradeLookup ? gradeLookup() : QelPtr<QelLookupService>(); }

std::u16string PageContext::SettingsPath(const std::u16string& name) const { return Joined(settingsFolder, name); }

std::u16string PageContext::DataPath(const std::u16string& name) const { return Joined(dataFolder, name); }
