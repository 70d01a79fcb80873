// Message boxes through a replaceable prompter, always shown by the GUI thread.
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <mutex>
#include <utility>

namespace plat::gui {
namespace {

// Message boxes go through a shared Prompter, which MessageBox fetches and calls on the GUI
// thread, handing the answer back to its caller. QtPrompter serves when no other is set. The
// prompter and the button texts each have a mutex, held only to copy or swap them, so neither is
// locked while a box is open.
QString ToQString(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::mutex gTextsMutex;
ButtonTexts gTexts;

ButtonTexts CurrentTexts() {
    std::lock_guard lock(gTextsMutex);
    return gTexts;
}

class QtPrompter : public Prompter {
public:
    int Ask(QWidget* parent, const std::u16string& text, const std::u16string& caption, unsigned type) override {
        QMessageBox box(parent);
        box.setText(ToQString(text));
        box.setWindowTitle(ToQString(caption));
        // The type packs its choices into separate bits: this mask picks the icon, and the low
        // four bits below pick the set of buttons.
        switch (type & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        struct Button {
            QMessageBox::StandardButton qt;
            int id;
        };
        std::vector<Button> buttons;
        switch (type & 0xF) {
        case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: buttons = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::StandardButtons all;
        for (const Button& b : buttons) all |= b.qt;
        box.setStandardButtons(all);
        const ButtonTexts texts = CurrentTexts();
        // The box returns null for buttons it does not have, and an empty text keeps Qt's own
        // caption.
        for (const auto& [qt, text] : {std::pair{QMessageBox::Ok, &texts.ok}, std::pair{QMessageBox::Cancel, &texts.cancel},
                                       std::pair{QMessageBox::Yes, &texts.yes}, std::pair{QMessageBox::No, &texts.no},
                                       std::pair{QMessageBox::Retry, &texts.retry}})
            if (QAbstractButton* button = box.button(qt); button && !text->empty()) button->setText(ToQString(*text));
        // The second button becomes the default only if there is one, so a plain OK box ignores
        // the flag.
        const std::size_t defIndex = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
        box.setDefaultButton(buttons[defIndex].qt);
        const int answer = box.exec();
        for (const Button& b : buttons)
            if (answer == b.qt) return b.id;
        // Reached when the result matches no button: a Yes/No box then answers No, a box with one
        // button OK, and the others Cancel.
        return buttons.size() > 1 ? (type & 0xF) == MB_YESNO ? IDNO : IDCANCEL : IDOK;
    }
};

std::mutex gMutex;
std::shared_ptr<Prompter> gPrompter;

// The caller gets its own shared pointer, so a prompter replaced during Ask lives until that call
// ends.
std::shared_ptr<Prompter> CurrentPrompter() {
    std::lock_guard lock(gMutex);
    if (!gPrompter) gPrompter = std::make_shared<QtPrompter>();
    return gPrompter;
}

} // namespace

Prompter::~Prompter() = default;

// Returns null if no prompter was set or used before. Setting null brings the Qt prompter back on
// the next use.
std::shared_ptr<Prompter> SetPrompter(std::shared_ptr<Prompter> prompter) {
    std::lock_guard lock(gMutex);
    std::shared_ptr<Prompter> old = std::move(gPrompter);
    gPrompter = std::move(prompter);
    return old;
}

ButtonTexts SetButtonTexts(ButtonTexts texts) {
    std::lock_guard lock(gTextsMutex);
    std::swap(gTexts, texts);
    return texts;
}

int MessageBox(QWidget* parent, std::u16string_view text, std::u16string_view caption, unsigned type) {
    const std::shared_ptr<Prompter> prompter = CurrentPrompter();
    // Ask takes whole strings, so the views are copied first.
    const std::u16string t(text);
    const std::u16string c(caption);
    int answer = IDCANCEL;
    // The lambda refers to locals of this call, so it has to finish before the return.
    RunOnGuiThread([&]() { answer = prompter->Ask(parent, t, c, type); }, true);
    return answer;
}

} // namespace plat::gui
