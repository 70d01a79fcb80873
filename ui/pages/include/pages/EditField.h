// The text fields of the pages: on the analyser they are the shell's keyboard edits (a tap opens
// the on-screen keyboard with the field's prompt); the module entry installs the maker. Without
// one a field is a plain edit with its prompt as tool tip.
#pragma once
#include <functional>
#include <string>

class QLineEdit;
class QWidget;

using EditFieldMaker = std::function<QLineEdit*(QWidget* parent, const std::u16string& prompt)>;
void SetEditFieldMaker(EditFieldMaker maker);
QLineEdit* CreateEditField(QWidget* parent, const std::u16string& prompt = {});
