// The pages' one-line text prompt.
#include "pages/TextPrompt.h"

namespace {
// Keeps one replaceable prompt function, created empty on first use; PromptForText forwards to it
// and returns nullopt while none is set.
TextPrompter& Prompter() {
    static TextPrompter prompter;
    return prompter;
}
} // namespace

void SetTextPrompter(TextPrompter prompter) { Prompter() = std::move(prompter); }

std::optional<std::u16string> PromptForText(QWidget* parent, const std::u16string& title, const std::u16string& prompt) {
    if (const TextPrompter& ask = Prompter()) return ask(parent, title, prompt);
    return std::nullopt;
}
