// The pages' password prompt.
#include "pages/PasswordPrompt.h"

namespace {
// Built on first use, so it is ready even during static initialisation.
PasswordPrompter& Prompter() {
    static PasswordPrompter prompter;
    return prompter;
}
} // namespace

void SetPasswordPrompter(PasswordPrompter prompter) { Prompter() = std::move(prompter); }

// Without a prompter the answer is false.
bool AskPassword(QWidget* parent, int kind) {
    const PasswordPrompter& ask = Prompter();
    return ask && ask(parent, kind);
}
