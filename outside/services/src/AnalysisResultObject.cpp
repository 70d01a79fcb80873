// One analysis result.
#include "AnalysisResultObject.h"
#include "TestInfoListObject.h"
#include "ElementListObject.h"
#include "interfaces/QelModeManager.h"
#include <new>

// Keeps everything known about one test's result behind a single mutex: setters fill it in any
// order, getters hand out copies or newly created objects. Null strings are stored as empty ones,
// so readers of text fields have no null case. GetProperty and SetProperty reach a few of the same
// fields by name, going through the ordinary getters and setters. lock_ is not recursive, so a
// method that calls another locking method here must not hold it. Spectra are shared by reference
// count rather than copied.
AnalysisResultObject::AnalysisResultObject(ServiceContextPtr context)
    : EventObject(kQelAnalysisResultId), context_(std::move(context)) {}

// Gives back the references AddSpectrum took. A spectrum handed out by GetSpectrum carries a
// reference of its own, so its holder may outlive this result.
AnalysisResultObject::~AnalysisResultObject() {
    for (QelSpectrumData* s : spectra_)
        s->Release();
}

int AnalysisResultObject::GetRecordId() {
    std::lock_guard lock(lock_);
    return recordId_;
}

void AnalysisResultObject::SetRecordId(int id) {
    std::lock_guard lock(lock_);
    recordId_ = id;
}

std::u16string AnalysisResultObject::GetName() {
    std::lock_guard lock(lock_);
    return name_;
}

// The first argument is ignored, and a null name clears the stored one.
void AnalysisResultObject::SetName(int, const char16_t* name) {
    std::lock_guard lock(lock_);
    name_ = name ? name : u"";
}

// An explicit display name wins; otherwise the text is made from the test id and the name. With
// test id "12" and name "Steel" it gives "12 Steel", with no name "12", and with no test id
// "Steel". The fields are read directly, since calling GetName with lock_ held would deadlock.
std::u16string AnalysisResultObject::GetDisplayName() {
    std::lock_guard lock(lock_);
    if (!displayName_.empty()) return displayName_;
    if (testId_.empty()) return name_;
    return name_.empty() ? testId_ : testId_ + u" " + name_;
}

plat::HRESULT AnalysisResultObject::GetTestId(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    std::lock_guard lock(lock_);
    *out = plat::SysAllocString(testId_.c_str());
    return plat::S_OK;
}

int AnalysisResultObject::GetTestIdFlag() {
    std::lock_guard lock(lock_);
    return testIdFlag_;
}

plat::SYSTEMTIME AnalysisResultObject::GetTestDate() {
    std::lock_guard lock(lock_);
    return date_;
}

bool AnalysisResultObject::IsDetailed() {
    std::lock_guard lock(lock_);
    return detailed_;
}

int AnalysisResultObject::GetModeId() {
    std::lock_guard lock(lock_);
    return modeId_;
}

std::u16string AnalysisResultObject::GetModeName() {
    std::lock_guard lock(lock_);
    return modeName_;
}

// Looks the mode up afresh on each call, from the stored id. lock_ is taken only inside GetModeId
// and is free again before the mode manager runs, so the manager's code never executes under this
// result's lock. The output is cleared first, which leaves null behind when the context or the
// manager is absent.
plat::HRESULT AnalysisResultObject::GetMode(QelMode** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!context_) return plat::E_FAIL;
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!modes) return plat::E_FAIL;
    return modes->GetModeEx(out, GetModeId(), -1);
}

plat::HRESULT AnalysisResultObject::GetMethodName(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    std::lock_guard lock(lock_);
    *out = plat::SysAllocString(methodName_.c_str());
    return plat::S_OK;
}

plat::HRESULT AnalysisResultObject::GetUnitText(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    std::lock_guard lock(lock_);
    *out = plat::SysAllocString(unitText_.c_str());
    return plat::S_OK;
}

std::u16string AnalysisResultObject::GetBeamName() {
    std::lock_guard lock(lock_);
    return beamName_;
}

float AnalysisResultObject::GetTestTime() {
    std::lock_guard lock(lock_);
    return testSeconds_;
}

int AnalysisResultObject::GetAnalysisTimeMs() {
    std::lock_guard lock(lock_);
    return analysisMs_;
}

int AnalysisResultObject::GetStatus() {
    std::lock_guard lock(lock_);
    return status_;
}

std::u16string AnalysisResultObject::GetStatusText() {
    std::lock_guard lock(lock_);
    return statusText_;
}

int AnalysisResultObject::GetElementCount() {
    std::lock_guard lock(lock_);
    return static_cast<int>(rows_.size());
}

// Creates a new list for each call. Rows and limits are read under one lock, so a SetElements on
// another thread cannot pair new rows with old limits. If the allocation gives null, the caller
// gets a null list and E_OUTOFMEMORY.
plat::HRESULT AnalysisResultObject::GetElementList(QelElementList** out) {
    if (!out) return plat::E_POINTER;
    std::lock_guard lock(lock_);
    *out = new (std::nothrow) ElementListObject(rows_, limits_);
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

// Valid indexes are 0 to 15. Any other gives an empty string, the same as an unset field;
// GetInfoFieldName tells the two apart by returning E_INVALIDARG.
std::u16string AnalysisResultObject::GetInfoFieldValue(int index) {
    if (index < 0 || index >= kInfoFields) return {};
    std::lock_guard lock(lock_);
    return infoValues_[index];
}

plat::HRESULT AnalysisResultObject::GetInfoFieldName(int index, plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    if (index < 0 || index >= kInfoFields) return plat::E_INVALIDARG;
    std::lock_guard lock(lock_);
    *out = plat::SysAllocString(infoNames_[index].c_str());
    return plat::S_OK;
}

// Value and name are replaced together. Passing null for one clears it rather than keeping the old
// text, so a caller changing only the value must pass the present name again.
plat::HRESULT AnalysisResultObject::SetInfoField(int index, const char16_t* value, const char16_t* name) {
    if (index < 0 || index >= kInfoFields) return plat::E_INVALIDARG;
    std::lock_guard lock(lock_);
    infoValues_[index] = value ? value : u"";
    infoNames_[index] = name ? name : u"";
    return plat::S_OK;
}

// Copies the fields under the lock and creates the list after releasing it. The list gets all 16
// slots, empty ones included, so an entry's position equals its info field index.
plat::HRESULT AnalysisResultObject::GetTestInfoList(QelTestInfoList** out) {
    if (!out) return plat::E_POINTER;
    std::vector<TestInfoField> fields;
    {
        std::lock_guard lock(lock_);
        for (int i = 0; i < kInfoFields; ++i) {
            TestInfoField f;
            f.name = infoNames_[i];
            f.value = infoValues_[i];
            // A slot counts as used when either text is set, so a named field with no value yet is
            // still marked.
            f.used = !f.name.empty() || !f.value.empty();
            fields.push_back(std::move(f));
        }
    }
    *out = new (std::nothrow) TestInfoListObject(std::move(fields));
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

bool AnalysisResultObject::HasGradeMatch() {
    std::lock_guard lock(lock_);
    return !matchNames_[0].empty();
}

// There are three match lines, 0 to 2. A line outside them reads as 0.0, which is also the value
// of a line never set, so use the name to tell whether a line is filled.
double AnalysisResultObject::GetMatchValue(int line) {
    if (line < 0 || line > 2) return 0.0;
    std::lock_guard lock(lock_);
    return matchValues_[line];
}

std::u16string AnalysisResultObject::GetMatchGradeName(int line) {
    if (line < 0 || line > 2) return {};
    std::lock_guard lock(lock_);
    return matchNames_[line];
}

// Lines outside 0 to 2 are ignored without an error. The value and the name of a line are stored
// by separate calls, each under its own lock.
void AnalysisResultObject::SetMatchValue(int line, double value) {
    if (line < 0 || line > 2) return;
    std::lock_guard lock(lock_);
    matchValues_[line] = value;
}

void AnalysisResultObject::SetMatchGradeName(int line, const char16_t* name) {
    if (line < 0 || line > 2) return;
    std::lock_guard lock(lock_);
    matchNames_[line] = name ? name : u"";
}

plat::HRESULT AnalysisResultObject::GetGradeCompareText(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    *out = plat::SysAllocString(u"");
    return plat::S_OK;
}

// A null pointer skips its value, so a caller may ask for just some of the four. The loop runs
// over summed_ and indexes the local pointer array, so both must keep the same length.
plat::HRESULT AnalysisResultObject::GetSummedValues(int* a, int* b, int* c, int* d) {
    std::lock_guard lock(lock_);
    int* out[] = {a, b, c, d};
    for (std::size_t i = 0; i < summed_.size(); ++i)
        if (out[i]) *out[i] = summed_[i];
    return plat::S_OK;
}

plat::HRESULT AnalysisResultObject::GetResultValue(int, plat::VARIANT* inOut) {
    // No numbered values are kept: the caller's value stays.
    return inOut ? plat::S_FALSE : plat::E_POINTER;
}

int AnalysisResultObject::GetSpectrumCount() {
    std::lock_guard lock(lock_);
    return static_cast<int>(spectra_.size());
}

// The reference for the caller is added while the lock is held, and the caller must release it. A
// bad index returns E_INVALIDARG with the output already set to null.
plat::HRESULT AnalysisResultObject::GetSpectrum(int index, QelSpectrumData** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    std::lock_guard lock(lock_);
    if (index < 0 || index >= static_cast<int>(spectra_.size())) return plat::E_INVALIDARG;
    spectra_[index]->AddRef();
    *out = spectra_[index];
    return plat::S_OK;
}

// Replaces the whole identity in one locked step. The name and the explicit display name are left
// alone, so GetDisplayName shows the new test id unless a display name was set.
void AnalysisResultObject::SetIdentity(int modeId, const char16_t* modeName, const char16_t* methodName,
                                       const char16_t* testId, int testIdFlag, const plat::SYSTEMTIME& testDate) {
    std::lock_guard lock(lock_);
    modeId_ = modeId;
    modeName_ = modeName ? modeName : u"";
    methodName_ = methodName ? methodName : u"";
    testId_ = testId ? testId : u"";
    testIdFlag_ = testIdFlag;
    date_ = testDate;
}

void AnalysisResultObject::SetStatus(int status, const char16_t* text) {
    std::lock_guard lock(lock_);
    status_ = status;
    statusText_ = text ? text : u"";
}

void AnalysisResultObject::SetMeasurement(const char16_t* beamName, float testSeconds, int analysisMs, bool detailed) {
    std::lock_guard lock(lock_);
    beamName_ = beamName ? beamName : u"";
    testSeconds_ = testSeconds;
    analysisMs_ = analysisMs;
    detailed_ = detailed;
}

// Replaces the earlier rows and keeps limits_ exactly as long as rows_. Without limits each row
// gets 0.0: three rows and a null limits pointer store {0.0, 0.0, 0.0}. A count of 0 empties both
// lists, and rows may then be null.
plat::HRESULT AnalysisResultObject::SetElements(const ElementResultRow* rows, int count, const double* limits) {
    // This must come before the assignments: a negative count would turn into a huge size in the
    // cast below.
    if (count < 0 || (count > 0 && !rows)) return plat::E_INVALIDARG;
    std::lock_guard lock(lock_);
    rows_.assign(rows, rows + count);
    limits_.assign(static_cast<std::size_t>(count), 0.0);
    if (limits)
        for (int i = 0; i < count; ++i)
            limits_[i] = limits[i];
    return plat::S_OK;
}

// Takes a reference of its own, so the caller keeps and must still release the one it has. Adding
// the same spectrum twice stores two entries with two references, which the destructor releases
// one by one.
plat::HRESULT AnalysisResultObject::AddSpectrum(QelSpectrumData* spectrum) {
    if (!spectrum) return plat::E_POINTER;
    spectrum->AddRef();
    std::lock_guard lock(lock_);
    spectra_.push_back(spectrum);
    return plat::S_OK;
}

int AnalysisResultObject::GetSourceGroupId() {
    std::lock_guard lock(lock_);
    return sourceGroupId_;
}

void AnalysisResultObject::SetSourceGroupId(int id) {
    std::lock_guard lock(lock_);
    sourceGroupId_ = id;
}

// Only index 0 is kept; others are ignored. Null or empty text removes the explicit name, and
// GetDisplayName goes back to composing one.
void AnalysisResultObject::SetNameField(int index, const char16_t* text) {
    if (index != 0) return;
    std::lock_guard lock(lock_);
    displayName_ = text ? text : u"";
}

// Names match in any letter case, and those not listed here go to the base class. lock_ is not
// taken here because the getters called below lock it themselves.
plat::HRESULT AnalysisResultObject::GetProperty(const char16_t* name, plat::VARIANT* out) {
    if (!name || !out) return plat::E_POINTER;
    plat::Variant value;
    if (plat::EqualsNoCase(name, u"RecordId"))
        value = plat::Variant::FromInt(GetRecordId());
    else if (plat::EqualsNoCase(name, u"Detailed"))
        value = plat::Variant::FromInt(IsDetailed() ? 1 : 0);
    else if (plat::EqualsNoCase(name, u"Status"))
        value = plat::Variant::FromInt(GetStatus());
    else if (plat::EqualsNoCase(name, u"Name"))
        value = plat::Variant::FromString(GetName());
    else
        return EventObject::GetProperty(name, out);
    return plat::VariantCopy(out, &value);
}

// Only RecordId and Name are written here; Detailed and Status are readable by name, but setting
// them is passed to the base class. The value is converted before anything is stored, so a type
// mismatch leaves the old value in place.
plat::HRESULT AnalysisResultObject::SetProperty(const char16_t* name, const plat::VARIANT& value) {
    if (!name) return plat::E_POINTER;
    const plat::Variant v(value);
    std::int32_t number = 0;
    std::u16string text;
    if (plat::EqualsNoCase(name, u"RecordId")) {
        if (!v.ToInt(number)) return plat::DISP_E_TYPEMISMATCH;
        SetRecordId(number);
        return plat::S_OK;
    }
    if (plat::EqualsNoCase(name, u"Name")) {
        if (!v.ToString(text)) return plat::DISP_E_TYPEMISMATCH;
        SetName(0, text.c_str());
        return plat::S_OK;
    }
    return EventObject::SetProperty(name, value);
}

// Accepts only the two real screening kinds and resets the whole group for others, so no class or
// verdict outlives its screening. Kind 5, for example, stores kind 0, class 0, status -1 and no
// element verdicts.
void AnalysisResultObject::SetScreening(int kind, int materialClass, int status, std::map<int, int> byElement) {
    std::lock_guard lock(lock_);
    const bool has = kind == kScreeningOnly || kind == kMaterialClassified;
    screeningKind_ = has ? kind : kNoScreening;
    materialClass_ = has ? materialClass : 0;
    classificationStatus_ = has ? status : -1;
    elementVerdicts_ = has ? std::move(byElement) : std::map<int, int>();
}

int AnalysisResultObject::GetScreeningKind() {
    std::lock_guard lock(lock_);
    return screeningKind_;
}

// Returns a copy, which the caller can walk through without the lock while SetScreening replaces
// the original.
std::map<int, int> AnalysisResultObject::GetElementVerdicts() {
    std::lock_guard lock(lock_);
    return elementVerdicts_;
}

// Uses find because operator[] would insert the element asked for, and GetElementVerdicts would
// then list it as screened.
int AnalysisResultObject::ElementVerdict(int atomicNumber) {
    std::lock_guard lock(lock_);
    const auto it = elementVerdicts_.find(atomicNumber);
    return it == elementVerdicts_.end() ? -1 : it->second;
}

// True for kind 2 alone. Kind 1 is reported by HasScreeningResult instead, so the two are never
// both true for the same stored kind.
bool AnalysisResultObject::HasMaterialClassification() {
    std::lock_guard lock(lock_);
    return screeningKind_ == kMaterialClassified;
}

int AnalysisResultObject::GetMaterialClass() {
    std::lock_guard lock(lock_);
    return materialClass_;
}

int AnalysisResultObject::GetClassificationStatus() {
    std::lock_guard lock(lock_);
    return classificationStatus_;
}

bool AnalysisResultObject::HasScreeningResult() {
    std::lock_guard lock(lock_);
    return screeningKind_ == kScreeningOnly;
}

// Writes the class, value and error fields that SetSurfaceReading also uses. Calling it with has
// false zeroes them, even when they hold a surface reading, while the surface state stays; set the
// surface reading after this.
void AnalysisResultObject::SetLeadPaint(bool has, int leadClass, float value, float error) {
    std::lock_guard lock(lock_);
    hasLeadPaint_ = has;
    leadPaintClass_ = has ? leadClass : 0;
    leadPaintValue_ = has ? value : 0.0f;
    leadPaintError_ = has ? error : 0.0f;
}

bool AnalysisResultObject::HasLeadPaintResult() {
    std::lock_guard lock(lock_);
    return hasLeadPaint_;
}

int AnalysisResultObject::GetLeadPaintClass() {
    std::lock_guard lock(lock_);
    return leadPaintClass_;
}

float AnalysisResultObject::GetLeadPaintValue() {
    std::lock_guard lock(lock_);
    return leadPaintValue_;
}

float AnalysisResultObject::GetLeadPaintError() {
    std::lock_guard lock(lock_);
    return leadPaintError_;
}

// Any state but 1 or 2 becomes 0 and zeroes the reading. State 2 with class 2 and value 1.5 is
// stored as given; state 4 gives state 0, class 0 and value 0.0.
void AnalysisResultObject::SetSurfaceReading(int state, int surfaceClass, float value, float error) {
    std::lock_guard lock(lock_);
    surfaceState_ = state == 1 || state == 2 ? state : 0;
    // A lead-paint result owns the shared fields: the surface state above is still recorded, but
    // the reading is dropped.
    if (hasLeadPaint_) return;
    leadPaintClass_ = surfaceState_ ? surfaceClass : 0;
    leadPaintValue_ = surfaceState_ ? value : 0.0f;
    leadPaintError_ = surfaceState_ ? error : 0.0f;
}

int AnalysisResultObject::GetSurfaceBulkState() {
    std::lock_guard lock(lock_);
    return surfaceState_;
}

bool AnalysisResultObject::IsPossibleGoldPlating() {
    std::lock_guard lock(lock_);
    return goldPlating_;
}

void AnalysisResultObject::SetPossibleGoldPlating(bool possible) {
    std::lock_guard lock(lock_);
    goldPlating_ = possible;
}
