// Bound values through the system service and the current mode (page fields are the binding set's).
#include "pages/ServiceSettingStore.h"
#include "pages/VariantConversions.h"

using plat::HRESULT;
using plat::Variant;

namespace {

// A per-mode setting that is not there reads as this text, which no page stores.
constexpr const char16_t* kMissingText = u"\x1F(missing)";

// Modes keep reals as floats (the float setters of the wrappers); integers as VT_INT.
Variant ForMode(const Variant& value) {
    // The value is rounded to float here, so a real such as 0.1 does not read back as exactly the
    // same double.
    if (value.vt == plat::VT_R8) {
        Variant v;
        v.vt = plat::VT_R4;
        v.fltVal = static_cast<float>(value.dblVal);
        return v;
    }
    if (value.vt == plat::VT_I4) return IntVariant(value.lVal);
    return value;
}

// Texts of named settings: "1"/"0" for a flag, numbers in the invariant form.
std::u16string AsText(const Variant& value) {
    if (value.vt == plat::VT_BOOL) return value.boolVal ? u"1" : u"0";
    std::u16string text;
    VariantToWString(value, text);
    return text;
}

// Success codes other than S_OK count as found too.
bool Found(HRESULT hr) { return SUCCEEDED(hr); }

// Whole numbers of the system and per-mode settings: a flag is 1 or 0 (not VARIANT_TRUE's -1).
bool IntOf(const Variant& value, int& out) {
    if (value.vt == plat::VT_BOOL) {
        out = value.boolVal ? 1 : 0;
        return true;
    }
    // Texts and reals are refused even if they would convert. Write relies on this for per-mode
    // settings: a real goes on to the text setter instead of losing its fraction.
    return value.vt != plat::VT_BSTR && value.vt != plat::VT_R4 && value.vt != plat::VT_R8
               ? SUCCEEDED(FromVariant(value, out))
               : false;
}

} // namespace

// Fetched on first use and then kept, so reads and writes up to SaveMode work on the same mode
// object. While there is no current mode, each call asks again.
QelMode* ServiceSettingStore::Mode() {
    if (!mode_) mode_ = context_.CurrentMode();
    return mode_.Get();
}

// The system kinds are handled first because they need no mode; the second switch runs only once
// there is one. False means that the service or the value is not there, or that the kind, such as
// Field, is not kept here. Clearing out first keeps a caller's old value from passing for a fresh
// one.
bool ServiceSettingStore::Read(const SettingRef& ref, Variant& out) {
    QelSystem* system = context_.system;
    out.Clear();
    switch (ref.kind()) {
    case SettingRef::NamedSetting:
        return system && system->GetSetting(ref.First().c_str(), ref.Second().c_str(), ref.Third().c_str(), &out);
    case SettingRef::SystemValue:
        if (!system) return false;
        // A numbered value cannot report that it is missing, so with a system this read succeeds
        // whatever number comes back.
        out = IntVariant(system->GetSystemValue(ref.Number()));
        return true;
    case SettingRef::SystemValueFloat:
        if (!system) return false;
        out = Variant::FromDouble(system->GetSystemValueFloat(ref.Number()));
        return true;
    default: break;
    }
    QelMode* mode = Mode();
    if (!mode) return false;
    switch (ref.kind()) {
    case SettingRef::ModeValue: return Found(mode->GetValue(ref.First().c_str(), &out));
    case SettingRef::ModeNumber: out = IntVariant(mode->GetModeValue(ref.Number())); return true;
    case SettingRef::ModeGroup: return Found(mode->GetSectionValue(ref.First().c_str(), ref.Second().c_str(), &out));
    case SettingRef::ModeIndexed: return Found(mode->GetIndexedValue(ref.Number(), &out));
    case SettingRef::ModeSetting: {
        // The marker is passed as the default, so getting it back means the setting does not
        // exist. An empty default could not be told from a setting stored as empty text.
        const std::u16string text =
            mode->GetSettingText(ref.First().c_str(), ref.Second().c_str(), ref.Third().c_str(), kMissingText);
        if (text == kMissingText) return false;
        out = Variant::FromString(text);
        return true;
    }
    default: return false;
    }
}

// Without the system or mode it needs, a write returns E_POINTER, and a kind not kept here is
// refused. Mode kinds change the mode object held by this store; SaveMode is what calls Save on
// it.
HRESULT ServiceSettingStore::Write(const SettingRef& ref, const Variant& value) {
    QelSystem* system = context_.system;
    switch (ref.kind()) {
    case SettingRef::NamedSetting:
        if (!system) return plat::E_POINTER;
        return system->SetSetting(ref.First().c_str(), ref.Second().c_str(), ref.Third().c_str(), AsText(value).c_str(),
                                  true);
    case SettingRef::SystemValue: {
        int number = 0;
        if (!system) return plat::E_POINTER;
        // IntOf goes first so that a flag is written as 1 or 0. The general conversion is tried
        // only for what IntOf turns down, such as a number held as text.
        if (!IntOf(value, number) && FAILED(FromVariant(value, number))) return plat::DISP_E_TYPEMISMATCH;
        return system->SetSystemValue(ref.Number(), number);
    }
    case SettingRef::SystemValueFloat: {
        double number = 0;
        if (!system) return plat::E_POINTER;
        if (FAILED(FromVariant(value, number))) return plat::DISP_E_TYPEMISMATCH;
        return system->SetSystemValueFloat(ref.Number(), static_cast<float>(number));
    }
    // Numbered mode values can be read through this store but not written, and no mode is fetched
    // to say so.
    case SettingRef::ModeNumber: return plat::E_ACCESSDENIED;
    default: break;
    }
    QelMode* mode = Mode();
    if (!mode) return plat::E_POINTER;
    switch (ref.kind()) {
    case SettingRef::ModeValue: return mode->SetValue(ref.First().c_str(), ForMode(value));
    case SettingRef::ModeGroup: return mode->SetSectionValue(ref.First().c_str(), ref.Second().c_str(), ForMode(value));
    case SettingRef::ModeIndexed: return mode->SetIndexedValue(ref.Number(), ForMode(value));
    case SettingRef::ModeSetting:
        // Flags and whole numbers go to the integer setter, so true is stored as 1. Reals and
        // texts fall through to the text setter.
        if (int number = 0; IntOf(value, number))
            return mode->SetSettingInt(ref.First().c_str(), ref.Second().c_str(), ref.Third().c_str(), number);
        return mode->SetSettingText(ref.First().c_str(), ref.Second().c_str(), ref.Third().c_str(), AsText(value).c_str());
    default: return plat::E_INVALIDARG;
    }
}

// Lets go of the mode even when Save fails, so the next read or write fetches the current mode
// again. Call it after the last write of a batch: later writes go to the newly fetched mode and
// need a save of their own.
HRESULT ServiceSettingStore::SaveMode() {
    QelMode* mode = Mode();
    const HRESULT hr = mode ? mode->Save() : plat::E_POINTER;
    mode_.Reset();
    return hr;
}
