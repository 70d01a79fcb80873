// Leaving the event hub.
#include "results/EventSubscription.h"
#include "pages/SystemAccess.h"

void EventSubscription::UnsubscribeAll() {
    QelEventHub* hub = nullptr;
    if (GetExistingEventHub(&hub) && hub) {
        hub->UnsubscribeAll(this);
        hub->Release();
    }
    object_.Reset();
}
