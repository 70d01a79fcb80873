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

class CK73Button;
class CLibInputDlg;
class CSetupBaseFormView;
class QBoxLayout;
class QString;
class QVBoxLayout;
// The fingerprint pages' layout: a title above a list with a column of buttons beside it; the
// list, and in side the column the buttons go into.
QListWidget* AddTitledList(QVBoxLayout& layout, int titleId, const QString& title, int listId,
                           QVBoxLayout*& side);
CK73Button* AddSideButton(CSetupBaseFormView& page, QVBoxLayout& side, int id, const QString& text);
// Opens nothing: fills the name entry page for a name that only comes back to ownerPage.
void PrepareNameEntry(CLibInputDlg& entry, const std::u16string& caption, const std::u16string& prompt,
                      const std::u16string& text, int mode, int ownerPage);
