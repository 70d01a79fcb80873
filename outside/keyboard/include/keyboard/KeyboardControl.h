// The on-screen keyboard control: rows of touch keys that type into one edit line (Latin and
// Cyrillic layouts, shift, backspace, space) and report the Enter key to the dialog around it.
#pragma once
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

class KeyboardControl : public QWidget {
    Q_OBJECT
public:
    // Other windows recognise the control by this title (an edit losing the focus to it stays open).
    static constexpr const char* kWindowTitle = "QEL_KEYBOARD_CONTROL";
    static constexpr int kEnterKey = 13;

    explicit KeyboardControl(QWidget* parent = nullptr);

    // The edit line the keys type into; null detaches it.
    void SetTarget(QLineEdit* target);
    QLineEdit* Target() const { return target_; }
    // Whether Enter is reported (keyReported) at all; off, Enter does nothing.
    void SetReportEnter(bool on) { reportEnter_ = on; }
    bool ReportsEnter() const { return reportEnter_; }

    // Presses one key as a tap does. Keys are named by their caption; the special keys are
    // "Shift", "Lang", "Space", "Back" and "Enter".
    void PressKey(const QString& key);
    bool IsShifted() const { return shift_; }
    bool IsCyrillic() const { return cyrillic_; }
    // The button of a key as it is captioned now (null when the layout has none).
    QPushButton* KeyButton(const QString& caption) const;

signals:
    void keyReported(int key);

private:
    void BuildKeys();
    void Relabel();
    void TypeText(const QString& text);

    QPointer<QLineEdit> target_;
    bool reportEnter_ = false;
    bool shift_ = false;
    bool cyrillic_ = false;
};
