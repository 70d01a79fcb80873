// A measuring beam's concentrations through the measuring system's calculation, and the user
// factors on what a test reports: one path for a test, a re-run and the factor calculation.
#include "calc/CalculationModule.h"
#include <cmath>
#include <mutex>

namespace {
std::mutex& QuantifierLock() {
    static std::mutex lock;
    return lock;
}
CCalculationModule::BeamQuantifier& Quantifier() {
    static CCalculationModule::BeamQuantifier quantifier;
    return quantifier;
}
} // namespace

void CCalculationModule::SetBeamQuantifier(BeamQuantifier quantifier) {
    std::lock_guard lock(QuantifierLock());
    Quantifier() = std::move(quantifier);
}

bool CCalculationModule::QuantifyBeam(int beam, const CalcSpectrum& spectrum, std::vector<ElementConcentration>& out,
                                      std::string& error) const {
    out.clear();
    BeamQuantifier quantifier;
    {
        std::lock_guard lock(QuantifierLock());
        quantifier = Quantifier();
    }
    if (!quantifier) {
        error = "no measuring system calculates";
        return false;
    }
    if (beam < 0 || beam >= GetNumberOfExposure()) {
        error = "no measuring beam " + std::to_string(beam + 1) + " in the method";
        return false;
    }
    return quantifier(*this, beam, spectrum, out, error);
}

bool CCalculationModule::GetBeamSetup(int beam, CalcBeamSetup& setup) const {
    std::lock_guard lock(mutex_);
    if (beam < 0 || beam >= static_cast<int>(loadedSetups_.size())) return false;
    setup = loadedSetups_[static_cast<std::size_t>(beam)];
    return true;
}

int CCalculationModule::BeamIndexOf(QelMode* mode, int beamNumber) {
    if (!mode) return beamNumber - 1;
    int index = 0;
    for (int b = 1; b <= mode->GetBeamCount(); ++b) {
        const QelBeamRecord* record = mode->GetBeam(b);
        if (!record || !record->enabled) continue;
        if (b == beamNumber) return index;
        ++index;
    }
    return -1;
}

void CCalculationModule::ApplyUserFactors(QelMode& mode, bool baseSpecificOn, int beam,
                                          std::vector<ElementConcentration>& out) const {
    std::vector<std::pair<UserFactorStore, int>> stores;
    if (mode.GetModeValue(28) != 0) stores.push_back({UserFactorStore::PerBeam, beam});
    else if (mode.GetModeValue(24) != 0) stores.push_back({UserFactorStore::Sample, -1});
    if (mode.GetModeValue(60) != 0 && baseSpecificOn) stores.push_back({UserFactorStore::BaseSpecific, 0});
    for (ElementConcentration& e : out)
        for (const auto& [store, index] : stores) {
            std::pair<double, double> factor;
            if (!CurrentUserFactorOf(store, index, e.z, factor)) continue;
            e.fraction = e.fraction * factor.first + factor.second / 1.0e6;
            e.error2s *= std::fabs(factor.first);
            e.lod *= std::fabs(factor.first);
            e.belowLod = e.fraction < e.lod;
        }
}

bool CCalculationModule::LoadMethodOfMode(QelMode* mode, const std::filesystem::path& settingsFile) {
    if (!mode) return false;
    const int modeId = mode->GetModeId();
    ClearSurfaceBulkSetting();
    // The lead-paint method has its routine on the first beam; its file gives the values.
    SetLeadPaintMethod(false);
    SetLeadPaintMethod(modeId == kModeLeadPaint);
    // Soils have an oxide balance; polymers one the Compton-to-Rayleigh ratio picks.
    SetShippedBalance(ShippedBalanceOf(modeId));
    SetAlMode(mode->GetAlMode(0));
    SetPreciousMetalMethod(mode->GetModeValue(60) != 0);
    LoadActiveMethod(EnabledBeamsOf(mode));
    SetSettingsFile(settingsFile);
    LoadFile();
    return true;
}
