// Fingerprints: measured reference records kept in libraries by the system, matched against a
// result in the fingerprint modes. The records travel between the system, the calculation module
// and the pages by value.
#pragma once
#include <string>
#include <utility>
#include <vector>

// A fingerprint library's matching numbers, kept by the system with the library.
struct FingerprintLibraryParams {
    int flag = 1;
    std::u16string libraryName;
    double matchCutoff = 3.0;
    double sigmaCutoff = 2.0;
    double value3 = 0.5;
    double value4 = 0.0;
    double value5 = 1.0;
    double value6 = 2.0;
    double value7 = 0.5;
};

// One fingerprint: the region values of a measured spectrum with the beam and region table they
// were taken with, its composition's elements and its special elements.
class CFingerprint {
public:
    explicit CFingerprint(int regionCount = 0) : regionCount_(regionCount), regions_(static_cast<std::size_t>(regionCount > 0 ? regionCount : 0)) {}

    void SetBeamIndex(int beam) { beam_ = beam; }
    void SetGroupIndex(int group) { group_ = group; }
    void SetRegionTableIndex(int table) { regionTable_ = table; }
    void SetName(const std::u16string& name) { name_ = name; }
    void SetLiveTime(double seconds) { liveTime_ = seconds; }
    // One value per region of the region table; a different count resizes the record.
    void SetRegionValues(std::vector<double> values) {
        regions_ = std::move(values);
        regionCount_ = static_cast<int>(regions_.size());
    }
    void SetElements(std::vector<std::u16string> elements) { elements_ = std::move(elements); }
    void SetSpecialElements(std::vector<std::u16string> elements) { special_ = std::move(elements); }

    int GetBeamIndex() const { return beam_; }
    int GetGroupIndex() const { return group_; }
    int GetRegionTableIndex() const { return regionTable_; }
    int GetRegionCount() const { return regionCount_; }
    const std::u16string& GetName() const { return name_; }
    double GetLiveTime() const { return liveTime_; }
    double GetMatchSigma() const { return matchSigma_; }
    const std::vector<double>& GetRegionValues() const { return regions_; }
    const std::vector<std::u16string>& GetElements() const { return elements_; }
    const std::vector<std::u16string>& GetSpecialElements() const { return special_; }

private:
    int regionCount_ = 0;
    int beam_ = -1;
    int group_ = -1;
    int regionTable_ = -1;
    double matchSigma_ = 3.0;
    double liveTime_ = 0.0;
    std::u16string name_;
    std::vector<double> regions_;
    std::vector<std::u16string> elements_;
    std::vector<std::u16string> special_;
};
