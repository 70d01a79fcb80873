// Message boxes with the Windows button and icon flags, shown through a replaceable prompter
// so that tests script the answer. A box asked for from any thread is shown by the GUI thread.
#pragma once
#include "platform/Types.h"
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace plat::gui {

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class QUELVA_EXPORT Prompter {
public:
    virtual ~Prompter();
    // Runs on the GUI thread; returns an ID* answer.
    virtual int Ask(QWidget* parent, const std::u16string& text, const std::u16string& caption, unsigned type) = 0;
};

// Replaces the prompter (null restores the Qt one); returns the previous one.
QUELVA_EXPORT std::shared_ptr<Prompter> SetPrompter(std::shared_ptr<Prompter> prompter);

// The captions of the boxes' buttons, for a program whose texts are not the toolkit's English;
// an empty text keeps the toolkit's. Answers the previous ones.
struct ButtonTexts {
    std::u16string ok, cancel, yes, no, retry;
};
QUELVA_EXPORT ButtonTexts SetButtonTexts(ButtonTexts texts);

// Shows the box on the GUI thread (blocking the caller until it is answered).
QUELVA_EXPORT int MessageBox(QWidget* parent, std::u16string_view text, std::u16string_view caption, unsigned type);

} // namespace plat::gui
