// The contract between the host and a user-interface component: how the host attaches, starts,
// shows and stops it, and the handlers through which the system hands it data, status, results
// and errors. Header only: the host and every UI module share it.
#pragma once
#include "framework/QuelvaComponent.h"
#include "platform/Kernel.h"

class QWidget;
class QelMeasurementControl;

class CQuelvaUIInterface : public CQuelvaComponent {
public:
    virtual plat::HANDLE GetStartedEvent() = 0;
    virtual void SignalStarted() = 0;
    virtual void RequestExit() = 0;
    virtual void ClearMainWindow() = 0;
    virtual QWidget* GetMainWindow() = 0;
    virtual void SetMainWindow(QWidget* window) = 0;
    virtual bool RunsToCompletion() = 0;
    virtual void SetStartFlags(int flags) = 0;
    virtual int GetStartFlags() = 0;
    // Event handlers: (event object, second argument); the result is not read.
    virtual int OnAnalysisResult(QelObject* event, int) = 0;
    virtual int OnSpectrumData(QelObject* event, int) = 0;
    virtual int OnErrorReport(QelObject* report, int) = 0;
    virtual int OnSystemStatus(QelObject* event, int) = 0;
    virtual int OnExportProgress(QelObject* event, int) = 0;
    virtual int OnInstrumentInfo(QelObject* event, int) = 0;
    virtual int OnEventAD867BB5(QelObject* event, int) = 0;
    virtual int OnModeChanged(QelObject* mode, int) = 0;
    virtual int OnEvent7CF3AC41(QelObject* event, int) = 0;
    virtual int OnSystemStarted(QelObject* event, int) = 0;
    virtual int OnEventA4F09E76(QelObject* event, int) = 0;
    virtual QelMeasurementControl* GetMeasurementControl() = 0;
    virtual void SetMeasurementControl(QelMeasurementControl* control) = 0;
    virtual int SetValue(int value) = 0;
    virtual int GetValue(int* value) = 0;

protected:
    CQuelvaUIInterface(const char16_t* id, const VersionRecord& version, const char16_t* className)
        : CQuelvaComponent(id, version, className, nullptr), creatorThread_(plat::GetCurrentThreadId()) {}
    // The thread that created the component; SubscribeSystemEvents takes the caller's.
    plat::DWORD creatorThread_;
};
