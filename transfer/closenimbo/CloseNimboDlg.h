// The handheld's closing program's dialog: tells the analyser program to quit and ends at once.
#pragma once
#include <QDialog>

class CCloseNimboDlg : public QDialog {
public:
    explicit CCloseNimboDlg(QWidget* parent = nullptr);
    // Tells the analyser program's window to quit and ends the dialog with 1; true.
    bool OnInitDialog();
};
