// The on-screen keyboard for edit fields of the folders below the shell, which owns the keyboard:
// on the touch platform a tap on such a field opens it, as it does on the shell's keyboard field.
// The module installs the keyboard.
#pragma once
#include <functional>
#include <string>

class QLineEdit;

// Edits the field's text on the keyboard; false when it did not open or was cancelled.
using FieldKeyboard = std::function<bool(QLineEdit* field, const std::u16string& prompt)>;

// Null removes the keyboard.
void SetFieldKeyboard(FieldKeyboard keyboard);
// Edits the field's text on the installed keyboard at once; false when none is installed, it did
// not open or the user cancelled it.
bool EditWithFieldKeyboard(QLineEdit* field, const std::u16string& prompt);
// From now on a tap on the field opens the keyboard on the touch platform; elsewhere the field is
// an ordinary edit field.
void UseFieldKeyboard(QLineEdit* field, const std::u16string& prompt);
