// The generic text entry page as a calling page sees it: it is given a prompt, the text to start
// from and the page to return to, and afterwards tells whether its text was saved.
#pragma once
#include <string>

class TextEntryPage {
public:
    virtual void BeginEntry(const std::u16string& prompt, const std::u16string& text, int returnPage) = 0;
    // True when the user left the page with its save button.
    virtual bool Saved() const = 0;
    virtual std::u16string EnteredText() const = 0;

protected:
    ~TextEntryPage() = default;
};
