// Setting references.
#include "pages/SettingRef.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"

// What the three texts and the number mean depends on the kind. Parts a kind does not use stay
// empty or 0, so the factories below are the place to see which ones count.
SettingRef::SettingRef(Kind kind, std::u16string a, std::u16string b, std::u16string c, int number)
    : kind_(kind), first_(std::move(a)), second_(std::move(b)), third_(std::move(c)), number_(number) {}

// The order is section, profile, key, as GetSetting and SetSetting are given them.
SettingRef SettingRef::Setting(std::u16string section, std::u16string profile, std::u16string key) {
    return SettingRef(NamedSetting, std::move(section), std::move(profile), std::move(key), 0);
}
SettingRef SettingRef::Mode(std::u16string name) { return SettingRef(ModeValue, std::move(name), {}, {}, 0); }
SettingRef SettingRef::ModeNumbered(int number) { return SettingRef(ModeNumber, {}, {}, {}, number); }
SettingRef SettingRef::Group(std::u16string group, std::u16string key) {
    return SettingRef(ModeGroup, std::move(group), std::move(key), {}, 0);
}
SettingRef SettingRef::Indexed(int index) { return SettingRef(ModeIndexed, {}, {}, {}, index); }
// Here the profile comes before the section, the reverse of Setting. All the arguments are plain
// strings, so the compiler will not notice a swap.
SettingRef SettingRef::PerMode(std::u16string profile, std::u16string section, std::u16string key) {
    return SettingRef(ModeSetting, std::move(profile), std::move(section), std::move(key), 0);
}
SettingRef SettingRef::System(int number) { return SettingRef(SystemValue, {}, {}, {}, number); }
SettingRef SettingRef::SystemFloat(int number) { return SettingRef(SystemValueFloat, {}, {}, {}, number); }

// The two functions are held through shared pointers to const, so copies of the reference share
// one getter and setter. ServiceSettingStore does not handle this kind; whoever holds the
// reference must call them.
SettingRef SettingRef::FieldOf(Getter get, Setter set) {
    SettingRef ref(Field, {}, {}, {}, 0);
    ref.get_ = std::make_shared<const Getter>(std::move(get));
    ref.set_ = std::make_shared<const Setter>(std::move(set));
    return ref;
}

// These are the kinds whose writes ServiceSettingStore puts into the mode, and which therefore
// need SaveMode. ModeNumber is left out because it also lives in the mode but cannot be written.
bool SettingRef::InMode() const {
    return kind_ == ModeValue || kind_ == ModeGroup || kind_ == ModeIndexed || kind_ == ModeSetting;
}

// A named setting with the parts A, B and C reads "setting A/B/C"; numbered kinds show their
// number. A field has no name to show, so all fields read alike.
std::u16string SettingRef::Describe() const {
    switch (kind_) {
    case NamedSetting: return u"setting " + first_ + u"/" + second_ + u"/" + third_;
    case ModeValue: return u"mode " + first_;
    case ModeNumber: return plat::Format(u"mode value %d", number_);
    case ModeGroup: return u"mode " + first_ + u"/" + second_;
    case ModeIndexed: return plat::Format(u"mode index %d", number_);
    case ModeSetting: return u"mode setting " + first_ + u"/" + second_ + u"/" + third_;
    case SystemValue: return plat::Format(u"system value %d", number_);
    case SystemValueFloat: return plat::Format(u"system float %d", number_);
    case Field: return u"field";
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a case; this return
    // covers a value outside the enum.
    return {};
}

plat::Variant SettingRef::ToVariant(int value) { return IntVariant(value); }

// The type of out picks the overload and with it the conversion, so generic code can make the same
// call for each value type. The HRESULT is reduced to whether it worked.
bool SettingRef::FromValue(const plat::Variant& v, bool& out) { return SUCCEEDED(FromVariant(v, out)); }
bool SettingRef::FromValue(const plat::Variant& v, int& out) { return SUCCEEDED(FromVariant(v, out)); }
bool SettingRef::FromValue(const plat::Variant& v, double& out) { return SUCCEEDED(FromVariant(v, out)); }
bool SettingRef::FromValue(const plat::Variant& v, float& out) { return SUCCEEDED(FromVariant(v, out)); }
bool SettingRef::FromValue(const plat::Variant& v, std::u16string& out) { return SUCCEEDED(FromVariant(v, out)); }
