// Window text helpers over the widget kinds the pages use.
#include "shell/WindowText.h"
#include "pages/PageText.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <limits>

// Reads and writes a widget's text wherever its kind keeps it, falling back to the window title.
// Getter and setter try the same kinds in the same order, so a text is read from the place it was
// written to. The integer helpers go through this pair. A null widget reads as empty and ignores
// writes.
QString GetWindowText(const QWidget* window) {
    if (!window) return QString();
    if (auto* label = qobject_cast<const QLabel*>(window)) return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(window)) return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(window)) return button->text();
    // Plain text here and in the setter, so markup is not interpreted.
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

int GetWindowInt(const QWidget* window) { return LeadingInteger(GetWindowText(window)); }
