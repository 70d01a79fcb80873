// The installed text prompt.
#include "pages/TextPrompt.h"
#include <utility>

namespace {
TextPrompt& Installed() {
    static TextPrompt prompt;
    return prompt;
}
} // namespace

void SetTextPrompt(TextPrompt prompt) { Installed() = std::move(prompt); }

bool PromptForText(QWidget* parent, const std::u16string& title, const std::u16string& prompt, std::u16string& text) {
    const TextPrompt& installed = Installed();
    return installed && installed(parent, title, prompt, text);
}
