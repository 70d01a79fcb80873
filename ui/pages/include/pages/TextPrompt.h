// A one-line text prompt for the pages below the shell, which owns the prompt dialog; the module
// entry installs it.
#pragma once
#include <functional>
#include <string>

class QWidget;

// True with text set to what was entered; false on Cancel.
using TextPrompt = std::function<bool(QWidget* parent, const std::u16string& title, const std::u16string& prompt,
                                      std::u16string& text)>;

// Null removes the prompt.
void SetTextPrompt(TextPrompt prompt);
// False (text untouched) when none is installed or the user cancelled.
bool PromptForText(QWidget* parent, const std::u16string& title, const std::u16string& prompt, std::u16string& text);
