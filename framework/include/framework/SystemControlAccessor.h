// The framework's cached accessor of the system-control service.
#pragma once
#include "interfaces/QelSystemControl.h"

// create true: the cached service, created through the factory on first use. create false: takes
// the cached object out, releases it and returns null.
QUELVA_EXPORT QelSystemControl* GetSystemControl(bool create);
