// The values of one method of a mode, read and written in the mode store.
#include "ModeObject.h"
#include "CompoundDisplayObject.h"
#include "TestInfoListObject.h"
#include "ValueText.h"
#include <algorithm>
#include <climits>

namespace {
// ModeStore::Parse writes older "Info" entries under the same section name, so the two spellings
// must stay equal or those fields would no longer be found here.
constexpr const char16_t* kTestInfoSection = u"res_test_info";
// More entries than any list of the setup page holds are not read.
constexpr int kMaxTestInfoListEntries = 1000;

// Lets a null argument stand for empty text, because building a std::u16string from a null pointer
// is undefined.
const char16_t* OrEmpty(const char16_t* text) {
    return text ? text : u"";
}

// Checks one part of a joined key. Null is refused and empty text passes. A part holding the
// separator would count as two parts: section "a<sep>b" with key "c" would be saved as three
// fields, and ModeStore::Parse accepts a "Section" entry with exactly two.
bool ValidName(const char16_t* text) {
    if (!text) return false;
    for (const char16_t* p = text; *p; ++p)
        if (*p == ModeStore::kKeySeparator) return false;
    return true;
}

// Joins the parts with the separator into the map key for sections and settings. A null part
// counts as empty but keeps its place, so {"a", null, "c"} gives "a<sep><sep>c". ModeStore's
// JoinKey must build the same form, or loaded values would not be found.
std::u16string Key(std::initializer_list<const char16_t*> parts) {
    std::u16string key;
    bool first = true;
    for (const char16_t* p : parts) {
        if (!first) key += ModeStore::kKeySeparator;
        key += OrEmpty(p);
        first = false;
    }
    return key;
}
} // namespace

// Copies the beams once, so GetBeam can hand out pointers that do not depend on the store's
// vectors. If the mode does not exist the copy stays empty and the beam count is 0.
ModeObject::ModeObject(std::shared_ptr<ModeStore> store, int modeId, QelMethodHandle method)
    : ServiceObject(kQelModeId), store_(std::move(store)), modeId_(modeId), method_(method) {
    // The member store_ is used here, since the parameter store has already been moved from.
    std::lock_guard lock(store_->Mutex());
    if (ModeStore::Mode* mode = ModeLocked()) beams_ = mode->beams;
}

// The caller must hold the store's lock and may use the pointer only while holding it. The mode is
// looked up by id on each call instead of being kept, because the store's vector can move or drop
// its elements.
ModeStore::Mode* ModeObject::ModeLocked() {
    return store_->FindMode(modeId_);
}

// Null when either the mode or the method is gone, which most callers report as QEL_E_GONE. The
// same locking rule as for ModeLocked applies.
ModeStore::Method* ModeObject::MethodLocked() {
    ModeStore::Mode* mode = ModeLocked();
    return mode ? mode->FindMethod(method_) : nullptr;
}

// Returns 0 both for a missing mode and for an index without a value.
int ModeObject::GetModeValue(int index) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    if (!mode) return 0;
    // find is used instead of operator[], which would add a 0 entry on a mere read, and Serialize
    // would then write that entry to the file.
    auto it = mode->modeValues.find(index);
    return it == mode->modeValues.end() ? 0 : it->second;
}

std::u16string ModeObject::GetModeString(int index) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    if (!mode) return {};
    auto it = mode->modeStrings.find(index);
    return it == mode->modeStrings.end() ? std::u16string() : it->second;
}

std::u16string ModeObject::GetTitle() {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    return mode ? mode->title : std::u16string();
}

// A mode without a label of its own shows its title; a deleted mode gives empty text.
std::u16string ModeObject::GetModeLabel() {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    if (!mode) return {};
    return mode->label.empty() ? mode->title : mode->label;
}

std::u16string ModeObject::GetMethodName() {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    return method ? method->name : std::u16string();
}

// Turns stored text into the type the caller asks for: value->vt is read as the wanted type, so it
// must be set before the call. A missing value arrives as a null text and gives E_INVALIDARG,
// which keeps it apart from QEL_E_GONE for a deleted method.
plat::HRESULT ModeObject::Read(const std::u16string* text, plat::VARIANT* value) {
    if (!value) return plat::E_POINTER;
    if (!text) return plat::E_INVALIDARG;
    return ValueText::ToVariant(*text, value->vt, value);
}

plat::HRESULT ModeObject::GetValue(const char16_t* name, plat::VARIANT* value) {
    if (!name) return plat::E_POINTER;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    auto it = method->named.find(name);
    return Read(it == method->named.end() ? nullptr : &it->second, value);
}

// Stores the value as text in memory; the file changes at the next Save. An empty name is refused
// because it would be written as "Value =", an entry ModeStore::Parse rejects, and that fails the
// whole file.
plat::HRESULT ModeObject::SetValue(const char16_t* name, const plat::VARIANT& value) {
    if (!name || !*name) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    std::u16string text;
    const plat::HRESULT hr = ValueText::FromVariant(value, text);
    // The map is touched after a successful conversion, so a value that cannot become text leaves
    // the old one in place.
    if (plat::Succeeded(hr)) method->named[name] = std::move(text);
    return hr;
}

// S_FALSE means the name was not set, which still counts as success for plat::Succeeded in the
// usual HRESULT sense.
plat::HRESULT ModeObject::RemoveValue(const char16_t* name) {
    if (!name) return plat::E_POINTER;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    return method->named.erase(name) ? plat::S_OK : plat::S_FALSE;
}

// Empty text stands for a missing value, a deleted method and a value that does not convert alike.
std::u16string ModeObject::GetCalibrationMethod() {
    plat::Variant value;
    std::u16string text;
    if (plat::Succeeded(GetValue(kCalibrationMethodValue, &value))) value.ToString(text);
    return text;
}

// Null names are refused, but other names are not checked further: one that SetSectionValue would
// not accept is looked up like the rest.
plat::HRESULT ModeObject::GetSectionValue(const char16_t* section, const char16_t* key,
                                          plat::VARIANT* value) {
    if (!section || !key) return plat::E_POINTER;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    auto it = method->sections.find(Key({section, key}));
    return Read(it == method->sections.end() ? nullptr : &it->second, value);
}

plat::HRESULT ModeObject::SetSectionValue(const char16_t* section, const char16_t* key, plat::VARIANT value) {
    // The section may be empty, the key may not. ValidName comes first, so key is known to be
    // non-null when *key is read.
    if (!ValidName(section) || !ValidName(key) || !*key) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    std::u16string text;
    const plat::HRESULT hr = ValueText::FromVariant(value, text);
    if (plat::Succeeded(hr)) method->sections[Key({section, key})] = std::move(text);
    return hr;
}

// Values under a number live in a map of their own, so index 5 here and a named value "5" do not
// touch each other.
plat::HRESULT ModeObject::GetIndexedValue(int index, plat::VARIANT* value) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    auto it = method->indexed.find(index);
    return Read(it == method->indexed.end() ? nullptr : &it->second, value);
}

plat::HRESULT ModeObject::SetIndexedValue(int index, plat::VARIANT value) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    std::u16string text;
    const plat::HRESULT hr = ValueText::FromVariant(value, text);
    if (plat::Succeeded(hr)) method->indexed[index] = std::move(text);
    return hr;
}

// Never reports failure: a deleted method, a null key and a missing entry all give the default,
// and a null default gives empty text. A null profile or section is looked up as an empty one.
std::u16string ModeObject::GetSettingText(const char16_t* profile, const char16_t* section,
                                          const char16_t* key, const char16_t* defaultValue) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (method && key) {
        auto it = method->settings.find(Key({profile, section, key}));
        if (it != method->settings.end()) return it->second;
    }
    return OrEmpty(defaultValue);
}

// Profile and section may be empty but not null, unlike in GetSettingText. A null value is stored
// as empty text, which GetSettingText then returns in place of its default.
plat::HRESULT ModeObject::SetSettingText(const char16_t* profile, const char16_t* section,
                                         const char16_t* key, const char16_t* value) {
    if (!ValidName(profile) || !ValidName(section) || !ValidName(key) || !*key) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    method->settings[Key({profile, section, key})] = OrEmpty(value);
    return plat::S_OK;
}

// Passing a null default turns a missing entry into empty text, so missing, empty and unreadable
// text all end at defaultValue.
int ModeObject::GetSettingInt(const char16_t* profile, const char16_t* section, const char16_t* key,
                              int defaultValue) {
    const std::u16string text = GetSettingText(profile, section, key, nullptr);
    long long v = 0;
    // ParseInt fills a long long, so the range is checked before narrowing: "3000000000" parses
    // but does not fit an int and gives defaultValue.
    if (text.empty() || !plat::ParseInt(text, v) || v < INT32_MIN || v > INT32_MAX) return defaultValue;
    return static_cast<int>(v);
}

plat::HRESULT ModeObject::SetSettingInt(const char16_t* profile, const char16_t* section, const char16_t* key,
                                        int value) {
    const std::u16string text = plat::FromUtf8(std::to_string(value));
    return SetSettingText(profile, section, key, text.c_str());
}

// Writes the whole store, not just this method. The check stops a deleted method from reporting
// success.
plat::HRESULT ModeObject::Save() {
    {
        // The inner block releases the lock before store_->Save(), which takes the store's lock
        // itself.
        std::lock_guard lock(store_->Mutex());
        if (!MethodLocked()) return QEL_E_GONE;
    }
    return store_->Save() ? plat::S_OK : plat::E_FAIL;
}

// The test information of the next test is a view of section "res_test_info": field n is used
// when Used<n> is a non-zero number, and carries Name<n> and Data<n>.
std::u16string ModeObject::InfoTextLocked(ModeStore::Method& method, const char16_t* format, int n, int k) {
    auto it = method.sections.find(Key({kTestInfoSection, plat::Format(format, n, k).c_str()}));
    return it == method.sections.end() ? std::u16string() : it->second;
}

// Reads a flag or number kept as text: "true" and "True" count as 1, while missing, unreadable or
// out-of-range text counts as 0.
int ModeObject::InfoIntLocked(ModeStore::Method& method, const char16_t* format, int n) {
    long long v = 0;
    const std::u16string text = InfoTextLocked(method, format, n);
    if (plat::Trim(text) == u"true" || plat::Trim(text) == u"True") return 1;
    return plat::ParseInt(plat::Trim(text), v) && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : 0;
}

// Marks the field as used and overwrites its name and data. The field's "Type<n>", "Data<n>_Total"
// and "Data<n>_Sub<k>" entries are left as they were. Fields count from 1.
plat::HRESULT ModeObject::SetInfoField(int index, const char16_t* value, const char16_t* name, int) {
    if (index < 1 || index > kTestInfoFieldCount) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    // Builds the full section key for this index: u"Name%d" with index 4 gives the key of section
    // "res_test_info", entry "Name4".
    const auto key = [index](const char16_t* format) { return Key({kTestInfoSection, plat::Format(format, index).c_str()}); };
    method->sections[key(u"Used%d")] = u"1";
    method->sections[key(u"Name%d")] = OrEmpty(name);
    method->sections[key(u"Data%d")] = OrEmpty(value);
    return plat::S_OK;
}

// An unused field gives the same E_INVALIDARG as an index out of range. On failure value and name
// keep what the caller had in them.
plat::HRESULT ModeObject::GetInfoField(int index, std::u16string& value, std::u16string& name) {
    if (index < 1 || index > kTestInfoFieldCount) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    if (InfoIntLocked(*method, u"Used%d", index) == 0) return plat::E_INVALIDARG;
    value = InfoTextLocked(*method, u"Data%d", index);
    name = InfoTextLocked(*method, u"Name%d", index);
    return plat::S_OK;
}

// Builds a list that holds its own copies, so later changes in the store do not reach it. Unused
// fields are included with used = false, which keeps field n at position n - 1.
plat::HRESULT ModeObject::GetTestInfoList(QelTestInfoList** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    std::vector<TestInfoField> fields;
    {
        // The lock covers the reading of all fields, so they come from one state of the store, and
        // it is released before the list object is created.
        std::lock_guard lock(store_->Mutex());
        ModeStore::Method* method = MethodLocked();
        if (!method) return QEL_E_GONE;
        for (int n = 1; n <= kTestInfoFieldCount; ++n) {
            TestInfoField f;
            f.used = InfoIntLocked(*method, u"Used%d", n) != 0;
            f.type = InfoIntLocked(*method, u"Type%d", n);
            f.name = InfoTextLocked(*method, u"Name%d", n);
            f.value = InfoTextLocked(*method, u"Data%d", n);
            // The stored total is text from a file and is forced into range before the loop: -3
            // becomes 0, and 5000 becomes kMaxTestInfoListEntries.
            const int total = std::clamp(InfoIntLocked(*method, u"Data%d_Total", n), 0, kMaxTestInfoListEntries);
            // An entry missing below the total is added as empty text, so the later entries keep
            // their positions.
            for (int k = 1; k <= total; ++k) f.entries.push_back(InfoTextLocked(*method, u"Data%d_Sub%d", n, k));
            fields.push_back(std::move(f));
        }
    }
    *out = new (std::nothrow) TestInfoListObject(std::move(fields));
    // new (std::nothrow) returns null when memory runs out, so *out is also null on that failure.
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

// Fields count from 0 here, unlike the test information fields, which start at 1. The step itself
// is not limited and may be negative.
plat::HRESULT ModeObject::SetAutoIncrementStep(int field, int step) {
    if (field < 0 || field > 15) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return QEL_E_GONE;
    method->incrementSteps[field] = step;
    return plat::S_OK;
}

// A field without a step, a field out of range and a deleted method all give 0.
int ModeObject::GetAutoIncrementStep(int field) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Method* method = MethodLocked();
    if (!method) return 0;
    auto it = method->incrementSteps.find(field);
    return it == method->incrementSteps.end() ? 0 : it->second;
}

// Beam 1 is beams_[0]; 0, negative numbers and numbers past the count give null. The pointer stays
// good because beams_ is not resized after the constructor; SetBeamTimes changes a record in
// place.
const QelBeamRecord* ModeObject::GetBeam(int beamNumber) {
    if (beamNumber < 1 || beamNumber > static_cast<int>(beams_.size())) return nullptr;
    return &beams_[static_cast<std::size_t>(beamNumber - 1)];
}

int ModeObject::GetBeamCount() {
    return static_cast<int>(beams_.size());
}

// Reads the store, not this object's copy, so it sees times set through another object. Each
// output pointer may be null. A deleted mode gives E_INVALIDARG here, not QEL_E_GONE.
plat::HRESULT ModeObject::GetBeamTimes(int beam, int* minMs, int* maxMs, int* timeType) {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    if (!mode || beam < 1 || beam > static_cast<int>(mode->beams.size())) return plat::E_INVALIDARG;
    // The beam's time is its longest test; without times of its own it is also its shortest.
    const int ms = static_cast<int>(mode->beams[static_cast<std::size_t>(beam - 1)].seconds * 1000.0 + 0.5);
    const auto it = mode->beamTimes.find(beam);
    // The stored minimum may exceed the beam's time if that was shortened elsewhere, so it is
    // capped to keep minimum <= maximum.
    if (minMs) *minMs = it == mode->beamTimes.end() ? ms : std::min(it->second.first, ms);
    if (maxMs) *maxMs = ms;
    if (timeType) *timeType = it == mode->beamTimes.end() ? 0 : it->second.second;
    return plat::S_OK;
}

// The maximum becomes the beam's own time and the minimum goes to beamTimes: 500 and 2000 ms set
// seconds to 2.0 and store 500. Any non-zero timeType is stored as 1, since Parse accepts just 0
// and 1. Nothing is written to the file here.
plat::HRESULT ModeObject::SetBeamTimes(int beam, int minMs, int maxMs, int timeType) {
    if (minMs < 0 || maxMs < minMs) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    if (!mode) return QEL_E_GONE;
    if (beam < 1 || beam > static_cast<int>(mode->beams.size())) return plat::E_INVALIDARG;
    const auto index = static_cast<std::size_t>(beam - 1);
    mode->beams[index].seconds = maxMs / 1000.0;
    mode->beamTimes[beam] = {minMs, timeType != 0 ? 1 : 0};
    // Keeps this object's copy in step with the store, so records already handed out show the new
    // time. The copy can differ in length from the store's list, hence the check.
    if (index < beams_.size()) beams_[index].seconds = mode->beams[index].seconds;
    return plat::S_OK;
}

bool ModeObject::UsesCollimator() {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    return mode && mode->collimator;
}

// On requires three things: the value exists, it converts to a bool, and that bool is true.
bool ModeObject::IsCollimatorEnabled() {
    plat::Variant value;
    bool on = false;
    return plat::Succeeded(GetSectionValue(u"Collimator", u"Enabled", &value)) && value.ToBool(on) && on;
}

namespace {
// Goes through the public GetSectionValue, which takes the lock itself, so it must not be called
// with the lock held. Missing or unreadable values count as off.
bool SectionFlag(QelMode& mode, const char16_t* section, const char16_t* key) {
    plat::Variant value;
    bool on = false;
    return plat::Succeeded(mode.GetSectionValue(section, key, &value)) && value.ToBool(on) && on;
}
} // namespace

// Changes the value in memory without saving, unlike the collimation setters, which go through
// StoreSectionFlag.
plat::HRESULT ModeObject::SetCollimatorEnabled(bool on) {
    return SetSectionValue(u"Collimator", u"Enabled", plat::Variant::FromInt(on ? 1 : 0));
}

bool ModeObject::UsesFixedCollimator() { return SectionFlag(*this, u"Collimator", u"Fixed"); }

bool ModeObject::HasSmartBeam() { return SectionFlag(*this, u"SmartBeam", u"setting"); }

// The count includes disabled beams, since beams_ holds the mode's whole list.
bool ModeObject::HasThirdBeam() { return GetBeamCount() >= 3 && SectionFlag(*this, u"ThirdBeam", u"setting"); }

namespace {
// Stores the flag as 1 or 0 and then saves the store. A failed store returns at once without
// writing the file; otherwise the result of Save is returned.
plat::HRESULT StoreSectionFlag(QelMode& mode, const char16_t* section, const char16_t* key, bool on) {
    const plat::HRESULT hr = mode.SetSectionValue(section, key, plat::Variant::FromInt(on ? 1 : 0));
    return plat::Failed(hr) ? hr : mode.Save();
}
} // namespace

// The tests are the reverse of SectionFlag so that the default is on: a missing or unreadable
// value allows collimation, and just a readable false turns it off.
bool ModeObject::IsCollimationAllowed() {
    plat::Variant value;
    bool on = true;
    return plat::Failed(GetSectionValue(u"Collimation", u"Allowed", &value)) || !value.ToBool(on) || on;
}

plat::HRESULT ModeObject::SetCollimationAllowed(bool on) { return StoreSectionFlag(*this, u"Collimation", u"Allowed", on); }

bool ModeObject::GetCollimationOverwrite() { return SectionFlag(*this, u"Collimation", u"Overwrite"); }

plat::HRESULT ModeObject::SetCollimationOverwrite(bool on) {
    return StoreSectionFlag(*this, u"Collimation", u"Overwrite", on);
}

// Returns copies of the enabled beams in beam order, so the result can be shorter than
// GetBeamCount and its positions are not beam numbers.
std::vector<QelBeamRecord> ModeObject::GetConditions() {
    std::vector<QelBeamRecord> beams;
    for (int i = 1; i <= GetBeamCount(); ++i)
        if (const QelBeamRecord* beam = GetBeam(i); beam && beam->enabled) beams.push_back(*beam);
    return beams;
}

// An empty list passes as well as a single beam. With two or more, message holds the question to
// show; otherwise it is empty, whatever the caller passed in.
bool ModeObject::ValidateCollimator(const std::vector<QelBeamRecord>& conditions, std::u16string& message) {
    message.clear();
    if (conditions.size() <= 1) return true;
    message = u"С коллиматором измеряется только один луч. Выбрать лучи?";
    return false;
}

bool ModeObject::GetSpotOption() { return SectionFlag(*this, u"CameraSpot", u"Enabled"); }

plat::HRESULT ModeObject::SetSpotOption(bool on) {
    return SetSectionValue(u"CameraSpot", u"Enabled", plat::Variant::FromInt(on ? 1 : 0));
}

int ModeObject::GetSimulationFlag() {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    return mode ? mode->simulation : 0;
}

int ModeObject::GetUnitIndex() {
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = ModeLocked();
    return mode ? mode->unitIndex : 0;
}

// Sets vt before the read because Read takes it as the wanted type. The type is checked again
// afterwards, so lVal is read only when it is the member that was filled.
int ModeObject::NamedInt(const char16_t* name, int defaultValue) {
    plat::Variant value;
    value.vt = plat::VT_I4;
    if (plat::Failed(GetValue(name, &value)) || value.vt != plat::VT_I4) return defaultValue;
    return value.lVal;
}

// A deleted mode reads as unit index 0 and therefore gives "%", as does any index other than 1 and
// 2.
std::u16string ModeObject::GetUnitText() {
    switch (GetUnitIndex()) {
    case 1: return u"PPM";
    case 2: return u"ft2";
    default: return u"%";
    }
}

int ModeObject::GetBeamMode() {
    return NamedInt(u"BeamMode", 0);
}

// Modes other than kModeLeadPaint have no class text, and classes outside the four listed give
// empty text too.
std::u16string ModeObject::GetLeadPaintClassText(int leadPaintClass, int) {
    if (modeId_ != kModeLeadPaint) return {};
    switch (leadPaintClass) {
    case 0: return u"Отрицательный";
    case 1: return u"Положительный";
    case 3: return u"Неопределённый";
    case 7: return u"Выше предела";
    default: return {};
    }
}

// Adds up the non-negative values and compares the sum with the method's action level, 100 while
// unset. For 60, 50, -1 and 0 the sum is 110, so t2 is "100" and t3 is "110 ppm > 100". A sum
// equal to the level gets no " > " part.
plat::HRESULT ModeObject::GetPackagingDirectiveTexts(int a, int b, int c, int d, std::u16string& t1,
                                                     std::u16string& t2, std::u16string& t3) {
    t1.clear();
    t2.clear();
    t3.clear();
    // A negative value is one the result could not sum.
    long long sum = 0;
    bool any = false;
    for (int v : {a, b, c, d}) {
        if (v < 0) continue;
        sum += v;
        any = true;
    }
    // With all four values negative there is nothing to sum: the call fails and the texts stay
    // cleared.
    if (!any) return plat::E_INVALIDARG;
    const int level = NamedInt(u"PackagingDirectiveActionLevel", 100);
    const std::u16string levelText = plat::FromUtf8(std::to_string(level));
    t1 = u"Pb+Hg+Cd+Cr";
    t2 = levelText;
    t3 = plat::FromUtf8(std::to_string(sum)) + u" ppm";
    if (sum > level) t3 += u" > " + levelText;
    return plat::S_OK;
}

// On is the default: a missing or unreadable value and a deleted method all return true, and just
// a stored 0 turns it off.
bool ModeObject::GetAlMode(int) {
    plat::Variant value;
    value.vt = plat::VT_I4;
    if (plat::Failed(GetSectionValue(u"AlMode", u"setting", &value)) || value.vt != plat::VT_I4) return true;
    return value.lVal != 0;
}

// The accepted values are 0, 1 and 3; 2 is refused. GetSortMode reads the same named value and
// gives 0 while it is unset.
plat::HRESULT ModeObject::SetSortMode(int strategy) {
    if (strategy != 0 && strategy != 1 && strategy != 3) return plat::E_INVALIDARG;
    return SetValue(u"SortMode", plat::Variant::FromInt(strategy));
}

plat::HRESULT ModeObject::SetSecondBeamCondition(int condition) {
    if (condition < 0 || condition > 2) return plat::E_INVALIDARG;
    return SetValue(u"SecondBeamCondition", plat::Variant::FromInt(condition));
}

// Kept as a section value, unlike the sort mode and second beam condition, which are named values.
plat::HRESULT ModeObject::SetLeap(int selection) {
    if (selection < 0 || selection > 6) return plat::E_INVALIDARG;
    return SetSectionValue(u"Leap", u"setting", plat::Variant::FromInt(selection));
}

// A deleted method ends the call before the outputs are written. Any other failure leaves 0 for
// that one value, so one can be set while the other is not.
plat::HRESULT ModeObject::GetPeakLocationSettings(int* type, int* policy) {
    if (!type || !policy) return plat::E_POINTER;
    int values[2] = {0, 0};
    const char16_t* names[2] = {u"PeakLocationType", u"PeakLocationPolicy"};
    for (int i = 0; i < 2; ++i) {
        plat::Variant value;
        value.vt = plat::VT_INT;
        const plat::HRESULT hr = GetValue(names[i], &value);
        if (hr == QEL_E_GONE) return hr;
        if (plat::Succeeded(hr)) values[i] = value.intVal;
    }
    *type = values[0];
    *policy = values[1];
    return plat::S_OK;
}

// Writes the type first and does not try the policy if that fails. Neither value is saved to the
// file here.
plat::HRESULT ModeObject::SetPeakLocationSettings(int type, int policy) {
    plat::Variant value;
    value.vt = plat::VT_INT;
    value.intVal = type;
    if (const plat::HRESULT hr = SetValue(u"PeakLocationType", value); plat::Failed(hr)) return hr;
    value.intVal = policy;
    return SetValue(u"PeakLocationPolicy", value);
}

// Compares text exactly, including case. Each item in the list must end with ";": "Fe;Ni;" becomes
// ";Fe;Ni;" and is searched for ";Ni;", so a last item without its ";" is not found.
bool ModeObject::IsElementHidden(const char16_t* symbol) {
    if (!symbol || !*symbol) return false;
    plat::Variant value;
    std::u16string hidden;
    if (plat::Failed(GetValue(u"HiddenElements", &value)) || !value.ToString(hidden)) return false;
    const std::u16string item = std::u16string(symbol) + u";";
    // Whole items only: "N;" is not hidden by "Ni;" (a leading ";" keeps the search simple).
    return (u";" + hidden).find(u";" + item) != std::u16string::npos;
}

plat::HRESULT ModeObject::SetHiddenElements(const char16_t* symbols) {
    return SetValue(u"HiddenElements", plat::Variant::FromString(symbols ? symbols : u""));
}

// Runs the base step first and then marks the row of a hidden element. The marks are set even when
// the base result is a failure, and that result is returned unchanged.
plat::HRESULT ModeObject::PrepareRow(plat::HRESULT filled, ResultRowRecord* record) {
    const plat::HRESULT hr = QelMode::PrepareRow(filled, record);
    if (record && IsElementHidden(record->name.c_str())) {
        record->visible = false;
        record->hidden = true;
    }
    return hr;
}

plat::HRESULT ModeObject::GetCompoundDisplay(QelCompoundDisplay** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    // The store keeps just a weak link to the services, so they can be gone while the store lives
    // on; that case ends in E_FAIL.
    auto services = store_->services.lock();
    auto system = services ? services->Get<QelSystem>(kQelSystemId) : QelPtr<QelSystem>();
    if (!system) return plat::E_FAIL;
    *out = new CompoundDisplayObject(std::move(system), modeId_);
    return plat::S_OK;
}

// The temporary from GetMethodName lives to the end of the full expression, so c_str() stays valid
// during Format. A deleted method leaves nothing after the underscore.
std::u16string ModeObject::GetKey() { return plat::Format(u"%d_%s", modeId_, GetMethodName().c_str()); }
