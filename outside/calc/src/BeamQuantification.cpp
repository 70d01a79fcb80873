// A test's concentrations through the measuring system's calculation, and the user factors on
// what it reports: one path for a test, a re-run and the factor calculation.
#include "calc/CalculationModule.h"
#include "calc/MagnesiumCorrection.h"
#include <cmath>
#include <mutex>

namespace {
// Never destroyed: a measuring thread may still calculate while the process's statics go.
std::mutex& QuantifierLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}
CCalculationModule::TestQuantifier& Quantifier() {
    static auto& quantifier = *new CCalculationModule::TestQuantifier;
    return quantifier;
}
} // namespace

void CCalculationModule::SetTestQuantifier(TestQuantifier quantifier) {
    std::lock_guard lock(QuantifierLock());
    Quantifier() = std::move(quantifier);
}

bool CCalculationModule::QuantifyTest(const std::vector<MeasuredBeam>& beams, std::vector<ElementConcentration>& out,
                                      std::vector<std::size_t>* beamOf, std::string& error) const {
    out.clear();
    if (beamOf) beamOf->clear();
    TestQuantifier quantifier;
    {
        std::lock_guard lock(QuantifierLock());
        quantifier = Quantifier();
    }
    if (!quantifier) {
        error = "no measuring system calculates";
        return false;
    }
    if (beams.empty()) {
        error = "no measured beam";
        return false;
    }
    for (const MeasuredBeam& measured : beams)
        if (measured.beam < 0 || measured.beam >= GetNumberOfExposure()) {
            error = "no measuring beam " + std::to_string(measured.beam + 1) + " in the method";
            return false;
        }
    // The Mg correction's tail comes off each beam's spectrum before its regions are counted; the
    // energy scale and pile-up were corrected before it (each photon's charge is collected before
    // pulses pile up).
    std::vector<MeasuredBeam> corrected;
    if (GetModeCorrections().magnesiumTail) {
        corrected = beams;
        for (MeasuredBeam& measured : corrected) {
            CRegionTable table;
            if (GetCurrentRegionTable(table, measured.beam)) CorrectMagnesiumTail(measured.spectrum, table);
        }
    }
    std::vector<std::size_t> rows;
    if (!quantifier(*this, corrected.empty() ? beams : corrected, out, rows, error)) {
        out.clear();
        return false;
    }
    if (beamOf) *beamOf = std::move(rows);
    return true;
}

bool CCalculationModule::QuantifyBeam(int beam, const CalcSpectrum& spectrum, std::vector<ElementConcentration>& out,
                                      std::string& error) const {
    return QuantifyTest({{beam, spectrum}}, out, nullptr, error);
}

void CCalculationModule::SetModeCorrections(const CalcModeCorrections& corrections) {
    std::lock_guard lock(mutex_);
    modeCorrections_ = corrections;
}

CalcModeCorrections CCalculationModule::GetModeCorrections() const {
    std::lock_guard lock(mutex_);
    return modeCorrections_;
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

void CCalculationModule::ApplyUserFactors(QelMode& mode, bool baseSpecificOn, const std::vector<int>& beams,
                                          std::vector<ElementConcentration>& out) const {
    const bool perBeam = mode.GetModeValue(28) != 0;
    const bool sample = !perBeam && mode.GetModeValue(24) != 0;
    const bool baseSpecific = mode.GetModeValue(kPreciousMetalModeValue) != 0 && baseSpecificOn;
    for (std::size_t r = 0; r < out.size(); ++r) {
        ElementConcentration& e = out[r];
        std::vector<std::pair<UserFactorStore, int>> stores;
        if (perBeam) stores.push_back({UserFactorStore::PerBeam, r < beams.size() ? beams[r] : 0});
        else if (sample) stores.push_back({UserFactorStore::Sample, -1});
        if (baseSpecific) stores.push_back({UserFactorStore::BaseSpecific, 0});
        for (const auto& [store, index] : stores) {
            std::pair<double, double> factor;
            if (!CurrentUserFactorOf(store, index, e.z, factor)) continue;
            e.fraction = e.fraction * factor.first + factor.second / 1.0e6;
            e.error2s *= std::fabs(factor.first);
            e.lod *= std::fabs(factor.first);
            e.belowLod = BelowDetectionLimit(e.fraction, e.lod);
        }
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
    SetShippedMode(modeId);
    SetAlMode(mode->GetAlMode(0));
    SetModeCorrections(CalcModeCorrections::Of(mode));
    SetPreciousMetalMethod(mode->GetModeValue(kPreciousMetalModeValue) != 0);
    LoadActiveMethod(EnabledBeamsOf(mode));
    SetSettingsFile(settingsFile);
    LoadFile();
    // The mode's own values (the corrections of its measured spectra) go with this method.
    std::lock_guard lock(mutex_);
    mode_ = QelPtr<QelMode>::Share(mode);
    return true;
}
