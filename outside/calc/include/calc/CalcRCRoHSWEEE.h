// The restricted-substance screening settings (limit tables and nSigma) and the classification
// routine (16) of the screening modes' first beam.
#pragma once
#include "calc/CalcRoutineConfig.h"
#include "platform/Types.h"
#include <map>
#include <string>
#include <utility>

// Element symbol to (fail level, pass level) in mg/kg; -1 stands for a level that is not set.
using RoHSLimitTable = std::map<std::string, std::pair<int, int>>;
// Element name to a pair of values; the cutoff is the first.
using RoHSCutoffTable = std::map<std::string, std::pair<double, double>>;

class QUELVA_EXPORT CCalcRCRoHSWEEEScreening {
public:
    // The six limit tables.
    enum Table { kIecAlloy = 0, kIecPlastics, kIecMixed, kUserAlloy, kUserPlastics, kUserMixed, kTableCount };
    static constexpr int kUnset = -1;

    // IEC tables filled, user tables empty, the IEC limits in use.
    CCalcRCRoHSWEEEScreening();

    // The screening levels of the IEC tables, by kind (0 alloy/metals, 1 plastics, 2 mixed).
    static RoHSLimitTable IecLimits(int kind);
    static bool IsUserTable(int table) { return table >= kUserAlloy && table < kTableCount; }

    bool GetUseIEC() const { return useIec_; }
    void SetUseIEC(bool on) { useIec_ = on; }
    float GetUserNSigma() const { return userNSigma_; }
    void SetUserNSigma(float nSigma) { userNSigma_ = nSigma; }

    // Empty for a number outside the six.
    const RoHSLimitTable& GetTable(int table) const;
    // Only the user tables change; false for the IEC ones and numbers outside the six.
    bool SetTable(int table, RoHSLimitTable limits);

    bool operator==(const CCalcRCRoHSWEEEScreening&) const = default;

private:
    bool useIec_ = true;
    float userNSigma_ = 3.0f;
    RoHSLimitTable tables_[kTableCount];
};

class QUELVA_EXPORT CCalcRCRoHSWEEEClassification : public CCalcRoutineConfig {
public:
    static constexpr int kRoutineId = 16;
    int GetRoutineId() const override { return kRoutineId; }

    // The six rule tables.
    enum Rule { kGeneral = 0, kAlloySum, kPVC, kBrPlastics, kHighBrPlastics, kMixed, kRuleCount };

    // Empty for a number outside the six.
    const RoHSCutoffTable& GetRule(int rule) const;
    // False for a number outside the six.
    bool SetRule(int rule, RoHSCutoffTable table);

    RoHSCutoffTable GetGeneralCutoff() const { return GetRule(kGeneral); }
    void SetGeneralCutoff(RoHSCutoffTable t) { SetRule(kGeneral, std::move(t)); }
    RoHSCutoffTable GetAlloySum() const { return GetRule(kAlloySum); }
    void SetAlloySum(RoHSCutoffTable t) { SetRule(kAlloySum, std::move(t)); }
    RoHSCutoffTable GetPVCCutoff() const { return GetRule(kPVC); }
    void SetPVCCutoff(RoHSCutoffTable t) { SetRule(kPVC, std::move(t)); }
    RoHSCutoffTable GetBrPlasticsCutoff() const { return GetRule(kBrPlastics); }
    void SetBrPlasticsCutoff(RoHSCutoffTable t) { SetRule(kBrPlastics, std::move(t)); }
    RoHSCutoffTable GetHighBrPlasticsCutoff() const { return GetRule(kHighBrPlastics); }
    void SetHighBrPlasticsCutoff(RoHSCutoffTable t) { SetRule(kHighBrPlastics, std::move(t)); }
    RoHSCutoffTable GetMixedCutoff() const { return GetRule(kMixed); }
    void SetMixedCutoff(RoHSCutoffTable t) { SetRule(kMixed, std::move(t)); }

    bool operator==(const CCalcRCRoHSWEEEClassification& other) const;

private:
    RoHSCutoffTable rules_[kRuleCount];
};
