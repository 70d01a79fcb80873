// What a page or view may reach, handed to it when it is made: the measuring system's services,
// the folders, the string table, the prompter, the login and the main dialog's link. The context
// owns none of them. What the UI component learns only after the pages exist (the attached
// engine, the current mode, the measurement control, the login) is read through a function each
// time it is asked for. An unset service is none: ServiceContext() (pages/ServiceContext.h) fills
// every service and folder of the process, and the UI component adds its own functions.
//
// A new page:
// - takes every service from its context (the member, or the reader below: FactoryCalibrationModule,
//   EmpiricalCalibrationModule, Camera, Mode, the folders), never from a global accessor of
//   pages/SystemAccess.h, and reports upward through the main dialog's link or a signal;
// - declares its fields as bindings on CSetupPage (Bind, EnableWhen, ShowWhen; pages/SetupPage.h):
//   the set fills, checks every field, writes them all, saves the mode once and reverts, and an
//   unedited field keeps its stored value. A table or a list of records is a Binding::Custom
//   on the same set, not rules of the page's own;
// - uses the toolkit: pages/PageText.h (Q and U, the whole-text number reader with its range
//   message), pages/PageMakers.h (group, radio, row and edit makers), pages/StringIds.h (the
//   texts' ids) and pages/SettingKeys.h (every setting number by name), QelPtr for every
//   reference, and pages/CalibrationLibraries.h to open the empirical calibration's libraries;
// - runs the layout audit at the desktop and touch sizes in its test.
#pragma once
#include "interfaces/QelCamera.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelFactoryHardware.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include <functional>
#include <string>

class CCalculationModule;
class CCalibrationModule;
class MainDialogLink;
class QWidget;

namespace plat::gui {
class Prompter;
class StringTable;
} // namespace plat::gui

struct PageContext {
    QelSystem* system = nullptr;
    QelModeManager* modeManager = nullptr;
    QelEngineModule* engineModule = nullptr;
    QelEventHub* eventHub = nullptr;
    QelSystemControl* systemControl = nullptr;
    QelGradeLibraryManager* gradeLibraries = nullptr;
    QelInstrument* instrument = nullptr;
    QelDoseLimitSettings* doseLimits = nullptr;
    QelComponentRegistry* componentRegistry = nullptr;
    // The grade look-up service as it is when asked for (it exists once the libraries are read);
    // none when unset.
    std::function<QelPtr<QelLookupService>()> gradeLookup;
    // The measuring system's settings and data folders, as the system names them (no trailing
    // separator); empty when unset.
    std::u16string settingsFolder;
    std::u16string dataFolder;
    // The engine the component has been given; the engine module's own one when unset.
    std::function<QelEngine*()> engine;
    // The mode the pages edit; the mode manager's current mode when unset.
    std::function<QelPtr<QelMode>()> currentMode;
    // The component's measurement control (no reference for the caller); none when unset.
    std::function<QelMeasurementControl*()> measurementControl;
    // The process table when unset.
    const plat::gui::StringTable* strings = nullptr;
    // The process prompter (plat::gui::MessageBox) when unset.
    plat::gui::Prompter* prompter = nullptr;
    // kLevel* of the logged-in user; a User when unset.
    std::function<int()> loginLevel;
    MainDialogLink* mainDialog = nullptr;
    // The run buttons' way to the component: a test command and whether a test may start now.
    std::function<void(int command, int value)> postTestCommand;
    std::function<bool()> testAllowed;

    QelEngine* Engine() const;
    // The engine's calculation module; null without an engine.
    CCalculationModule* CalculationModule() const;
    QelPtr<QelMode> CurrentMode() const;
    // The mode manager's mode of that id; none without one.
    QelPtr<QelMode> Mode(int modeId) const;
    // The factory calibration module: the engine module's, else the engine's; null without either.
    CCalibrationModule* FactoryCalibrationModule() const;
    // The engine's empirical calibration module; null while there is none.
    CCalibrationModule* EmpiricalCalibrationModule() const;
    // The measuring system's measurement control: the engine module's, else the component's.
    QelPtr<QelMeasurementControl> SystemMeasurementControl() const;
    // The measurement's camera: the engine module's measurement control's, else the component's;
    // none when neither has a camera.
    QelPtr<QelCamera> Camera() const;
    QelPtr<QelLookupService> GradeLookup() const;
    // The folder with the name after one separator; the name alone when the folder is unset.
    std::u16string SettingsPath(const std::u16string& name) const;
    std::u16string DataPath(const std::u16string& name) const;
    QelMeasurementControl* MeasurementControl() const;
    int LoginLevel() const;
    // Nothing happens, and no test is allowed, while these are unset.
    void PostTestCommand(int command, int value) const;
    bool TestAllowed() const;
    std::u16string String(int id) const;
    // A message box through the context's prompter; an ID* answer.
    int Ask(QWidget* parent, const std::u16string& text, const std::u16string& caption, unsigned type) const;
};

inline CCalculationModule* CalculationModuleOf(const PageContext& context) { return context.CalculationModule(); }
