// The results database as the calibration pages reach it: the empirical factors of each model,
// one row per curve, and the fingerprints made from calibration shots. Every value is bound as a
// parameter; a model's rows change in one transaction.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelFingerprint.h"
#include <cstdint>
#include <string>
#include <vector>

class QelSpectrumData;

inline constexpr const char16_t* kQuelvaDBInterfaceId = u"{8C1E5D2A-6F47-4B39-A0D2-3E9B7C1F4A58}";

// One curve's empirical factor as stored.
struct EmpiricalFactorRow {
    std::u16string curve;
    std::int32_t rateType = 2;  // 2 raw, 1 net, 3 adjusted
    bool normaliseToTotal = false;
    bool compton = false;
    bool zeroOffset = false;
    bool linear = true;
    bool dirty = false;
    std::vector<double> coefficients;
    std::u16string unit;
    bool operator==(const EmpiricalFactorRow&) const = default;
};

class CQuelvaDBInterface : public QelObject {
public:
    // The model's rows in stored order (none: S_OK and empty). Names compare exactly.
    virtual plat::HRESULT GetEmpiricalFactors(const std::u16string& model, std::vector<EmpiricalFactorRow>& out) = 0;
    // Replaces all rows of the model by these, in one transaction: on failure the old rows stay.
    virtual plat::HRESULT ReplaceEmpiricalFactors(const std::u16string& model,
                                                  const std::vector<EmpiricalFactorRow>& rows) = 0;
    // The rows of oldName become newName's (rows newName had are dropped), in one transaction;
    // S_FALSE when oldName has none.
    virtual plat::HRESULT RenameEmpiricalFactors(const std::u16string& oldName, const std::u16string& newName) = 0;
    // S_FALSE when the model has none.
    virtual plat::HRESULT DeleteEmpiricalFactors(const std::u16string& model) = 0;

    // Fingerprints, in the same store as the system's fingerprint operations.
    // The index of a region-table file (its name, letter case ignored), given at first use.
    virtual plat::HRESULT GetRegionTableIndex(const std::u16string& fileName, int& index) = 0;
    // Sets a library's selected flag, making the library when needed; index: its group index.
    virtual plat::HRESULT SetFingerprintLibrarySelected(const std::u16string& name, bool selected, int& index) = 0;
    // Readies a spectrum for a fingerprint; E_INVALIDARG for one that can give none (no counts or
    // no live time). The flags are the caller's (2 for a calibration shot) and come back as given.
    virtual plat::HRESULT PrepareFingerprintSpectrum(QelSpectrumData* spectrum, int& flags) = 0;
    // Adds the record to the library its group index names; E_INVALIDARG without a name, E_FAIL
    // for an unknown library or one that already holds that name.
    virtual plat::HRESULT AddFingerprintRecord(const CFingerprint& record) = 0;

protected:
    ~CQuelvaDBInterface() = default;
};
