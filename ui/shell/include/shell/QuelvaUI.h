// The generic UI component: its started event, main window, start flags and measurement
// control, and the subscriptions to the system's events.
#pragma once
#include "shell/QuelvaUIInterface.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelPtr.h"

// Keeps the state that the host sets and reads back through the interface, and answers each system
// event with a handler that does nothing and returns 0. A derived component therefore overrides
// just the handlers it needs, as CQuelvaK73UI does. SubscribeSystemEvents ties those handlers to
// the system, while Start holds the component thread back until the started event is signalled.
class CQuelvaUI : public CQuelvaUIInterface {
public:
    static constexpr const char16_t* kId = u"{3F7D53E9-6E0B-4416-96B3-EAA684EE35E1}";

    CQuelvaUI();
    ~CQuelvaUI() override;

    plat::HANDLE GetStartedEvent() override { return startedEvent_; }
    void SignalStarted() override;
    void RequestExit() override;
    void ClearMainWindow() override { mainWindow_ = nullptr; }
    QWidget* GetMainWindow() override { return mainWindow_; }
    void SetMainWindow(QWidget* window) override { mainWindow_ = window; }
    bool RunsToCompletion() override { return true; }
    void SetStartFlags(int flags) override { startFlags_ = flags; }
    int GetStartFlags() override { return startFlags_; }
    int OnAnalysisResult(QelObject*, int) override { return 0; }
    int OnSpectrumData(QelObject*, int) override { return 0; }
    int OnErrorReport(QelObject*, int) override { return 0; }
    int OnSystemStatus(QelObject*, int) override { return 0; }
    int OnExportProgress(QelObject*, int) override { return 0; }
    int OnInstrumentInfo(QelObject*, int) override { return 0; }
    int OnEventAD867BB5(QelObject*, int) override { return 0; }
    int OnModeChanged(QelObject*, int) override { return 0; }
    int OnEvent7CF3AC41(QelObject*, int) override { return 0; }
    int OnSystemStarted(QelObject*, int) override { return 0; }
    int OnEventA4F09E76(QelObject*, int) override { return 0; }
    // The pointer stays owned by measurementControl_ and is null while no control is set.
    QelMeasurementControl* GetMeasurementControl() override { return measurementControl_.Get(); }
    void SetMeasurementControl(QelMeasurementControl* control) override;
    int SetValue(int value) override {
        value_ = value;
        return 0;
    }
    // A null pointer is accepted and also returns 0, so the result does not tell whether a value
    // was written.
    int GetValue(int* value) override {
        if (value) *value = value_;
        return 0;
    }
    virtual void OnIdleHook() {}

    plat::HRESULT Initialize(std::intptr_t value) override {
        // The cast keeps 32 bits: on a 64-bit build 0x100000005 is stored as 5.
        initValue_ = static_cast<int>(value);
        return 0;
    }
    // Waits for the started event, then starts the component thread.
    bool Start(int priority = 0, std::intptr_t reserved = 0) override;

    // Subscribes the handlers, in the order the system expects; flag 0 subscribes results with 1.
    void SubscribeSystemEvents(QWidget* window, int flag);

protected:
    CQuelvaUI(const char16_t* id, const VersionRecord& version, const char16_t* className);
    QelPtr<QelEventHub> hub_;

private:
    void Construct();
    int initValue_ = 0;
    plat::HANDLE startedEvent_ = nullptr;
    // A raw pointer, which Qt does not reset when the widget is destroyed; ClearMainWindow has to
    // run before then, or GetMainWindow hands out a dangling pointer.
    QWidget* mainWindow_ = nullptr;
    int startFlags_ = 0;
    QelPtr<QelMeasurementControl> measurementControl_;
    // Independent of initValue_ and startFlags_; reads as 0 until SetValue is called.
    int value_ = 0;
};
