// The holder of the result-groups service.
#include "results/ResultGroupsHolder.h"

QelResultGroups* GetResultGroups(QelPtr<QelResultGroups>& holder, QelSystem* system) {
    if (!holder && system) system->GetResultGroups(holder.Out());
    return holder.Get();
}
