// The main window: status, last error, current mode and last result.
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SettingWrappers.h"
#include "interfaces/QelMessages.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QVBoxLayout>

namespace {

QString Q(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

} // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QWidget(parent), status_(new QLabel(this)), error_(new QLabel(this)), mode_(new QLabel(this)),
      result_(new QLabel(this)) {
    plat::gui::SetControlId(this, kDialogId);
    plat::gui::SetControlId(status_, kStatusLabel);
    plat::gui::SetControlId(error_, kErrorLabel);
    plat::gui::SetControlId(mode_, kModeLabel);
    plat::gui::SetControlId(result_, kResultLabel);
    auto* layout = new QVBoxLayout(this);
    for (QLabel* label : {mode_, status_, result_, error_}) layout->addWidget(label);
    layout->addStretch();
    setWindowTitle(QStringLiteral("Quelva"));
    setMinimumSize(807, 645);
}

void CMainDlg::OnResultArrived(QelObject* result) {
    auto* event = static_cast<QelEvent*>(result);
    std::u16string sample;
    if (result && SUCCEEDED(GetEventPropertyString(event, u"SampleName", sample))) result_->setText(Q(sample));
}

void CMainDlg::OnSystemStatus(QelObject* statusEvent) {
    if (!statusEvent) return;
    const char16_t* id = statusEvent->GetID();
    if (!id || std::u16string_view(id) != kSystemStatusEventId) return;
    auto* status = static_cast<QelSystemStatusEvent*>(statusEvent);
    status_->setText(Q(plat::Format(u"0x%05X  %d%%", status->GetStatusWord(), status->GetProgress())));
}

void CMainDlg::OnModeChanged(int modeId) { mode_->setText(Q(plat::Format(u"%d", modeId))); }

void CMainDlg::SetLastError(const std::u16string& text) {
    error_->setText(Q(text));
    errorFlag_ = true;
}

plat::gui::LRESULT CMainDlg::OnMessage(unsigned message, plat::gui::WPARAM, plat::gui::LPARAM) {
    if (message == CQuelvaK73UI::kModeChangedMessage) update();
    return 0;
}
