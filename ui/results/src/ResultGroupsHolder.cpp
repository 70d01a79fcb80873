// The holder of the result-groups service.
#include "results/ResultGroupsHolder.h"
#include "pages/SystemAccess.h"

QelResultGroups* GetResultGroups(QelPtr<QelResultGroups>& holder, QelSystem* system) {
    if (!holder && system) system->GetResultGroups(holder.Out());
    return holder.Get();
}

QelResultGroups* GetResultGroups(QelPtr<QelResultGroups>& holder) {
    return GetResultGroups(holder, holder ? nullptr : GetSystem(true));
}
