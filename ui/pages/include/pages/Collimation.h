// A mode's collimator under the factory's collimation rule of the mode (the hardware page's
// switches): a mode whose collimation is not allowed offers no collimator and measures without
// it, whatever its configuration stored; with "overwrite in all configurations" the collimator
// chosen in one configuration is written into every configuration of the mode.
#pragma once
#include "interfaces/QelMode.h"
#include "platform/Types.h"
#include <functional>

struct PageContext;

namespace page {

// Whether the mode works with a collimator: it has one and its collimation is allowed.
bool CollimatorAvailable(QelMode* mode);
// Whether the mode's collimator is a choice the user has: not fixed and collimation allowed.
bool CollimatorOffered(QelMode* mode);
// Whether the mode measures through its switched collimator (not counting a fixed one).
bool CollimatorInUse(QelMode* mode);
// Whether the mode measures through a collimator: its switched one in use, or a fixed one.
bool Collimated(QelMode* mode);
// Stores the collimator switch of the mode's configuration, or of every configuration of the
// mode when its overwrite switch is on; E_ACCESSDENIED, storing nothing, for a collimator the
// rule does not allow.
plat::HRESULT StoreCollimator(const PageContext& context, QelMode& mode, bool on);
// Calls store for every configuration (method) of the mode; the first failure, else S_OK.
plat::HRESULT StoreInEveryConfiguration(const PageContext& context, int modeId,
                                        const std::function<plat::HRESULT(QelMode&)>& store);

} // namespace page
