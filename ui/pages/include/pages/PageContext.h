// What a page or view may reach, handed to it when it is made: the measuring system's services,
// the folders, the string table, the prompter, the login and the main dialog's link. The context
// owns none of them. What the UI component learns only after the pages exist (the attached
// engine, the current mode, the measurement control, the login) is read through a function each
// time it is asked for. An unset service is none: ServiceContext() (pages/ServiceContext.h) fills
// every service and folder of the process, and the UI component adds its own functions.
//
// A new page:
// - takes every service from its context (the members, and the readers below: Mode,
//   FactoryCalibrationModule, EmpiricalCalibrationModule, SystemMeasurementControl, Camera,
//   GradeLookup, SettingsPath and DataPath), never from a global accessor of pages/SystemAccess.h,
//   and reports upward through the main dialog's link or a signal. A page made by a creator gets
//   the context of the window it is made in (PageContextOf, CreateSetupPage);
// - declares its fields as bindings on CSetupPage (Bind, EnableWhen, ShowWhen; pages/SetupPage.h),
//   or on a BindingSet of its own where it keeps its own layout: the set fills, checks every field
//   before anything is written, writes them all, saves the mode once and reverts, and a field left
//   as the fill showed it keeps its stored value. A value the system keeps behind a call is a
//   SettingRef::FieldOf; a table or a list of records is a Binding::Custom on the same set. A
//   field written when changed rather than on Save is WriteAtOnce (WriteAsTyped for an edit at
//   each keystroke); a custom one is written at each change its page reports with
//   BindingSet::ControlChanged (a cell typed, a choice clicked, a list mover pressed);
// - uses the toolkit: pages/PageText.h (Q and U; ReadNumber and ReadField, the whole-text number
//   reader and its range message; LeadingNumber only where the page's rule reads a leading
//   number), pages/PageMakers.h (page::Group, Radio, Check, EditRow), pages/StringIds.h (texts
//   more than one page shows), pages/SettingKeys.h (every mode and system value number by name),
//   QelPtr for every reference, pages/CalibrationLibraries.h for the empirical calibration's files;
// - is tested over the real stand-ins with a context from ServiceContext() (pages/ServiceContext.h)
//   and runs the layout audit at the desktop and touch sizes.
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
