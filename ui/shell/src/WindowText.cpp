// Window text helpers over the widget kinds the pages use.
#include "shell/WindowText.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <limits>

QString GetWindowText(const QWidget* window) {
    if (!window) return QString();
    if (auto* label = qobject_cast<const QLabel*>(window)) return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(window)) return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(window)) return button->text();
    if (auto* text = qobject_cast<const QTextEdit*>(window)) return text->toPlainText();
    return window->windowTitle();
}

void SetWindowText(QWidget* window, const QString& text) {
    if (!window) return;
    if (auto* label = qobject_cast<QLabel*>(window))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(window))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(window))
        button->setText(text);
    else if (auto* plain = qobject_cast<QTextEdit*>(window))
        plain->setPlainText(text);
    else
        window->setWindowTitle(text);
}

void SetWindowInt(QWidget* window, int value) { SetWindowText(window, QString::number(value)); }

int LeadingInt(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max() + 1LL;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int GetWindowInt(const QWidget* window) { return LeadingInt(GetWindowText(window)); }
