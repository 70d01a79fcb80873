// One line of text asked of the user: on the analyser the shell's text dialog with its keyboard
// field (the module entry installs it). Without one nothing is asked and the answer is Cancel.
#pragma once
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The entered text; none on Cancel.
using TextPrompter =
    std::function<std::optional<std::u16string>(QWidget* parent, const std::u16string& title, const std::u16string& prompt)>;
void SetTextPrompter(TextPrompter prompter);
std::optional<std::u16string> PromptForText(QWidget* parent, const std::u16string& title, const std::u16string& prompt);
