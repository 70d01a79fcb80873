// Leaving the event hub.
#include "results/EventSubscription.h"

void EventSubscription::UnsubscribeAll() {
    if (hub_) hub_->UnsubscribeAll(this);
    object_.Reset();
}
