// The password prompt of an access level that a page asks before it opens: on the analyser the
// shell's password dialog (the module entry installs it). Without one nothing is asked and the
// answer is a refusal.
#pragma once
#include <functional>

class QWidget;

// True only when the right password of the kind was entered.
using PasswordPrompter = std::function<bool(QWidget* parent, int kind)>;
void SetPasswordPrompter(PasswordPrompter prompter);
bool AskPassword(QWidget* parent, int kind);
