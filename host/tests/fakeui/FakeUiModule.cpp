// A UI module for the host's tests: registers one UI component while it loads; the component
// keeps what the host hands it and shows a plain window.
#include "FakeUiIds.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelSystemControl.h"
#include "shell/QuelvaUIInterface.h"

#include <QWidget>
#include <atomic>
#include <memory>

namespace {

// Registers a creator for one UI component as the module loads, so that a factory request for its
// ID builds a FakeUi. HostTestUiConfigure sets the two flags below, and each component copies them
// in its constructor, so a call affects only components made after it. A component shows its
// window at once, keeps a started event and one counted measurement control for its lifetime, and
// answers the event callbacks with 0 without looking at their arguments.
std::atomic<bool> gRunsToCompletion{false};
std::atomic<bool> gNeverStarts{false};

class FakeUi : public CQuelvaUIInterface {
public:
    FakeUi()
        : CQuelvaUIInterface(kFakeUiOwnId, VersionRecord::Of(1, 0, 0, 1, 1, 2020), u"HostTestUI"),
          runsToCompletion_(gRunsToCompletion.load()), neverStarts_(gNeverStarts.load()),
          window_(std::make_unique<QWidget>()) {
        started_ = plat::CreateEvent(true, false);
        // As the analyser UI's main dialog does while it is made: the platform decides its frame.
        // The window keeps the answer for the tests.
        QelObject* control = nullptr;
        // If no control can be had, the property stays unset, which a reader can tell from a
        // stored false.
        if (plat::Succeeded(QelCreateObjectClient(kQelSystemControlId, &control)) && control) {
            window_->setProperty(kEmbeddedPlatformProperty,
                                 static_cast<QelSystemControl*>(control)->IsEmbeddedPlatform());
            control->Release();
        }
        window_->show();
    }
    // The component stops first, while the event handle and the control still exist; the window
    // goes last, with its member.
    ~FakeUi() override {
        StopAndWait();
        if (QelMeasurementControl* control = control_.load()) control->Release();
        plat::CloseHandle(started_);
    }

    bool Start(int priority, std::intptr_t reserved) override {
        // Reports success but leaves the started event unset and skips the base start, so a caller
        // sees an accepted start that never completes.
        if (neverStarts_) return true;
        SignalStarted();
        return CQuelvaComponent::Start(priority, reserved);
    }
    plat::HANDLE GetStartedEvent() override { return started_; }
    void SignalStarted() override { plat::SetEvent(started_); }
    void RequestExit() override {}
    void ClearMainWindow() override { window_.reset(); }
    QWidget* GetMainWindow() override { return window_.get(); }
    void SetMainWindow(QWidget*) override {}
    bool RunsToCompletion() override { return runsToCompletion_; }
    void SetStartFlags(int flags) override { flags_ = flags; }
    int GetStartFlags() override { return flags_; }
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
    // The pointer is lent without an extra reference; it holds only as long as this component
    // keeps the control.
    QelMeasurementControl* GetMeasurementControl() override { return control_.load(); }
    void SetMeasurementControl(QelMeasurementControl* control) override {
        // The new reference is taken before the old one is dropped, so setting the same control
        // again cannot release its last reference. The exchange hands each old pointer to exactly
        // one caller, and null just clears the slot.
        if (control) control->AddRef();
        if (QelMeasurementControl* old = control_.exchange(control)) old->Release();
    }
    int SetValue(int) override { return 0; }
    int GetValue(int* value) override {
        if (value) *value = 0;
        return 0;
    }

private:
    bool runsToCompletion_;
    bool neverStarts_;
    std::unique_ptr<QWidget> window_;
    plat::HANDLE started_ = nullptr;
    int flags_ = 0;
    std::atomic<QelMeasurementControl*> control_{nullptr};
};

plat::HRESULT CreateFakeUi(QelObject** out) {
    *out = new FakeUi();
    return plat::S_OK;
}

struct RegisterFakeUi {
    // Runs as a static constructor during the load, so the creator is known before anyone can call
    // into the module.
    RegisterFakeUi() { QelRegisterInterfaceClient(kFakeUiId, kQelRegisterCreator, &CreateFakeUi); }
} gRegisterFakeUi;

} // namespace

extern "C" QUELVA_EXPORT void HostTestUiConfigure(int runsToCompletion, int neverStarts) {
    // Any nonzero value counts as true: (1, 0) gives components that report running to completion
    // and start normally.
    gRunsToCompletion = runsToCompletion != 0;
    gNeverStarts = neverStarts != 0;
}
