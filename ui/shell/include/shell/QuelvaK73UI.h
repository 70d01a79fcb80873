// The analyser's UI component: forwards the system's events to the main dialog on the GUI
// thread, starts tests, and decides which errors the user sees.
#pragma once
#include "shell/QuelvaUI.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "platform/Time.h"
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CQuelvaK73UI : public CQuelvaUI {
public:
    // The ID the host registers the component under and gives it after creation.
    static constexpr const char16_t* kComponentId = u"{E6EBB5EA-AB7E-4031-AC16-F4DD880DD327}";
    static constexpr const char16_t* kOwnId = u"{484C9FB8-01FE-427c-8F7C-185A8F42E4A8}";
    static constexpr int kTestNormal = 0;
    static constexpr int kTestStart = 2;
    static constexpr int kTestCalCheck = 4;
    static constexpr unsigned kModeChangedMessage = 0x407;

    CQuelvaK73UI();
    ~CQuelvaK73UI() override;

    bool RunsToCompletion() override { return false; }
    bool Start(int priority = 0, std::intptr_t reserved = 0) override;
    void Stop() override;
    bool AttachComponent(QelObject* component) override;

    int OnAnalysisResult(QelObject* event, int) override;
    int OnSpectrumData(QelObject* event, int) override;
    int OnErrorReport(QelObject* report, int) override;
    int OnSystemStatus(QelObject* event, int) override;
    int OnInstrumentInfo(QelObject* event, int) override;
    int OnModeChanged(QelObject* mode, int) override;
    int OnEvent7CF3AC41(QelObject* event, int) override;
    int OnSystemStarted(QelObject* event, int) override;
    int OnEventA4F09E76(QelObject* event, int) override;

    virtual void ReportSystemError(QelErrorReport* report, int severity);
    virtual int OnSystemStartedRefresh(QelObject* event, int);
    virtual int OnSystemStateChanged(QelObject* event, int);
    // Posts the test command: a user message with the kind as its code and the sample name.
    virtual void PostTestCommand(int kind, int ignored);
    virtual void PostCommand3(QelObject* event);
    virtual void ForwardValueToSystem(unsigned value);
    virtual void ForwardCodeToSystem(int code);
    virtual void SendRecord16();
    virtual void SendRecordValue(int kind, float value, unsigned parameter);
    virtual void WriteInfoFields(const std::vector<std::u16string>& names, const std::vector<std::u16string>& values);
    virtual void PostCommand9(int a, int b);
    virtual void PostCommand4(int a);
    virtual bool GetStartFlag() { return startFlag_; }
    // Whether the system is ready for a test (its state 0, 4 or 5 while tests are enabled); the
    // option pages consult the calculation module only then.
    bool IsSystemReady() const;
    virtual plat::SYSTEMTIME* GetSystemStartTime(plat::SYSTEMTIME* out);

    QelEngine* GetEngine() { return engine_.Get(); }
    QelSystem* GetAttachedSystem() { return system_.Get(); }
    QelInstrument* GetAttachedInstrument() { return instrument_.Get(); }
    // The current mode with a reference added (null when none).
    QelMode* GetCurrentMode();

    // A time-stamped component log line: handed to the error handler as a report of severity 3.
    void LogComponentLine(int level, const char16_t* format, ...);

    // Where a fatal report ends the program (replaced by tests); runs on the GUI thread.
    static void SetTerminator(std::function<void(int exitCode)> terminator);
    // Where "the transfer tool" is ended on the disconnection code (replaced by tests).
    static void SetTransferToolEnder(std::function<void()> ender);

private:
    void OnGuiThread(QelObject* event, std::function<void(QelObject*)> work);
    QelPtr<QelSystem> system_;
    QelPtr<QelEngine> engine_;
    QelPtr<QelInstrument> instrument_;
    std::mutex modeLock_;
    QelPtr<QelMode> currentMode_;
    bool startFlag_ = false;
    plat::SYSTEMTIME startTime_{};
};

// The component creator the module registers with the factory.
plat::HRESULT CreateUiComponent(QelObject** out);
