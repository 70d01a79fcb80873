// The built-in dialog UI component: used when no UI module can be had. It shows the system's
// status and sends the start and stop test commands through the event hub.
#pragma once
#include "shell/QuelvaUIInterface.h"
#include "interfaces/QelEventHub.h"

#include "BuiltInDialog.h"

#include <QPointer>
#include <atomic>

class CBuiltInUI : public CQuelvaUIInterface {
public:
    static constexpr const char16_t* kId = u"{7BE64A35-7F5A-4be8-B1D8-7C30B0B5EB86}";
    // Test command kinds of the user message.
    static constexpr int kStartTest = 2;
    static constexpr int kStopTest = 0;

    // Builds the window on the GUI thread.
    CBuiltInUI();
    ~CBuiltInUI() override;

    // Subscribes to the system's events, then starts the component thread.
    bool Start(int priority = 0, std::intptr_t reserved = 0) override;
    plat::HANDLE GetStartedEvent() override { return startedEvent_; }
    void SignalStarted() override;
    void RequestExit() override;
    void ClearMainWindow() override { mainWindow_ = nullptr; }
    QWidget* GetMainWindow() override;
    void SetMainWindow(QWidget*) override {}
    bool RunsToCompletion() override { return false; }
    void SetStartFlags(int flags) override { startFlags_ = flags; }
    int GetStartFlags() override { return startFlags_; }
    int OnAnalysisResult(QelObject*, int) override { return 0; }
    int OnSpectrumData(QelObject*, int) override { return 0; }
    int OnErrorReport(QelObject* report, int) override;
    int OnSystemStatus(QelObject* event, int) override;
    int OnExportProgress(QelObject*, int) override { return 0; }
    int OnInstrumentInfo(QelObject*, int) override { return 0; }
    int OnEventAD867BB5(QelObject*, int) override { return 0; }
    int OnModeChanged(QelObject*, int) override { return 0; }
    int OnEvent7CF3AC41(QelObject*, int) override { return 0; }
    int OnSystemStarted(QelObject* event, int) override;
    int OnEventA4F09E76(QelObject*, int) override { return 0; }
    QelMeasurementControl* GetMeasurementControl() override { return measurementControl_.load(); }
    void SetMeasurementControl(QelMeasurementControl* control) override;
    int SetValue(int value) override {
        value_ = value;
        return 0;
    }
    int GetValue(int* value) override {
        if (value) *value = value_;
        return 0;
    }

    // Posts the test command: a user message with the kind and the next sample name.
    void PostTestCommand(bool start);

private:
    // Shows the text from any thread.
    void ShowStatus(const QString& text);

    plat::HANDLE startedEvent_ = nullptr;
    QPointer<CBuiltInDialog> mainWindow_;
    QelEventHub* hub_ = nullptr;
    int startFlags_ = 0;
    int value_ = 0;
    int sampleNumber_ = 0;
    std::atomic<QelMeasurementControl*> measurementControl_{nullptr};
};
