// The main window of the analyser UI: the link the UI component forwards the system's events
// to. It shows the system status, the last error and the last result's sample.
#pragma once
#include "shell/MainDialogLink.h"
#include "platform/gui/Messages.h"
#include <QLabel>
#include <QWidget>

class CMainDlg : public QWidget, public MainDialogLink, public plat::gui::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 102;
    static constexpr int kStatusLabel = 1001;
    static constexpr int kErrorLabel = 1002;
    static constexpr int kModeLabel = 1003;
    static constexpr int kResultLabel = 1004;

    explicit CMainDlg(QWidget* parent = nullptr);

    QWidget* Window() override { return this; }
    void OnResultArrived(QelObject* result) override;
    void OnSystemStatus(QelObject* statusEvent) override;
    void OnInstrumentInfo(QelObject*) override {}
    void OnSpectrumData(QelObject*) override {}
    void OnReferenceResult(QelObject*) override {}
    void OnModePageEvent(QelObject*) override {}
    void EnableModePage(bool enabled) override { modePageEnabled_ = enabled; }
    void OnModeChanged(int modeId) override;
    void UpdateButtons() override {}
    void SetLastError(const std::u16string& text) override;
    void SetSelectedMode(int modeId) override { selectedMode_ = modeId; }
    void OnSettingsErrorReport(QelObject*) override {}
    void OnSettingsInstrumentInfo(QelObject*) override {}

    plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM lParam) override;

    bool HasError() const { return errorFlag_; }
    int SelectedMode() const { return selectedMode_; }
    bool IsModePageEnabled() const { return modePageEnabled_; }

private:
    QLabel* status_;
    QLabel* error_;
    QLabel* mode_;
    QLabel* result_;
    bool errorFlag_ = false;
    bool modePageEnabled_ = false;
    int selectedMode_ = -1;
};
