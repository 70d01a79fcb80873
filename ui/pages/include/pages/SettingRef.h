// Where one value a page shows lives: a named setting of the system, a value of the current mode
// (by name, by number, by group and key, by index, or a per-mode setting), a numbered system
// value, or a field of an object the page holds, reached through a getter and a setter.
#pragma once
#include "platform/Com.h"
#include <functional>
#include <memory>
#include <string>

class SettingRef {
public:
    enum Kind {
        NamedSetting,      // QelSystem::GetSetting / SetSetting (section, profile, key)
        ModeValue,         // QelMode::GetValue / SetValue (name)
        ModeNumber,        // QelMode::GetModeValue (number); read only
        ModeGroup,         // QelMode::GetSectionValue / SetSectionValue (group, key)
        ModeIndexed,       // QelMode::GetIndexedValue / SetIndexedValue (index)
        ModeSetting,       // QelMode::GetSettingText / SetSettingInt / SetSettingText (profile, section, key)
        SystemValue,       // QelSystem::GetSystemValue / SetSystemValue (number)
        SystemValueFloat,  // QelSystem::GetSystemValueFloat / SetSystemValueFloat (number)
        Field,             // the page's getter and setter
    };
    // A field getter answers false when it has no value; a setter answers whether it took the value.
    using Getter = std::function<bool(plat::Variant&)>;
    using Setter = std::function<bool(const plat::Variant&)>;

    static SettingRef Setting(std::u16string section, std::u16string profile, std::u16string key);
    static SettingRef Mode(std::u16string name);
    static SettingRef ModeNumbered(int number);
    static SettingRef Group(std::u16string group, std::u16string key);
    static SettingRef Indexed(int index);
    static SettingRef PerMode(std::u16string profile, std::u16string section, std::u16string key);
    static SettingRef System(int number);
    static SettingRef SystemFloat(int number);
    static SettingRef FieldOf(Getter get, Setter set);
    // A member of an object the page holds (bool, int, float, double or text) that outlives the
    // binding: a page-owned copy of a calculation-module object, for example.
    template <typename T> static SettingRef Member(T& member);

    Kind kind() const { return kind_; }
    // Section / name / group / profile, then profile / key / section, then key, as the kind takes them.
    const std::u16string& First() const { return first_; }
    const std::u16string& Second() const { return second_; }
    const std::u16string& Third() const { return third_; }
    int Number() const { return number_; }
    bool Get(plat::Variant& out) const { return get_ && (*get_)(out); }
    bool Set(const plat::Variant& value) const { return set_ && (*set_)(value); }

    // Values the current mode keeps: written ones need the mode saved.
    bool InMode() const;
    bool ReadOnly() const { return kind_ == ModeNumber; }
    // One text per place, for messages and for stores that key their values by it.
    std::u16string Describe() const;

private:
    static plat::Variant ToVariant(bool value) { return plat::Variant::FromBool(value); }
    static plat::Variant ToVariant(int value);
    static plat::Variant ToVariant(double value) { return plat::Variant::FromDouble(value); }
    static plat::Variant ToVariant(float value) { return plat::Variant::FromDouble(value); }
    static plat::Variant ToVariant(const std::u16string& value) { return plat::Variant::FromString(value); }
    static bool FromValue(const plat::Variant& v, bool& out);
    static bool FromValue(const plat::Variant& v, int& out);
    static bool FromValue(const plat::Variant& v, double& out);
    static bool FromValue(const plat::Variant& v, float& out);
    static bool FromValue(const plat::Variant& v, std::u16string& out);

    SettingRef(Kind kind, std::u16string a, std::u16string b, std::u16string c, int number);
    Kind kind_;
    std::u16string first_, second_, third_;
    int number_ = 0;
    std::shared_ptr<const Getter> get_;
    std::shared_ptr<const Setter> set_;
};

template <typename T> SettingRef SettingRef::Member(T& member) {
    return FieldOf(
        [&member](plat::Variant& out) {
            out = ToVariant(member);
            return true;
        },
        [&member](const plat::Variant& value) { return FromValue(value, member); });
}
