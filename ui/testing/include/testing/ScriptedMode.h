// A mode whose id, title, unit, mode values, named values and section values a test sets, for the
// views and rules tested without the stand-in; every other call answers as a mode with nothing
// stored. A value is handed out in the type the caller asks for (as stored when it asks for none).
#pragma once
#include "framework/TrivialBaseImpl.h"
#include "interfaces/QelMode.h"
#include "platform/Com.h"
#include <map>
#include <string>
#include <utility>

namespace uitest {

// Answers mode queries from public fields and maps that a test fills directly. Integer reads fall
// back to 0 for an absent index, while named and section reads fail with E_INVALIDARG and
// otherwise go through Hand, which fits the stored value to the type the caller requested. The
// setters report success but store nothing, so a value written through the interface is not read
// back; change the fields instead.
class ScriptedMode : public TrivialBaseImpl<QelMode> {
public:
    int id = 0;
    std::u16string title;
    int unit = 0;
    // Looked up with find, so asking for an absent index adds no entry to the map.
    std::map<int, int> values;
    std::map<std::u16string, plat::Variant> named;
    // Keyed by section and then key, both matched exactly, case included. GetSectionValue alone
    // reads it: GetSettingInt and GetSettingText return the caller's fallback even when the same
    // section and key are stored here.
    std::map<std::pair<std::u16string, std::u16string>, plat::Variant> sections;

    int GetModeId() override { return id; }
    int GetModeValue(int index) override {
        const auto it = values.find(index);
        return it == values.end() ? 0 : it->second;
    }
    std::u16string GetModeString(int) override { return {}; }
    std::u16string GetTitle() override { return title; }
    std::u16string GetMethodName() override { return {}; }
    QelMethodHandle GetMethodHandle() override { return {}; }
    plat::HRESULT GetValue(const char16_t* name, plat::VARIANT* value) override {
        // A null name is looked up as the empty string, because building a u16string from a null
        // pointer is undefined.
        const auto it = named.find(name ? name : u"");
        return it == named.end() ? plat::E_INVALIDARG : Hand(it->second, value);
    }
    plat::HRESULT SetValue(const char16_t*, const plat::VARIANT&) override { return 0; }
    plat::HRESULT GetSectionValue(const char16_t* section, const char16_t* key, plat::VARIANT* value) override {
        const auto it = sections.find({section ? section : u"", key ? key : u""});
        return it == sections.end() ? plat::E_INVALIDARG : Hand(it->second, value);
    }
    plat::HRESULT SetSectionValue(const char16_t*, const char16_t*, plat::VARIANT) override { return 0; }
    plat::HRESULT GetIndexedValue(int, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetIndexedValue(int, plat::VARIANT) override { return 0; }
    int GetSettingInt(const char16_t*, const char16_t*, const char16_t*, int fallback) override { return fallback; }
    plat::HRESULT SetSettingInt(const char16_t*, const char16_t*, const char16_t*, int) override { return 0; }
    std::u16string GetSettingText(const char16_t*, const char16_t*, const char16_t*, const char16_t* fallback) override {
        return fallback ? fallback : u"";
    }
    plat::HRESULT SetSettingText(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {
        return 0;
    }
    plat::HRESULT Save() override { return 0; }
    plat::HRESULT SetInfoField(int, const char16_t*, const char16_t*, int) override { return 0; }
    // Fails without touching the two strings, so the caller keeps whatever they held.
    plat::HRESULT GetInfoField(int, std::u16string&, std::u16string&) override { return plat::E_FAIL; }
    plat::HRESULT SetAutoIncrementStep(int, int) override { return 0; }
    int GetAutoIncrementStep(int) override { return 0; }
    const QelBeamRecord* GetBeam(int) override { return nullptr; }
    int GetBeamCount() override { return 0; }
    bool UsesCollimator() override { return false; }
    int GetSimulationFlag() override { return 0; }
    int GetUnitIndex() override { return unit; }

private:
    // The out value's vt is an input as well as a result, so the caller must initialise it before
    // the call. With VT_EMPTY the stored value is copied in its own type; with any other type it
    // is converted, so a stored integer 5 requested as a string arrives as the text 5. A
    // conversion that is impossible returns its error code to the caller.
    static plat::HRESULT Hand(const plat::Variant& stored, plat::VARIANT* out) {
        if (!out) return plat::E_POINTER;
        if (out->vt == plat::VT_EMPTY) return plat::VariantCopy(out, &stored);
        return plat::VariantChangeType(out, &stored, 0, out->vt);
    }
};

} // namespace uitest
