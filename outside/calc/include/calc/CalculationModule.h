// A method loaded for calculation: its beams with their region tables and, for a method with
// several beams, the extra combining beam that decides which beam reports each region; and the
// surface/bulk classification settings of the screening modes, kept in the method's
// calculation-settings file.
#pragma once
#include "calc/CalcBeamConfig.h"
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "calc/CalcSpectrum.h"
#include "calc/ElementConcentration.h"
#include "calc/FingerprintMatch.h"
#include "calc/ModeCorrections.h"
#include "calc/EmpiricalFactor.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelPtr.h"
#include "platform/Types.h"
#include <mutex>
#include <ostream>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// One beam of a mode as the mode keeps it.
struct CalcBeamSetup {
    CalcBeamSetup() = default;
    CalcBeamSetup(double kv, std::string filterName, double microampere = 0.0,
                  std::optional<CRegionTable> table = std::nullopt)
        : kV(kv), filter(std::move(filterName)), uA(microampere), regions(std::move(table)) {}
    double kV = 0.0;
    std::string filter;  // "None", "Al", "Cu", "Mo" ...
    double uA = 0.0;
    // The region table chosen for the beam; none: the regions LoadActiveMethod derives.
    std::optional<CRegionTable> regions;
    bool operator==(const CalcBeamSetup&) const = default;
};

// A factor table: region identifier (26Ka; two codes for an overlap, 26Ka28Ka) to two numbers.
using CalcFactorTable = std::map<std::string, std::pair<double, double>>;
using CalcRegionSet = std::set<std::string>;

// User factors: set name (the empty name is the factory default set) to region line code
// ("26Ka") to (slope, offset); a result r of the region's element is reported as r x slope +
// offset, the offset in ppm.
using CalcUserFactorSet = std::map<std::u16string, std::pair<double, double>>;
using CalcUserFactorSets = std::map<std::u16string, CalcUserFactorSet>;


class QUELVA_EXPORT CCalculationModule {
public:
    CCalculationModule() = default;
    CCalculationModule(const CCalculationModule&) = delete;
    CCalculationModule& operator=(const CCalculationModule&) = delete;

    // Loads the method of these beams (the enabled beams of the mode, in order): each beam's
    // regions are those of its region table or, without one, the analysed elements whose
    // measuring line its voltage excites and its filter passes (the light elements only while
    // the Al mode is on, either way); with two or more beams a
    // combining beam follows, reporting each region from the lowest-voltage beam that measures
    // it. False (nothing loaded) without beams.
    bool LoadActiveMethod(const std::vector<CalcBeamSetup>& beams);
    // The regions a beam measures when loaded alone (LoadActiveMethod's rule).
    static CRegionTable BeamRegions(const CalcBeamSetup& setup, bool lightElements, bool preciousMetal);
    // The mode value that makes a mode's method the precious-metal one.
    static constexpr int kPreciousMetalModeValue = 60;
    // The precious-metal method's regions in place of the precious metals' usual ones: Au La,
    // Ag Ka, Pt Lb and Pd Ka, where the beam's window holds the line; each counted from its line
    // -halfWidth(E) to +halfWidth(E) when a width is given, else in the calculation's default window.
    static void UsePreciousMetalLines(std::vector<CalcRegion>& regions, const CalcBeamSetup& setup,
                                      const std::function<double(double)>& halfWidth = {});
    // A method given as it stands (calibration files, tests).
    void SetMethod(std::vector<CCalcBeamConfig> beams, bool extraBeam);

    const std::vector<CCalcBeamConfig>& GetBeamConfig() const { return beams_; }
    // Whether the last beam is the extra, combining beam.
    bool GetExtraBeamConfig() const { return extraBeam_; }

    // The energy window a beam measures: from the filter's cut-off to 60 % of the voltage.
    static double LowEdgeKeV(const std::string& filter);
    static double HighEdgeKeV(double kV) { return 0.6 * kV; }

    // The surface/bulk settings, or null while none are set. The pointer stays valid until the
    // next SetSurfaceBulkSetting or ClearSurfaceBulkSetting; a setup page copies the settings.
    const CCalcRCSurfaceBulkClassification* GetSurfaceBulkSetting() const {
        return surfaceBulk_ ? &*surfaceBulk_ : nullptr;
    }
    // Keeps a copy of the settings.
    void SetSurfaceBulkSetting(const CCalcRCSurfaceBulkClassification& setting) { surfaceBulk_ = setting; }
    void ClearSurfaceBulkSetting() { surfaceBulk_.reset(); }
    // The settings a page starts from: the module's, or the defaults while none are set.
    CCalcRCSurfaceBulkClassification SurfaceBulkSettingOrDefault() const {
        return surfaceBulk_ ? *surfaceBulk_ : CCalcRCSurfaceBulkClassification();
    }

    // The screening settings of the restricted-substance modes: the module's, or the defaults (IEC
    // limits, user tables empty) while none are set. A page copies them and hands its copy back.
    CCalcRCRoHSWEEEScreening GetRoHSWEEEScreening() const;
    void SetRoHSWEEEScreening(const CCalcRCRoHSWEEEScreening& screening);
    // The classification routine (16) that the first beam of every method carries; it outlives
    // reloads of the method. The setter takes the tables of the given settings.
    CCalcRCRoHSWEEEClassification* GetRoHSWEEEClassification() const { return classification_.get(); }
    void SetRoHSWEEEClassificationCutoff(const CCalcRCRoHSWEEEClassification& classification);

    // Called after the pass/fail choices changed. This module keeps no relative-rate corrections
    // or grade-match parameters of its own (the engine reads the system's choices at every test),
    // so there is nothing to read again.
    void ReInitRelativeRateCorrectionsAndGradeMatchParameters() {}

    // The lead-paint method: its routine 35 sits on the first beam of every method loaded from
    // now on (the defaults until the settings file gives its values); false takes it away.
    void SetLeadPaintMethod(bool on);
    // Light-matrix methods (soil, polymers): the shipped Sherman routines take this Compton
    // element as the balance always (Use LE 1); 0 leaves them normalising. Set before loading.
    void SetShippedBalance(int comptonZ) { shippedBalance_ = comptonZ; }
    // That Compton element for a mode: oxygen for soils, the light-element choice for polymers,
    // 0 (normalised) otherwise.
    static int ShippedBalanceOf(int modeId);
    // The mode whose shipped element configuration a method loaded from now on starts with (0:
    // none, every element left to the best signal to noise). LoadMode sets it from its mode.
    void SetShippedMode(int modeId) { shippedMode_ = modeId; }
    // The shipped smart-beam regions of a mode: the alloy mode takes the light elements Mg to S
    // from its low-voltage beam 2 and leaves the rest to beam 1; none for another mode.
    static CalcRegionSet ShippedSmartBeamRegionsOf(int modeId);
    // The shipped Sherman routine of a mode's beams.
    static CCalcRCSherman ShippedShermanOf(int modeId);
    // Routine 35 of the first beam; null when the method has none.
    CCalcRCLeadPaint* GetLeadPaintRoutine() const {
        return beams_.empty() ? nullptr : beams_.front().GetLeadPaintRoutine();
    }

    // Al mode: while off, the method leaves out the light elements Mg, Al, Si, P and S, and a
    // measurement reports none of them. Read by the measuring thread.
    void SetAlMode(bool on);
    bool GetAlMode() const { return alMode_.load(); }
    static bool IsLightElement(int atomicNumber) { return atomicNumber >= 12 && atomicNumber <= 16; }

    // The element names that have a region in any beam of the method.
    void GetUniqueElementRegionFromAllBeam(std::set<std::string>& names) const;

    // The method's calculation-settings file (the surface/bulk settings, the screening settings and
    // classification tables, and the lead-paint routine; the Al mode is the
    // mode's): SaveFile writes the module's settings there (a temporary file renamed over the old
    // one); LoadFile reads them, and a file that is missing or not whole changes nothing. Both false on failure; SaveFile also without a file set.
    void SetSettingsFile(std::filesystem::path file) { settingsFile_ = std::move(file); }
    const std::filesystem::path& SettingsFile() const { return settingsFile_; }
    bool SaveFile() const;
    bool LoadFile();
    // Whether the settings file changed since this module last read or wrote it: another module
    // (a factor calculation, a recovery, a page's own copy) wrote it, or it was removed.
    bool SettingsFileChangedElsewhere() const;
    // Takes the user-factor sets and the region-elimination rules of another module of the
    // same method (a rebuilt method keeps what the user set).
    void KeepUserSettingsOf(const CCalculationModule& other);

    // Loads the mode's method (its enabled beams) with the calculation-settings file set before:
    // a missing file is written from the method's tables; a file that cannot be read fails and
    // stays as it is. Keeps the mode. The flags are the callers' load options and change nothing
    // here. False without a mode or a file.
    bool LoadMode(QelMode* mode, bool withSettings, bool withFactors, bool withRegions);
    // The method a mode's tests measure with: its shipped routines (balance, lead paint,
    // precious metals, Al mode) over its enabled beams, then what the settings file gives (a file
    // that is missing or cannot be read keeps the method's defaults). Keeps no reference to the
    // mode. False without a mode.
    bool LoadMethodOfMode(QelMode* mode, const std::filesystem::path& settingsFile);
    // The enabled beams of a mode, in order (none without a mode), each with the region table
    // chosen for it where the region-table source gives one.
    static std::vector<CalcBeamSetup> EnabledBeamsOf(QelMode* mode);
    // Where the region table of a mode's beam (numbered from 1) comes from: the factory library's
    // table chosen for it. False leaves the beam to the derived regions.
    using RegionTableSource = std::function<bool(QelMode& mode, int beamNumber, CRegionTable& regions)>;
    static void SetRegionTableSource(RegionTableSource source);
    // That table of a mode's beam; none without a source or a table.
    static std::optional<CRegionTable> ChosenRegionTable(QelMode& mode, int beamNumber);
    // The mode's own corrections the calculation takes (its numbered values; LoadMode and
    // LoadMethodOfMode read them, the measuring system again before each test).
    void SetModeCorrections(const CalcModeCorrections& corrections);
    CalcModeCorrections GetModeCorrections() const;
    // The mode of the last LoadMode (none before).
    QelMode* GetMode() const { return mode_.Get(); }
    // Reads the calculation-settings file again (the live object, after a page changed it).
    // False when it cannot be read; the settings then stay as they were.
    bool Init(bool withSettings, bool withFactors, bool withRegions);

    // Region elimination rules, numbered 1 to GetTotalNumberOfRegionEliminationRules: per beam
    // index (0 beam 1, 1 and 2 beams 2 and 3) the rules applied, in the order they were added.
    std::vector<int> GetRegionEliminationRuleVector(int beamIndex) const;
    // Numbers outside the catalogue are dropped; false for a beam index outside 0..2.
    bool SetRegionEliminationRuleVector(std::vector<int> rules, int beamIndex);
    static int GetTotalNumberOfRegionEliminationRules();
    // Empty for a number outside the catalogue.
    static std::u16string GetRegionEliminationRuleDescription(int rule);
    // The elements of a rule: the one whose region is dropped and the one whose presence drops it;
    // false for a number outside the catalogue.
    static bool GetRegionEliminationRuleElements(int rule, int& dropped, int& by);
    static constexpr int kRuleBeams = 3;

    // Factor tables per beam index (0 beam 1). The pure rate factors, their relative rate offsets
    // and Sherman cut-offs are also kept per base ("Fe", "Al" ...; empty for none). An empty
    // table stands for none. The setters are false for a negative beam.
    CalcFactorTable GetPureRateFactors(int beam, const std::string& base = {}) const;
    bool SetPureRateFactors(const CalcFactorTable& table, int beam, const std::string& base = {});
    CalcFactorTable GetRelativeRateOffsets(int beam, const std::string& base = {}) const;
    bool SetRelativeRateOffsets(const CalcFactorTable& table, int beam, const std::string& base = {});
    CalcFactorTable GetShermanCutoffs(int beam, const std::string& base = {}) const;
    bool SetShermanCutoffs(const CalcFactorTable& table, int beam, const std::string& base = {});
    // The factor-set status of a beam index: 4 once a factor calculation wrote its factors, 0
    // before. Kept in the method's file.
    static constexpr int kFactorSetCalculated = 4;
    int GetFactorSetStatus(int beam) const;
    bool SetFactorSetStatus(int beam, int status);
    CalcFactorTable GetComptonFactors(int beam) const;
    bool SetComptonFactors(const CalcFactorTable& table, int beam);
    CalcFactorTable GetClExponentialCorrectionFactors(int beam) const;
    bool SetClExponentialCorrectionFactors(const CalcFactorTable& table, int beam);
    CalcFactorTable GetOverlapCorrectionFactors(int beam) const;
    bool SetOverlapCorrectionFactors(const CalcFactorTable& table, int beam);
    CalcFactorTable GetLowPbSolderFactors(int beam) const;
    bool SetLowPbSolderFactors(const CalcFactorTable& table, int beam);
    CalcFactorTable GetSurfaceCaliFactors(int beam) const;
    bool SetSurfaceCaliFactors(const CalcFactorTable& table, int beam);

    // The regions measured with the smart beam.
    CalcRegionSet GetSmartBeamRegions() const;
    void SetSmartBeamRegions(CalcRegionSet regions);
    // The regions beam 2 (index 1) and beam 3 (index 2) give the FP calculation; false for
    // another index.
    CalcRegionSet GetBeamNRegionsUsedInFP(int beamIndex) const;
    bool SetBeamNRegionsUsedInFP(int beamIndex, CalcRegionSet regions);
    // The region table of a beam index; null outside the method.
    const CRegionTable* GetRegionTable(int beam) const;
    // A copy of the beam index's region table, taken while the method cannot change; false (out
    // left alone) outside the method.
    bool GetCurrentRegionTable(CRegionTable& out, int beam) const;
    // The file the current region tables come with: the method's settings file.
    std::filesystem::path GetCurrentRegionTableFile() const { return settingsFile_; }
    int GetNumberOfBeamConfig() const { return static_cast<int>(beams_.size()); }
    // The identifier of a region (by number) of a beam index, looked up while the method cannot
    // change under the caller (the measuring thread); false when there is none.
    bool GetRegionID(int beam, int regionNumber, std::string& id) const;
    // The regions of the beam's background-subtraction routine; false when the beam has none.
    bool SetBkSubElement(int beam, CalcRegionSet regions);

    // Where the shipped pure rate factors of a newly loaded method come from (the instrument's
    // pure-element calibration): called per measuring beam with its setup and regions; its
    // table becomes the beam's pure rate factors until the settings file gives others.
    using PureRateFactorSource = std::function<CalcFactorTable(const CalcBeamSetup&, const CRegionTable&)>;
    static void SetShippedPureRateFactorSource(PureRateFactorSource source);
    // The tube's anode (atomic number) that the shipped Sherman routines of a newly loaded method
    // name as their coherent-scatter element; 0 keeps the routine's own.
    static void SetShippedTubeAnode(int z);
    static int GetShippedTubeAnode();

    // The instrument's calculation of a test (its pure-element calibrations and FP model), given
    // by the measuring system: the spectra of the measured beams (by beam index) to
    // concentrations with this method's pure rate factors, corrections, Sherman routines and
    // element configuration, every beam together and each element from the beam the method's
    // configuration gives it (its index into `beams` in `beamOf`, by row). A test, a re-run of a
    // stored test and the factor calculation all go through it, so they read alike.
    struct MeasuredBeam {
        int beam = 0;
        CalcSpectrum spectrum;
    };
    using TestQuantifier =
        std::function<bool(const CCalculationModule& method, const std::vector<MeasuredBeam>& beams,
                           std::vector<ElementConcentration>& out, std::vector<std::size_t>& beamOf, std::string& error)>;
    static void SetTestQuantifier(TestQuantifier quantifier);
    // The spectra come corrected as the mode sets (CEnergyScaleCorrection::CorrectTest).
    // False with a reason when no measuring system calculates, a beam is no measuring beam of the
    // method or the calculation fails. `beamOf` may be null.
    bool QuantifyTest(const std::vector<MeasuredBeam>& beams, std::vector<ElementConcentration>& out,
                      std::vector<std::size_t>* beamOf, std::string& error) const;
    // One beam's spectrum alone (a standard of the factor calculation).
    bool QuantifyBeam(int beam, const CalcSpectrum& spectrum, std::vector<ElementConcentration>& out,
                      std::string& error) const;
    // The setup (voltage, filter, current) a measuring beam index was loaded with; false outside.
    bool GetBeamSetup(int beam, CalcBeamSetup& setup) const;
    // The calculation's beam index of a mode beam (1 up): its place among the mode's enabled
    // beams; -1 when that beam is off. Without a mode the beam number less one.
    static int BeamIndexOf(QelMode* mode, int beamNumber);
    // The current user-factor sets of the mode's stores on reported concentrations: each becomes
    // value x slope + offset (offsets kept in ppm). Per-beam sets are those of the beam each
    // result comes from (its beam index in `beams`, by row; beam index 0 past its end); the
    // base-specific set corrects the precious metals after them.
    void ApplyUserFactors(QelMode& mode, bool baseSpecificOn, const std::vector<int>& beams,
                          std::vector<ElementConcentration>& out) const;

    // User-factor sets with the name of the current set: per sample result (beam index -1), per
    // beam (exposure index 0 up) and base-specific (the precious-metal regions; data id 26).
    // The setters refuse a beam index or data id outside these, a slope or offset that is no
    // finite number and a region name the settings file cannot hold; they change the module
    // only (SaveFile keeps them).
    static constexpr int kBaseSpecificDataId = 26;
    CalcUserFactorSets GetUserFactor(std::u16string& currentName, int beamIndex) const;
    bool SetUserFactor(const CalcUserFactorSets& sets, const std::u16string& currentName, int beamIndex);
    CalcUserFactorSets GetBaseSpecificUserFactors(std::u16string& currentName, int beamIndex, int dataId) const;
    bool SetBaseSpecificUserFactors(const CalcUserFactorSets& sets, const std::u16string& currentName, int beamIndex,
                                    int dataId);
    // Each creates its store's factory default set (the empty name, current) from the regions of
    // the method: slope 1 and offset 0 for each region of the last beam (sample result and
    // base-specific) or of the beam.
    void AddSampleResultUserFactor();
    void AddBaseSpecificSampleResultUserFactor();
    void AddPerBeamResultUserFactor(int beamIndex);
    // The measuring beams of the method (the combining beam is none).
    int GetNumberOfExposure() const;
    // The (slope, offset) the current set of a store gives an element (by atomic number, from its
    // regions' line codes); false when the store has no current set or it has no region of it.
    enum class UserFactorStore { Sample, PerBeam, BaseSpecific };
    bool CurrentUserFactorOf(UserFactorStore store, int beamIndex, int z, std::pair<double, double>& factor) const;

    // The precious-metal method: every method loaded from now on measures Au La, Ag Ka, Pt Lb
    // and Pd Ka, the regions of its base-specific user factors.
    void SetPreciousMetalMethod(bool on) { preciousMetal_ = on; }
    static const std::vector<std::string>& BaseSpecificRegions();

    // The name of the empirical calibration in use (empty when none).
    std::u16string GetEmpiricalCalName() const { return empiricalCalName_; }
    void SetEmpiricalCalName(std::u16string name) { empiricalCalName_ = std::move(name); }
    // Installs a model's factors under its name (copies; null slots skipped). The beam is the
    // caller's (0) and does not change what is kept.
    void SetEmpiricalCalFactors(int beam, const std::u16string& name, const CEmpiricalFactor::List& factors);
    // The factors installed last (copies) and the name they came with.
    std::vector<CEmpiricalFactor> GetEmpiricalCalFactors() const;
    std::u16string GetEmpiricalCalFactorsName() const;

    // Fingerprint matching of the fingerprint modes.
    CFingerprintMatch& Fingerprints() { return fingerprints_; }
    bool LoadFingerprints() { return fingerprints_.LoadFingerprints(); }
    bool SetFPMatchCutoff(double cutoff) { return fingerprints_.SetFPMatchCutoff(cutoff); }
    bool SetFPSigmaCutoff(double sigmas) { return fingerprints_.SetFPSigmaCutoff(sigmas); }
    // A fingerprint's regions are those of the first beam's current region table: its count is
    // what a record is made for (0 outside a method), and CreateFingerprints fills it from them.
    int GetFingerprintRegionCount() const;
    bool CreateFingerprints(const CalcSpectrum& spectrum, CFingerprint& record) const;

private:
    std::vector<CCalcBeamConfig> beams_;
    bool extraBeam_ = false;
    int shippedBalance_ = 0;
    int shippedMode_ = 0;
    std::optional<CCalcRCSurfaceBulkClassification> surfaceBulk_;
    // The lead-paint routine the first beam carries, kept over reloads of the method.
    std::shared_ptr<CCalcRCLeadPaint> leadPaint_;
    std::optional<CCalcRCRoHSWEEEScreening> screening_;
    std::shared_ptr<CCalcRCRoHSWEEEClassification> classification_ = std::make_shared<CCalcRCRoHSWEEEClassification>();
    std::u16string empiricalCalName_;
    std::u16string empiricalFactorsName_;
    std::vector<CEmpiricalFactor> empiricalFactors_;
    bool preciousMetal_ = false;
    // User-factor stores by (kind, beam index): their sets and current set name.
    struct UserFactorStoreData {
        std::u16string current;
        CalcUserFactorSets sets;
    };
    std::map<std::pair<int, int>, UserFactorStoreData> userFactors_;
    bool SetUserFactorStore(int kind, int beam, const CalcUserFactorSets& sets, const std::u16string& current);
    CalcUserFactorSet DefaultUserFactorSet(int beam) const;
    std::atomic<bool> alMode_{true};
    // The beams of the last load, to drop or restore the light elements when the Al mode changes.
    std::vector<CalcBeamSetup> loadedSetups_;
    std::filesystem::path settingsFile_;
    // The settings file as this module last read or wrote it (empty: missing).
    mutable std::string fileStampSeen_;
    static std::string FileStampOf(const std::filesystem::path& file);
    std::vector<int> rules_[kRuleBeams];
    CalcModeCorrections modeCorrections_;
    QelPtr<QelMode> mode_;
    // Factor tables by kind, beam index and base.
    using FactorKey = std::tuple<int, int, std::string>;
    CalcFactorTable Table(int kind, int beam, const std::string& base) const;
    bool SetTable(int kind, int beam, const std::string& base, const CalcFactorTable& table);
    void ApplyMethodDefaults();
    // The file's method sections while it is read.
    struct MethodSections {
        bool haveFactors = false, haveSmartBeam = false, haveFp[2] = {false, false}, haveStatus = false;
        std::map<FactorKey, CalcFactorTable> factors;
        std::map<int, int> factorSetStatus;
        CalcRegionSet smartBeam, fp[2];
        std::vector<std::shared_ptr<CCalcRCSherman>> sherman;
        std::vector<std::shared_ptr<CCalcRCDeconvBKSubtraction>> bkSubtraction;
        bool haveUserFactors = false;
        std::map<std::pair<int, int>, UserFactorStoreData> userFactors;
    };
    void WriteMethodSections(std::ostream& out) const;
    struct ScreeningSections {
        bool haveScreening = false, haveRules = false;
        CCalcRCRoHSWEEEScreening screening;
        CCalcRCRoHSWEEEClassification rules;
    };
    void WriteScreeningSections(std::ostream& out) const;
    static bool ReadScreeningLine(const std::string& key, const std::string& value, ScreeningSections& into);
    bool ReadMethodLine(const std::string& key, const std::string& value, MethodSections& into) const;
    void AttachRoutines();
    std::map<FactorKey, CalcFactorTable> factors_;
    std::map<int, int> factorSetStatus_;
    CalcRegionSet smartBeam_;
    CalcRegionSet fpRegions_[2];
    // The routines of the measuring beams (the combining beam has none), by beam index.
    std::vector<std::shared_ptr<CCalcRCSherman>> sherman_;
    std::vector<std::shared_ptr<CCalcRCDeconvBKSubtraction>> bkSubtraction_;
    // The file-backed settings: the live object is re-read on the window thread while the
    // measuring thread reads it.
    mutable std::recursive_mutex mutex_;
    CFingerprintMatch fingerprints_;
};
