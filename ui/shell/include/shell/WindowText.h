// A window's text as an integer: labels, edits and buttons.
#pragma once
#include <QString>
#include <QWidget>

// The integer in decimal ("%i").
void SetWindowInt(QWidget* window, int value);
// The leading number of the text (after white space, with an optional sign); 0 when none.
int GetWindowInt(const QWidget* window);
// The window's text (label, edit, button or window title) and setting it.
QString GetWindowText(const QWidget* window);
void SetWindowText(QWidget* window, const QString& text);
