/*
 * Answers whether a mode may use, offers or is using a collimator, and stores the on/off switch.
 * The queries accept a null mode and return false. StoreCollimator saves in the given mode or,
 * with the overwrite setting, through StoreInEveryConfiguration.
 */
#include "pages/Collimation.h"
#include "pages/PageContext.h"

namespace page {

bool CollimatorAvailable(QelMode* mode) { return mode && mode->UsesCollimator() && mode->IsCollimationAllowed(); }

bool CollimatorOffered(QelMode* mode) { return mode && !mode->UsesFixedCollimator() && mode->IsCollimationAllowed(); }

bool CollimatorInUse(QelMode* mode) { return mode && mode->IsCollimationAllowed() && mode->IsCollimatorEnabled(); }

bool Collimated(QelMode* mode) { return mode && (CollimatorInUse(mode) || mode->UsesFixedCollimator()); }

plat::HRESULT StoreCollimator(const PageContext& context, QelMode& mode, bool on) {
    // Only switching on needs permission; switching off is possible even where collimation is not
    // allowed.
    if (on && !mode.IsCollimationAllowed()) return plat::E_ACCESSDENIED;
    auto store = [on](QelMode& configuration) {
        const plat::HRESULT hr = configuration.SetCollimatorEnabled(on);
        return plat::Failed(hr) ? hr : configuration.Save();
    };
    if (!mode.GetCollimationOverwrite()) return store(mode);
    return StoreInEveryConfiguration(context, mode.GetModeId(), store);
}

plat::HRESULT StoreInEveryConfiguration(const PageContext& context, int modeId,
                                        const std::function<plat::HRESULT(QelMode&)>& store) {
    if (!context.modeManager) return plat::E_FAIL;
    plat::HRESULT result = plat::S_OK;
    QelPtr<QelMode> configuration;
    // Counts up from 0 until the manager fails or returns no configuration.
    for (int i = 0; plat::Succeeded(context.modeManager->GetModeEx(configuration.Out(), modeId, i)) && configuration; ++i) {
        const plat::HRESULT hr = store(*configuration.Get());
        // The first failure is reported, but the remaining configurations are still stored.
        if (plat::Failed(hr) && plat::Succeeded(result)) result = hr;
    }
    return result;
}

} // namespace page
