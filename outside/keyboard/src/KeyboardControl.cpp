// The on-screen keyboard control.
#include "keyboard/KeyboardControl.h"
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace {

// Character rows of the two layouts; one button per position, relabelled on a layout switch.
constexpr std::array<const char16_t*, 4> kLatinRows = {u"1234567890-", u"qwertyuiop.", u"asdfghjkl_/",
                                                       u"zxcvbnm,@:\\"};
// Each row must be as long as its Latin counterpart, here 11 characters, because the buttons are
// made from the Latin rows. A shorter row would leave blank captions, a longer one characters that
// no key reaches.
constexpr std::array<const char16_t*, 4> kCyrillicRows = {u"1234567890-", u"йцукенгшщзх", u"фывапролджэ",
                                                          u"ячсмитьбюъё"};

const char* kPositionProperty = "keyPosition";

} // namespace

KeyboardControl::KeyboardControl(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    // Neither the control nor its buttons take the focus on a tap, so the caret stays in the edit
    // line being typed into.
    setFocusPolicy(Qt::NoFocus);
    BuildKeys();
}

void KeyboardControl::BuildKeys() {
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(2, 2, 2, 2);
    for (int row = 0; row < static_cast<int>(kLatinRows.size()); ++row) {
        const QString keys = QString::fromUtf16(kLatinRows[row]);
        for (int column = 0; column < keys.size(); ++column) {
            auto* button = new QPushButton(this);
            button->setFocusPolicy(Qt::NoFocus);
            // Row and column are packed into one number that Relabel unpacks with / 100 and % 100:
            // the Latin "d" is row 2, column 2, so 202. This works while a row has fewer than 100
            // keys.
            button->setProperty(kPositionProperty, row * 100 + column);
            grid->addWidget(button, row, column);
            // The caption is read at the moment of the click, so one connection serves both
            // layouts and both cases.
            connect(button, &QPushButton::clicked, this, [this, button]() { PressKey(button->text()); });
        }
    }
    // The spans add up to 11, the number of columns in the character rows above.
    const std::array<std::pair<const char*, int>, 5> specials = {
        {{"Shift", 2}, {"Lang", 2}, {"Space", 3}, {"Back", 2}, {"Enter", 2}}};
    int column = 0;
    for (const auto& special : specials) {
        const char* name = special.first;
        const int span = special.second;
        auto* button = new QPushButton(QString::fromLatin1(name), this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(QString::fromLatin1(name));
        grid->addWidget(button, static_cast<int>(kLatinRows.size()), column, 1, span);
        column += span;
        connect(button, &QPushButton::clicked, this, [this, name]() { PressKey(QString::fromLatin1(name)); });
    }
    Relabel();
}

void KeyboardControl::Relabel() {
    const auto& rows = cyrillic_ ? kCyrillicRows : kLatinRows;
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const QVariant position = button->property(kPositionProperty);
        // The special keys carry no position and keep their captions.
        if (!position.isValid()) continue;
        const QString keys = QString::fromUtf16(rows[position.toInt() / 100]);
        QString caption = keys.mid(position.toInt() % 100, 1);
        if (shift_) caption = caption.toUpper();
        button->setText(caption);
    }
}

QPushButton* KeyboardControl::KeyButton(const QString& caption) const {
    // Compares with the current captions, so "q" is not found while shift is on or the Cyrillic
    // layout is shown.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

void KeyboardControl::SetTarget(QLineEdit* target) { target_ = target; }

void KeyboardControl::TypeText(const QString& text) {
    // The target is a QPointer and turns null when the edit line is destroyed. Inserting replaces
    // a selection, if there is one.
    if (target_ && !target_->isReadOnly()) target_->insert(text);
}

// Special names are longer than one character, so they cannot clash with a character key. Other
// longer names are ignored.
void KeyboardControl::PressKey(const QString& key) {
    if (key == QLatin1String("Shift")) {
        shift_ = !shift_;
        Relabel();
    } else if (key == QLatin1String("Lang")) {
        cyrillic_ = !cyrillic_;
        Relabel();
    } else if (key == QLatin1String("Space")) {
        TypeText(QStringLiteral(" "));
    } else if (key == QLatin1String("Back")) {
        if (target_ && !target_->isReadOnly()) target_->backspace();
    } else if (key == QLatin1String("Enter")) {
        if (reportEnter_) emit keyReported(kEnterKey);
    } else if (key.size() == 1) {
        // Typing comes before the shift is dropped. The shift ends even if no edit line took the
        // character, while Space and Back leave it on.
        TypeText(key);
        if (shift_) {
            // One shifted character, as on a phone keyboard.
            shift_ = false;
            Relabel();
        }
    }
}
