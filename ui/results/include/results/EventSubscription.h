// An owner's event subscriptions and the service it holds while subscribed; UnsubscribeAll ends both.
#pragma once
#include "interfaces/QelEventHub.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelResultGroups.h"

class EventSubscription {
public:
    // hub: where the owner's handlers are (none: nothing to remove).
    explicit EventSubscription(QelEventHub* hub = nullptr) : hub_(hub) {}
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    virtual ~EventSubscription() = default;

    // Removes every handler of this owner from the event hub, then gives the held service back.
    void UnsubscribeAll();

protected:
    QelPtr<QelResultGroups> object_;

private:
    QelEventHub* hub_;
};
