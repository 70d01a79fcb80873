// The FP (Sherman) routine of a beam: the tube-condition file it models the tube with and its
// iteration settings. Kept in the method's calculation-settings file.
#pragma once
#include "platform/Types.h"
#include <string>

class QUELVA_EXPORT CCalcRCSherman {
public:
    static constexpr int kRoutineId = 8;

    std::string GetGenericTubeConditionFileName() const { return tubeFile_; }
    void SetGenericTubeConditionFileName(std::string name) { tubeFile_ = std::move(name); }
    int GetIntegrationInterval() const { return interval_; }
    void SetIntegrationInterval(int interval) { interval_ = interval; }
    // The width of the FP model's integration bins: the interval counts steps of 5 eV (the
    // shipped 10: 50 eV); an interval outside 1 to 200 leaves the model its shipped width.
    double GetIntegrationStepKeV() const { return interval_ * 0.005; }
    // The anode's atomic number (coherent scatter) and the Compton reference's.
    int GetCoherentZ() const { return coherentZ_; }
    void SetCoherentZ(int z) { coherentZ_ = z; }
    int GetComptonZ() const { return comptonZ_; }
    void SetComptonZ(int z) { comptonZ_ = z; }
    int GetMaxIterations() const { return maxIterations_; }
    void SetMaxIterations(int iterations) { maxIterations_ = iterations; }
    // 0 never, 1 always, 2 cut at the LE cut.
    int GetUseLE() const { return useLE_; }
    void SetUseLE(int use) { useLE_ = use; }
    double GetLECut() const { return leCut_; }
    void SetLECut(double cut) { leCut_ = cut; }
    bool GetUsePureRateCaching() const { return caching_; }
    void SetUsePureRateCaching(bool on) { caching_ = on; }

    bool operator==(const CCalcRCSherman&) const = default;

private:
    std::string tubeFile_;
    int interval_ = 10;
    int coherentZ_ = 47;
    int comptonZ_ = 13;
    int maxIterations_ = 20;
    int useLE_ = 0;
    double leCut_ = 0.5;
    bool caching_ = true;
};
