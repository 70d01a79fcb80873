// The engine module that already exists, asked for at each use (the camera's LED and image flag),
// with its measurement control.
#pragma once
#include <functional>

class QelEngineModule;
class QelMeasurementControl;

namespace handheld {

// The existing engine module with a reference for the caller, or null.
QelEngineModule* GetExistingEngineModule();
// Tests replace the factory lookup; an empty function restores it.
using EngineModuleSource = std::function<QelEngineModule*()>;
void SetEngineModuleSource(EngineModuleSource source);

// The existing engine module's measurement control with a reference, or null (the module is
// released again at once).
QelMeasurementControl* GetExistingMeasurementControl();

} // namespace handheld
