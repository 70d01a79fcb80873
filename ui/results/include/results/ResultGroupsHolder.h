// The result-groups service, obtained once from the system service and kept by its holder.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelResultGroups.h"
#include "interfaces/QelSystem.h"

// Fills an empty holder through QelSystem::GetResultGroups; the held object (null without one).
QelResultGroups* GetResultGroups(QelPtr<QelResultGroups>& holder, QelSystem* system);
