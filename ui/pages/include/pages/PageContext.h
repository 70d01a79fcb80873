// What a page or view may reach, handed to it when it is made: the measuring system's services,
// the string table, the prompter, the login and the main dialog's link. The context owns none of
// them. What the UI component learns only after the pages exist (the attached engine, the current
// mode, the measurement control, the login) is read through a function each time it is asked for.
#pragma once
#include "interfaces/QelEngine.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include <functional>
#include <string>

class CCalculationModule;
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
