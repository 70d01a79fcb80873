// The state machine: guarded state changes, announced on the machine's own worker.
#include "framework/QuelvaStateMachine.h"

// Holds a current and a previous state under one lock and announces them on the component's
// worker. SetState stores the pair and triggers an event; the worker then reads the pair as it
// stands at that moment, so changes made before it wakes merge into one notice.
CQuelvaStateMachine::CQuelvaStateMachine(const char16_t* instanceName)
    : CQuelvaComponent(kId, VersionRecord::Of(1, 0, 0, 27, 4, 2006), u"QuelvaStateMachine", instanceName) {
    stateEvent_ = AddEventHandler(this, &CQuelvaStateMachine::StateChangeEventHandler);
}

CQuelvaStateMachine::~CQuelvaStateMachine() {
    StopAndWait();
    stateChangeHandler_ = HandlerRecord{};
}

void CQuelvaStateMachine::Delete() { delete this; }

int CQuelvaStateMachine::StateChangeEventHandler(void* context, int a, int b) {
    return static_cast<CQuelvaStateMachine*>(context)->ProcessStateChange(a, b);
}

// State 0 is a request to announce the present pair again: it triggers the event, stores nothing
// and returns false. Going from 1 to 6 stores previous 1 and current 6.
bool CQuelvaStateMachine::SetState(int state) {
    plat::CriticalSectionLock guard(stateLock_);
    if (state == current_ && state != 0)
        return false;
    if (!CanChangeState(current_, state))
        return false;
    bool changed = false;
    if (state != 0) {
        previous_ = current_;
        current_ = state;
        changed = true;
    }
    TriggerEvent(stateEvent_);
    return changed;
}

bool CQuelvaStateMachine::CanChangeState(int, int) { return true; }

void CQuelvaStateMachine::OnStateChanged(int current, int previous) { stateChangeHandler_.Invoke(current, previous); }

int CQuelvaStateMachine::ProcessStateChange(int, int) {
    plat::CriticalSectionLock guard(stateLock_);
    // The handler runs with stateLock_ held, so other threads' state calls wait until it returns.
    OnStateChanged(current_, previous_);
    return 0;
}

bool CQuelvaStateMachine::Start(int priority, std::intptr_t reserved) {
    // Triggered before the worker exists; the event stays signalled until the worker's first wait
    // picks it up.
    SetState(0);
    return CQuelvaComponent::Start(priority, reserved);
}

int CQuelvaStateMachine::CurrentState() {
    plat::CriticalSectionLock guard(stateLock_);
    return current_;
}

int CQuelvaStateMachine::PreviousState() {
    plat::CriticalSectionLock guard(stateLock_);
    return previous_;
}
