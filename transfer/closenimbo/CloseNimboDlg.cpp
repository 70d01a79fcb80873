// The closing program's dialog over the handheld's window list.
#include "CloseNimboDlg.h"
#include "DeviceState.h"
#include "platform/gui/Controls.h"
#include <QLabel>

CCloseNimboDlg::CCloseNimboDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("CloseNimbo"));
    setFixedSize(plat::gui::DluRect(0, 0, 148, 75).size());
    auto* text = new QLabel(this);
    plat::gui::SetControlId(text, 1000);
}

bool CCloseNimboDlg::OnInitDialog() {
    // Only the first window found is told; nothing waits for it to end.
    rapisim::DeviceState::CloseAnalyserProgram();
    done(1);
    return true;
}
