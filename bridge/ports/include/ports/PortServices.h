// What a hardware port is given to work with: where it reports, and the clock of its waits.
#pragma once
#include "devices/Clock.h"
#include "ports/PortDiagnostics.h"

struct PortServices {
    PortDiagnostics* diagnostics = nullptr;  // null: the process default (SetDefaultPortDiagnostics)
    dev::Clock* clock = nullptr;             // null: the machine's clock
};

// The diagnostics every port without its own uses; null restores the silent one.
void SetDefaultPortDiagnostics(PortDiagnostics* diagnostics);
PortDiagnostics& DefaultPortDiagnostics();
