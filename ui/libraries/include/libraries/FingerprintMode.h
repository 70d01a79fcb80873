// The library pages work on fingerprint libraries when the current mode's value 14 is set, on
// grade libraries otherwise (also with no current mode).
#pragma once
#include "interfaces/QelFingerprint.h"
#include "pages/PageContext.h"
#include <string>


bool IsFingerprintMode(const PageContext& context);
// The current mode's fingerprint library's numbers (the defaults when there are none stored).
FingerprintLibraryParams CurrentFingerprintParams(const PageContext& context);
// Asks the engine module to take the changed settings up.
void RefreshEngine(const PageContext& context, int what);

class QListWidget;
// Whether a row of the list holds the name, letter case ignored.
bool ListHoldsName(const QListWidget& list, const std::u16string& name);
// Removes the row; the previous row is selected, or row 0 when the first was removed.
void RemoveRowSelectingPrevious(QListWidget& list, int row);
