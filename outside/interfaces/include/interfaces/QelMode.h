// One analysis mode with one of its calibration methods, as the mode manager, the engine module
// or a result hands it out: its numbers, texts, named, grouped and numbered values, beams and
// per-mode settings.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/ResultRowRecord.h"
#include "platform/Text.h"
#include <cstdint>
#include <string>
#include <vector>

class QelAnalysisResult;
class QelCompoundDisplay;
class QelElementList;
class QelTestInfoList;

inline constexpr const char16_t* kQelModeId = u"{3C5F2B7E-8D41-4F6A-B2C9-7E1D0A5B9F24}";

// Identifies a method within its mode; 0 is no method.
using QelMethodHandle = int;

// Mode ids the system gives a meaning.
inline constexpr int kModeAlloy = 5;
inline constexpr int kModeAlloyPlus = 15;
inline constexpr int kModeSoil = 7;
inline constexpr int kModeMining = 19;
inline constexpr int kModeRohs = 22;
inline constexpr int kModeRohsPlastic = 24;
inline constexpr int kModeRohsElectronics = 29;
inline constexpr int kModeEmpirical = 26;
inline constexpr int kModeLeadPaint = 28;
// A mode value: not 0 in the modes that match fingerprints instead of grades.
inline constexpr int kFingerprintModeValue = 14;

// One beam (excitation condition) of a mode.
struct QelBeamRecord {
    int enabled = 1;
    double kV = 0.0;
    double uA = 0.0;
    double seconds = 0.0;
    std::u16string filter;
    double background = 0.0;
};

class QelMode : public QelObject {
public:
    virtual int GetModeId() = 0;
    // The mode's key: the name its settings are kept under (per mode and method).
    virtual std::u16string GetKey() { return {}; }
    // An integer property of the mode by number (0 when unset).
    virtual int GetModeValue(int index) = 0;
    // A text of the mode by number (10: the group name of the RoHS/WEEE option setting); empty when unset.
    virtual std::u16string GetModeString(int index) = 0;
    std::u16string GetModeText(int index) { return GetModeString(index); }
    virtual std::u16string GetTitle() = 0;
    std::u16string GetName() { return GetTitle(); }
    // The name reports give the mode: its own label where it has one, else its title.
    virtual std::u16string GetModeLabel() { return GetTitle(); }
    virtual std::u16string GetMethodName() = 0;
    virtual QelMethodHandle GetMethodHandle() = 0;

    // Named, grouped and numbered values. A get with *value of a type other than VT_EMPTY converts
    // the stored value to that type; with VT_EMPTY it gives the stored text (VT_BSTR). A missing
    // value answers E_INVALIDARG (DISP_E_TYPEMISMATCH when it does not convert) and leaves *value.
    // Sets change the mode in memory; Save stores them.
    virtual plat::HRESULT GetValue(const char16_t* name, plat::VARIANT* value) = 0;
    virtual plat::HRESULT SetValue(const char16_t* name, const plat::VARIANT& value) = 0;
    virtual plat::HRESULT GetSectionValue(const char16_t* section, const char16_t* key,
                                          plat::VARIANT* value) = 0;
    virtual plat::HRESULT SetSectionValue(const char16_t* section, const char16_t* key,
                                          plat::VARIANT value) = 0;
    virtual plat::HRESULT GetIndexedValue(int index, plat::VARIANT* value) = 0;
    virtual plat::HRESULT SetIndexedValue(int index, plat::VARIANT value) = 0;

    // Per-mode settings (profile, section, key); the default when missing.
    virtual int GetSettingInt(const char16_t* profile, const char16_t* section, const char16_t* key,
                              int defaultValue) = 0;
    virtual plat::HRESULT SetSettingInt(const char16_t* profile, const char16_t* section, const char16_t* key,
                                        int value) = 0;
    virtual std::u16string GetSettingText(const char16_t* profile, const char16_t* section,
                                          const char16_t* key, const char16_t* defaultValue) = 0;
    virtual plat::HRESULT SetSettingText(const char16_t* profile, const char16_t* section,
                                         const char16_t* key, const char16_t* value) = 0;
    // A real number with "." as the decimal point whatever the locale; the default when missing or
    // not a number.
    virtual double GetSettingFloat(const char16_t* profile, const char16_t* section, const char16_t* key,
                                   double defaultValue) {
        double value = 0.0;
        const std::u16string text = GetSettingText(profile, section, key, nullptr);
        return !text.empty() && plat::ParseDouble(text, value) ? value : defaultValue;
    }

    // The fingerprint library a fingerprint mode matches against (its value "FingerprintLibrary");
    // empty for other modes.
    virtual std::u16string GetFingerprintLibraryName() {
        plat::Variant value;
        value.vt = plat::VT_BSTR;
        std::u16string name;
        if (plat::Failed(GetValue(u"FingerprintLibrary", &value)) || !value.ToString(name)) return {};
        return name;
    }

    // Stores the mode's changed values (Update is the same).
    virtual plat::HRESULT Save() = 0;
    plat::HRESULT Update() { return Save(); }

    // Test information fields, 1-based (1 to 16); the last argument is not used.
    virtual plat::HRESULT SetInfoField(int index, const char16_t* value, const char16_t* name,
                                       int reserved) = 0;
    virtual plat::HRESULT GetInfoField(int index, std::u16string& value, std::u16string& name) = 0;
    // Step of an auto-increment test-information field (0 to 15).
    virtual plat::HRESULT SetAutoIncrementStep(int field, int step) = 0;
    virtual int GetAutoIncrementStep(int field) = 0;
    // The 16 fields as section "res_test_info" defines them, add-referenced.
    virtual plat::HRESULT GetTestInfoList(QelTestInfoList** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }

    // Beam number from 1; null past the last beam. The record lives as long as this object.
    virtual const QelBeamRecord* GetBeam(int beamNumber) = 0;
    virtual int GetBeamCount() = 0;
    // A beam's minimum and maximum test time (ms) and its time type (0 total, else real time);
    // fails past the last beam.
    virtual plat::HRESULT GetBeamTimes(int beam, int* minMs, int* maxMs, int* timeType) {
        (void)beam, (void)minMs, (void)maxMs, (void)timeType;
        return plat::E_NOTIMPL;
    }
    // Sets a beam's test times (ms, 0 <= minimum <= maximum) and time type; the maximum is the
    // beam's measuring time. Save stores them.
    virtual plat::HRESULT SetBeamTimes(int beam, int minMs, int maxMs, int timeType) {
        (void)beam, (void)minMs, (void)maxMs, (void)timeType;
        return plat::E_NOTIMPL;
    }
    virtual bool UsesCollimator() = 0;
    virtual int GetSimulationFlag() = 0;
    // 0 percent, 1 ppm, 2 areas in square feet.
    virtual int GetUnitIndex() = 0;

    // Showing a result (the results views). A pass over one result begins and ends with these;
    // the second argument of the first is not used.
    virtual plat::HRESULT BeginResultDisplay(QelAnalysisResult*, int) { return plat::S_OK; }
    virtual plat::HRESULT EndResultDisplay() { return plat::S_OK; }
    // The unit the element table's header names ("%", "PPM" ...).
    virtual std::u16string GetUnitText() { return GetUnitIndex() == 1 ? u"PPM" : u"%"; }
    // Reorders or filters the element list before its rows are built.
    virtual plat::HRESULT PrepareElementList(QelElementList*) { return plat::S_OK; }
    // Adjusts one filled row record; filled is what the row item's FillRecord answered, and a row
    // that did not fill is shown nowhere.
    virtual plat::HRESULT PrepareRow(plat::HRESULT filled, ResultRowRecord* record) {
        if (record && plat::Failed(filled)) {
            record->visible = false;
            record->hidden = true;
        }
        return filled;
    }
    // The text of a lead-paint class; the second argument is not used.
    virtual std::u16string GetLeadPaintClassText(int, int) { return {}; }
    // The packaging-directive texts of the summed values (a, b, c, d); the third is the sum line.
    virtual plat::HRESULT GetPackagingDirectiveTexts(int, int, int, int, std::u16string& t1, std::u16string& t2,
                                                     std::u16string& t3) {
        t1.clear();
        t2.clear();
        t3.clear();
        return plat::E_NOTIMPL;
    }
    // How the mode uses its beams (3: a second beam completes an alloy analysis).
    virtual int GetBeamMode() { return 0; }
    // Whether the method measures through the collimator (off unless the method says so).
    virtual bool IsCollimatorEnabled() { return false; }
    // Turns the method's collimator on or off (Save stores it).
    virtual plat::HRESULT SetCollimatorEnabled(bool) { return plat::E_NOTIMPL; }
    // Whether the method always measures through a fixed collimator (no switch to offer).
    virtual bool UsesFixedCollimator() { return false; }
    // The beams a collimated run would measure, and whether the mode allows the collimator with
    // them; when not, message says why (a question the user answers Yes or No).
    virtual std::vector<QelBeamRecord> GetConditions() { return {}; }
    virtual bool ValidateCollimator(const std::vector<QelBeamRecord>&, std::u16string& message) {
        message.clear();
        return true;
    }
    // A click that moves the analysis spot in a mode without the collimator: false with the
    // question to ask when the mode refuses the change.
    virtual bool ConfirmSpotChange(std::u16string& question) {
        question.clear();
        return true;
    }
    // The mode's analysis-spot option (the spot a click placed is measured).
    virtual bool GetSpotOption() { return false; }
    virtual plat::HRESULT SetSpotOption(bool) { return plat::E_NOTIMPL; }

    // The alloy modes' beam options. Al mode: group "AlMode", key "setting" (the argument is not
    // used); true when the mode has no such value.
    virtual bool GetAlMode(int) { return true; }
    // Beam strategy of the alloy-plus mode: 0 one beam, 1 two beams, 3 smart sort.
    virtual int GetSortMode() { return 0; }
    virtual plat::HRESULT SetSortMode(int) { return plat::E_NOTIMPL; }
    // Second-beam condition: 0 13 kV, 1 8 kV, 2 smart choice.
    virtual int GetSecondBeamCondition() { return 0; }
    virtual plat::HRESULT SetSecondBeamCondition(int) { return plat::E_NOTIMPL; }
    // The beams a run measures: bit mask minus one (0 beam 1 ... 6 beams 1, 2 and 3), kept as the
    // group value "Leap" / "setting"; E_INVALIDARG outside 0..6. Save stores it.
    virtual plat::HRESULT SetLeap(int) { return plat::E_NOTIMPL; }

    // The beam layout: a SmartBeam mode chooses its second beam itself; a third-beam mode has a
    // third beam that is switched on its own.
    virtual bool HasSmartBeam() { return false; }
    virtual bool HasThirdBeam() { return false; }
    // Whether the mode may measure through the collimator.
    virtual bool SupportsCollimation() { return UsesCollimator(); }
    // The factory's collimation switches of the mode: whether collimation is allowed (on unless
    // switched off) and whether the choice is written over every configuration. Stored at once.
    virtual bool IsCollimationAllowed() { return true; }
    virtual plat::HRESULT SetCollimationAllowed(bool) { return plat::E_NOTIMPL; }
    virtual bool GetCollimationOverwrite() { return false; }
    virtual plat::HRESULT SetCollimationOverwrite(bool) { return plat::E_NOTIMPL; }
    // The method's id within its mode (the first method is 0); -1 when the method is gone.
    virtual int GetMethodId() { return GetMethodHandle() - 1; }

    // The mode's caption in mode lists; the title by default.
    virtual std::u16string GetCaption() { return GetTitle(); }
    // Peak location of the re-calibration: its type and re-calibration policy; E_POINTER for a
    // null out argument, the outs untouched on failure.
    virtual plat::HRESULT GetPeakLocationSettings(int* type, int* policy) {
        (void)type, (void)policy;
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT SetPeakLocationSettings(int type, int policy) {
        (void)type, (void)policy;
        return plat::E_NOTIMPL;
    }
    // Elements the results of the mode leave out: SetHiddenElements takes the symbols, each
    // followed by ";" ("Fe;Ni;"); Save stores them.
    virtual bool IsElementHidden(const char16_t*) { return false; }
    virtual plat::HRESULT SetHiddenElements(const char16_t*) { return plat::E_NOTIMPL; }
    // The mode's compound display (a reference for the caller).
    virtual plat::HRESULT GetCompoundDisplay(QelCompoundDisplay** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }

    // The calibration method the mode's results are calculated with (empty for none), as
    // QelSystem::SetModeCalibration set it.
    virtual std::u16string GetCalibrationMethod() { return {}; }
    // Removes a named value (S_FALSE when the mode has none); Save stores the change.
    virtual plat::HRESULT RemoveValue(const char16_t* name) {
        (void)name;
        return plat::E_NOTIMPL;
    }

protected:
    ~QelMode() = default;
};
