// One analysis result: the test's identity, mode and method, status, element concentrations with
// their errors, the outcome lines the results views paint, and the spectra it was computed from.
// Posted on the hub as the result event and loaded back from the results database.
#pragma once
#include "interfaces/QelElementList.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSpectrumData.h"
#include "interfaces/QelTestInfoList.h"
#include "platform/Time.h"
#include <string>

inline constexpr const char16_t* kQelAnalysisResultId = kAnalysisResultEventId;

// Result status values.
inline constexpr int kResultStatusOk = 1;
inline constexpr int kResultStatusStopped = 2;
inline constexpr int kResultStatusError = 3;
// The mode id of calibration-check results.
inline constexpr int kModeCalCheck = 1;

class QelAnalysisResult : public QelEvent {
public:
    // Identity. The record id is the database id, -1 while not stored.
    virtual int GetRecordId() = 0;
    virtual void SetRecordId(int id) = 0;
    int GetId() { return GetRecordId(); }
    // The result's name (the sample name); the first argument is not used.
    virtual std::u16string GetName() = 0;
    virtual void SetName(int reserved, const char16_t* name) = 0;
    // The name the stored spectra and images are kept under ("<test id> <name>").
    virtual std::u16string GetDisplayName() = 0;
    virtual plat::HRESULT GetTestId(plat::BSTR* out) = 0;
    // 1 when the test id was made by a calibration check ("C" is appended when shown).
    virtual int GetTestIdFlag() = 0;
    // When the test ended (local time).
    virtual plat::SYSTEMTIME GetTestDate() = 0;
    // Stored results are detailed; live intermediate results are not.
    virtual bool IsDetailed() = 0;

    // Mode and method.
    virtual int GetModeId() = 0;
    virtual std::u16string GetModeName() = 0;
    // The result's mode from the mode manager, add-referenced; a negative result when unknown.
    virtual plat::HRESULT GetMode(QelMode** out) = 0;
    virtual plat::HRESULT GetMethodName(plat::BSTR* out) = 0;
    // The unit of empirical results (empty for the mode's own unit).
    virtual plat::HRESULT GetUnitText(plat::BSTR* out) = 0;
    virtual std::u16string GetBeamName() = 0;
    virtual float GetTestTime() = 0;      // seconds of measurement
    virtual int GetAnalysisTimeMs() = 0;

    // Status: kResultStatus... and its text.
    virtual int GetStatus() = 0;
    virtual std::u16string GetStatusText() = 0;

    // Element results (rows in the result's unit; percent unless the mode says otherwise).
    virtual int GetElementCount() = 0;
    virtual plat::HRESULT GetElementList(QelElementList** out) = 0;

    // Test information, 0-based fields 0..15.
    virtual std::u16string GetInfoFieldValue(int index) = 0;
    virtual plat::HRESULT GetInfoFieldName(int index, plat::BSTR* out) = 0;
    std::u16string GetTestInfoValue(int index) { return GetInfoFieldValue(index); }
    virtual plat::HRESULT SetInfoField(int index, const char16_t* value, const char16_t* name) = 0;
    // The 16 fields as a list, add-referenced: a field is used when its label or value is set, and
    // every field is free text.
    virtual plat::HRESULT GetTestInfoList(QelTestInfoList** out) {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    std::u16string GetTestInfoLabelText(int index) {
        plat::BSTR name = nullptr;
        std::u16string text;
        if (plat::Succeeded(GetInfoFieldName(index, &name)) && name) text = plat::BstrView(name);
        plat::SysFreeString(name);
        return text;
    }
    plat::HRESULT SetTestInfoValue(const char16_t* value, int index) {
        return SetInfoField(index, value, GetTestInfoLabelText(index).c_str());
    }
    plat::HRESULT SetTestInfoLabel(const char16_t* label, int index) {
        return SetInfoField(index, GetInfoFieldValue(index).c_str(), label);
    }

    // Grade matching: three match lines (0..2) of grade name and match value.
    virtual bool HasGradeMatch() = 0;
    virtual double GetMatchValue(int line) = 0;
    virtual std::u16string GetMatchGradeName(int line) = 0;
    virtual void SetMatchValue(int line, double value) = 0;
    virtual void SetMatchGradeName(int line, const char16_t* name) = 0;
    virtual float GetMatchLimit() = 0;
    virtual plat::HRESULT GetGradeCompareText(plat::BSTR* out) = 0;
    virtual bool HasCertificateMatch() = 0;
    virtual bool IsCertificateMatchPassed() = 0;
    virtual bool HasPassFailResult() = 0;
    virtual bool IsPassFailPassed() = 0;
    virtual std::u16string GetPassFailGradeName() = 0;
    virtual double GetPassFailValue() = 0;

    // Classification, screening and special lines of the outcome block.
    virtual bool HasMaterialClassification() = 0;
    virtual int GetMaterialClass() = 0;
    virtual int GetClassificationStatus() = 0;
    virtual bool HasScreeningResult() = 0;
    virtual bool IsPossibleGoldPlating() = 0;
    virtual bool HasLeadPaintResult() = 0;
    virtual int GetLeadPaintClass() = 0;
    virtual float GetLeadPaintValue() = 0;
    virtual float GetLeadPaintError() = 0;
    virtual int GetSurfaceBulkState() = 0;
    virtual float GetArea() = 0;            // negative or 0: none
    virtual double GetMoistureValue() = 0;
    // The packaging-directive sums; -1 each when not available.
    virtual plat::HRESULT GetSummedValues(int* a, int* b, int* c, int* d) = 0;

    // Numbered values (2: display option of the row records); the caller's value is kept when unset.
    virtual plat::HRESULT GetResultValue(int index, plat::VARIANT* inOut) = 0;

    // The spectra of the beams, in beam order.
    virtual int GetSpectrumCount() = 0;
    // Add-referenced; E_INVALIDARG for an index out of range.
    virtual plat::HRESULT GetSpectrum(int index, QelSpectrumData** out) = 0;

    // Filling (the measuring system and the results database).
    virtual void SetIdentity(int modeId, const char16_t* modeName, const char16_t* methodName, const char16_t* testId,
                             int testIdFlag, const plat::SYSTEMTIME& testDate) = 0;
    virtual void SetStatus(int status, const char16_t* text) = 0;
    virtual void SetMeasurement(const char16_t* beamName, float testSeconds, int analysisMs, bool detailed) = 0;
    // Copies the rows and their detection limits (null: none); E_INVALIDARG for a negative count.
    virtual plat::HRESULT SetElements(const ElementResultRow* rows, int count, const double* detectionLimits) = 0;
    // Keeps a reference to the spectrum.
    virtual plat::HRESULT AddSpectrum(QelSpectrumData* spectrum) = 0;

    // The result group an average was computed from; -1 for any other result.
    virtual int GetSourceGroupId() { return -1; }
    virtual void SetSourceGroupId(int) {}
    // Name field 0 is the display name (the stored spectra and images are found by it).
    virtual void SetNameField(int, const char16_t*) {}

protected:
    ~QelAnalysisResult() = default;
};
