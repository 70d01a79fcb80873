// A component with a current and a previous state that announces every change on its own worker.
#pragma once
#include "framework/QuelvaComponent.h"

class QUELVA_EXPORT CQuelvaStateMachine : public CQuelvaComponent {
public:
    static constexpr const char16_t* kId = u"{3F86C34A-F77B-45f6-B819-44CD6FAC1B8C}";

    explicit CQuelvaStateMachine(const char16_t* instanceName = nullptr);
    ~CQuelvaStateMachine() override;

    // True when the state changed; 0 only re-announces the current state.
    virtual bool SetState(int state);
    // Veto hook; the base allows every change.
    virtual bool CanChangeState(int current, int requested);
    // Invokes the state-change handler with (current, previous).
    virtual void OnStateChanged(int current, int previous);
    virtual int ProcessStateChange(int, int);

    // Announces the current state, then starts the component.
    bool Start(int priority = 0, std::intptr_t reserved = 0) override;
    void Delete() override;

    int CurrentState();
    int PreviousState();

protected:
    // Filled by a derived class.
    HandlerRecord stateChangeHandler_;

private:
    static int StateChangeEventHandler(void* context, int, int);

    int current_ = 1;
    int previous_ = 1;
    int stateEvent_ = kNoEvent;
    plat::CriticalSection stateLock_;
};
