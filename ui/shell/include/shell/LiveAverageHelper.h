// Live and history averaging of results, shared by the main dialog and the result groups dialog:
// live averaging collects the next results until the required count (or the operator's stop)
// and has the system publish their average; history averaging marks stored results.
#pragma once
#include "shell/CheckboxAdapter.h"
#include "pages/PageContext.h"
#include "pages/ResultGroups.h"
#include "framework/QelObject.h"
#include <memory>
#include <optional>

class QWidget;

class CLiveAverageHelper {
public:
    static constexpr const char16_t* kLiveAverageEventId = u"{C79CF2AE-1CE7-4af0-B5D6-080A0EB7F76B}";
    static constexpr const char16_t* kModeChangedEventId = u"{01EFA08A-E7BD-43fb-8890-FEEC689F6958}";

    // The services come from the context (a copy is kept); without one, the process's own, reached
    // when first needed.
    explicit CLiveAverageHelper(const PageContext& context) : services_(context) {}
    CLiveAverageHelper() = default;
    CLiveAverageHelper(const CLiveAverageHelper&) = delete;
    CLiveAverageHelper& operator=(const CLiveAverageHelper&) = delete;
    virtual ~CLiveAverageHelper();

    // Stores the question and failure string ids and subscribes to LiveAverageEvent and
    // ModeChangedEvent: either ends live averaging with a published average (on the GUI thread).
    void SubscribeResultEvents(int questionId, int failureId);
    void UnsubscribeResultEvents();

    bool IsLiveAverageSupported();
    bool IsHistoryAverageSupported();
    void SetAutoWarn(bool on) { autoWarn_ = on; }
    void SetRequiredCount(int count) { required_ = count; }
    bool IsLiveAverageOn() const { return on_; }
    bool IsAsked() const { return asked_; }
    int RequiredCount() const { return required_; }

    // Nothing when averaging is on already; 0 = stop by hand.
    void StartLiveAverage(int requiredCount);
    // The operator's stop; 1 unless the average was computed (then the computation's answer).
    int StopLiveAverage(int messageId);
    // Offers a result; true when it was taken into the live average.
    bool AddResult(QelObject* result);
    // Ends live averaging with a published average; 1 when averaging was off.
    int EndLiveAverage();

    void UpdateLiveAverageButton(CheckboxAdapter& button, int state);
    void UpdateHistoryAverageButton(CheckboxAdapter& button, int state);
    void UpdateSelectionButton(CheckboxAdapter& button, QelObject* result);
    void ToggleResultSelection(CheckboxAdapter& button, QelObject* result);
    // The size of the average set (0 without the service).
    int SelectedCount();

    // Replaces the result-groups service (tests; null fetches it again on next use).
    void SetResultGroups(std::shared_ptr<ResultGroups> groups) { groups_ = std::move(groups); }

protected:
    int FinishLiveAverage(bool byHand);
    int ComputeAverage(bool publish);
    // The window the questions belong to.
    virtual QWidget* PromptParent() { return nullptr; }

private:
    ResultGroups* Groups();
    void SetEngineBusy(bool busy);
    const PageContext& Services();

    std::optional<PageContext> services_;
    std::shared_ptr<ResultGroups> groups_;
    bool on_ = false;
    bool autoWarn_ = false;
    bool asked_ = false;
    int required_ = 0;
    int questionId_ = 0;
    int failureId_ = 0;
    bool subscribed_ = false;
    std::shared_ptr<CLiveAverageHelper*> self_ = std::make_shared<CLiveAverageHelper*>(this);
};

// Whether the main dialog's Cal Check and Stop buttons may be used during a run: always with the
// hardware; with the simulated instrument (or none) only when the simulation allows it.
bool IsCalCheckAllowed(const PageContext& context);
bool IsStopAllowed(const PageContext& context);
