// The library pages work on fingerprint libraries when the current mode's value 14 is set, on
// grade libraries otherwise (also with no current mode).
#pragma once
#include "interfaces/QelFingerprint.h"
#include "pages/PageContext.h"

class CCalculationModule;

inline constexpr int kFingerprintModeValue = 14;

bool IsFingerprintMode(const PageContext& context);
// The engine's calculation module; null without an engine.
CCalculationModule* CalculationModuleOf(const PageContext& context);
// The current mode's fingerprint library's numbers (the defaults when there are none stored).
FingerprintLibraryParams CurrentFingerprintParams(const PageContext& context);
// Asks the engine module to take the changed settings up.
void RefreshEngine(const PageContext& context, int what);
