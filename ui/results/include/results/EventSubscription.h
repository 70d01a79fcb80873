// An owner's event subscriptions and the service it holds while subscribed; UnsubscribeAll ends both.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelResultGroups.h"

class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    virtual ~EventSubscription() = default;

    // Removes every handler of this owner from the existing event hub (none: nothing to remove),
    // then gives the held service back.
    void UnsubscribeAll();

protected:
    QelPtr<QelResultGroups> object_;
};
