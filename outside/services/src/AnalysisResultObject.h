// One analysis result: what the measuring system computed for a test, posted as the result event,
// stored in the results database and loaded back from it.
#pragma once
#include "EventObject.h"
#include "interfaces/QelPtr.h"
#include "ServiceContext.h"
#include "interfaces/QelAnalysisResult.h"
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class AnalysisResultObject final : public EventObject<QelAnalysisResult> {
public:
    // The context finds the result's mode; without one GetMode fails.
    explicit AnalysisResultObject(ServiceContextPtr context = nullptr);

    int GetRecordId() override;
    void SetRecordId(int id) override;
    std::u16string GetName() override;
    void SetName(int reserved, const char16_t* name) override;
    std::u16string GetDisplayName() override;
    plat::HRESULT GetTestId(plat::BSTR* out) override;
    int GetTestIdFlag() override;
    plat::SYSTEMTIME GetTestDate() override;
    bool IsDetailed() override;

    int GetModeId() override;
    std::u16string GetModeName() override;
    plat::HRESULT GetMode(QelMode** out) override;
    plat::HRESULT GetMethodName(plat::BSTR* out) override;
    plat::HRESULT GetUnitText(plat::BSTR* out) override;
    // The unit the element rows are in, where the mode's own does not say (an empirical model's).
    void SetUnitText(std::u16string unit) {
        std::lock_guard lock(lock_);
        unitText_ = std::move(unit);
    }
    std::u16string GetBeamName() override;
    float GetTestTime() override;
    int GetAnalysisTimeMs() override;

    int GetStatus() override;
    std::u16string GetStatusText() override;

    int GetElementCount() override;
    plat::HRESULT GetElementList(QelElementList** out) override;

    std::u16string GetInfoFieldValue(int index) override;
    plat::HRESULT GetInfoFieldName(int index, plat::BSTR* out) override;
    plat::HRESULT SetInfoField(int index, const char16_t* value, const char16_t* name) override;
    plat::HRESULT GetTestInfoList(QelTestInfoList** out) override;

    bool HasGradeMatch() override;
    double GetMatchValue(int line) override;
    std::u16string GetMatchGradeName(int line) override;
    void SetMatchValue(int line, double value) override;
    void SetMatchGradeName(int line, const char16_t* name) override;
    float GetMatchLimit() override { return matchLimit_; }
    plat::HRESULT GetGradeCompareText(plat::BSTR* out) override;
    bool HasCertificateMatch() override { return false; }
    bool IsCertificateMatchPassed() override { return false; }
    bool HasPassFailResult() override { return hasPassFail_; }
    bool IsPassFailPassed() override { return passFailPassed_; }
    std::u16string GetPassFailGradeName() override { return passFailGrade_; }
    double GetPassFailValue() override { return passFailValue_; }
    // The result judged against the chosen pass/fail grade: its match value, whether it passed
    // and the limit it was held to.
    void SetPassFailResult(std::u16string grade, bool passed, double value, float limit) {
        SetPassFail(true, std::move(grade), passed, value, limit);
    }
    // A stored result's verdict as it was judged (none: the result had no pass/fail test).
    void SetPassFail(bool has, std::u16string grade, bool passed, double value, float limit) {
        std::lock_guard lock(lock_);
        matchLimit_ = limit;
        hasPassFail_ = has;
        passFailGrade_ = has ? std::move(grade) : std::u16string();
        passFailPassed_ = has && passed;
        passFailValue_ = has ? value : 0.0;
    }

    bool HasMaterialClassification() override;
    int GetMaterialClass() override;
    int GetClassificationStatus() override;
    bool HasScreeningResult() override;
    bool IsPossibleGoldPlating() override;
    void SetPossibleGoldPlating(bool possible);
    bool HasLeadPaintResult() override;
    int GetLeadPaintClass() override;
    float GetLeadPaintValue() override;
    float GetLeadPaintError() override;
    int GetSurfaceBulkState() override;
    float GetArea() override {
        std::lock_guard lock(lock_);
        return area_;
    }
    // The sampled or wiped area of the test (the mode's unit: cm2, or ft2 for a dust wipe); -1
    // for a test without one.
    void SetArea(float area) {
        std::lock_guard lock(lock_);
        area_ = area;
    }
    double GetMoistureValue() override { return 0.0; }
    plat::HRESULT GetSummedValues(int* a, int* b, int* c, int* d) override;
    plat::HRESULT GetResultValue(int index, plat::VARIANT* inOut) override;

    // The screening of a restricted-substance result: a sample verdict alone (kind 1), or with the
    // material class it was judged as (kind 2); each screened element's verdict by atomic number.
    enum ScreeningKind { kNoScreening = 0, kScreeningOnly = 1, kMaterialClassified = 2 };
    void SetScreening(int kind, int materialClass, int status, std::map<int, int> byElement);
    int GetScreeningKind();
    std::map<int, int> GetElementVerdicts();
    // The verdict of an element row by its atomic number; -1 when the element was not screened.
    int ElementVerdict(int atomicNumber);
    // The areal density of lead in a paint layer (mg/cm2), its 1-sigma error and its class
    // (0 negative, 1 positive, 3 inconclusive, 7 above the range).
    void SetLeadPaint(bool has, int leadClass, float value, float error);
    // The surface/bulk classification of a screening result: state 1 bulk, 2 surface (0 none),
    // and the surface element's reading in ug/cm2 with its error and class (0 passed, 2 failed,
    // 3 undetermined, -1 none), read through the lead-paint values.
    void SetSurfaceReading(int state, int surfaceClass, float value, float error);
    // The packaging directive's Pb, Hg, Cd and Cr values (mg/kg, -1 each when not summed).
    void SetSummedValues(const std::array<int, 4>& values) {
        std::lock_guard lock(lock_);
        summed_ = values;
    }

    int GetSpectrumCount() override;
    plat::HRESULT GetSpectrum(int index, QelSpectrumData** out) override;

    void SetIdentity(int modeId, const char16_t* modeName, const char16_t* methodName, const char16_t* testId,
                     int testIdFlag, const plat::SYSTEMTIME& testDate) override;
    void SetStatus(int status, const char16_t* text) override;
    void SetMeasurement(const char16_t* beamName, float testSeconds, int analysisMs, bool detailed) override;
    plat::HRESULT SetElements(const ElementResultRow* rows, int count, const double* detectionLimits) override;
    plat::HRESULT AddSpectrum(QelSpectrumData* spectrum) override;
    // The values the UI reads by name ("RecordId", "Detailed", "Status", "Name") are the result's own.
    plat::HRESULT GetProperty(const char16_t* name, plat::VARIANT* out) override;
    plat::HRESULT SetProperty(const char16_t* name, const plat::VARIANT& value) override;
    int GetSourceGroupId() override;
    void SetSourceGroupId(int id) override;
    void SetNameField(int index, const char16_t* text) override;

    ~AnalysisResultObject() override;

private:
    static constexpr int kInfoFields = 16;

    ServiceContextPtr context_;
    std::mutex lock_;
    int recordId_ = -1;
    int sourceGroupId_ = -1;
    std::u16string displayName_;  // set explicitly; otherwise made from the test id and the name
    std::u16string name_, testId_, modeName_, methodName_, statusText_, beamName_, unitText_;
    int testIdFlag_ = 0, modeId_ = -1, status_ = 0, analysisMs_ = 0;
    float testSeconds_ = 0.0f;
    bool detailed_ = false;
    plat::SYSTEMTIME date_{};
    std::vector<ElementResultRow> rows_;
    std::vector<double> limits_;
    std::array<std::u16string, kInfoFields> infoValues_, infoNames_;
    std::array<std::u16string, 3> matchNames_;
    std::array<double, 3> matchValues_{};
    bool hasPassFail_ = false, passFailPassed_ = false;
    std::u16string passFailGrade_;
    double passFailValue_ = 0.0;
    float matchLimit_ = 0.0f;
    int screeningKind_ = kNoScreening, materialClass_ = 0, classificationStatus_ = -1;
    std::map<int, int> elementVerdicts_;
    std::array<int, 4> summed_{-1, -1, -1, -1};
    bool hasLeadPaint_ = false;
    int surfaceState_ = 0;
    bool goldPlating_ = false;
    int leadPaintClass_ = 0;
    float leadPaintValue_ = 0.0f, leadPaintError_ = 0.0f;
    float area_ = -1.0f;
    std::vector<QelSpectrumData*> spectra_;
};
