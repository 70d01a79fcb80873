/*
 * Holds the progress of a calculation in two reference-counted objects: a status with four texts
 * taken at construction, and an event with a map of named values. SetText and SetStatus put their
 * value under a fixed name, and GetProperty copies a value out again. Names are lower-cased on
 * both writing and reading, so a lookup ignores case. mutex_ guards the map. Release deletes the
 * object at count zero, so both must live on the heap.
 */
#include "calc/CalcFactorsStatus.h"
#include "platform/Text.h"

CalcFactorsStatus::CalcFactorsStatus(std::u16string standard, std::u16string beam, std::u16string iteration,
                                     std::u16string error)
    : standard_(std::move(standard)), beam_(std::move(beam)), iteration_(std::move(iteration)),
      error_(std::move(error)) {}

plat::HRESULT CalcFactorsStatus::QueryInterface(const plat::IID&, void** out) {
    if (out) *out = nullptr;
    return plat::E_NOINTERFACE;
}

plat::ULONG CalcFactorsStatus::Release() {
    const plat::ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

plat::HRESULT CalcFactorsStatus::GetIDString(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    *out = plat::SysAllocString(GetID());
    return plat::S_OK;
}

// Answers null until a first value is stored, and adds no reference for the caller.
QelEvent* CalculationStatusEvent::GetProperties() {
    std::lock_guard lock(mutex_);
    return values_.empty() ? nullptr : this;
}

void CalculationStatusEvent::SetText(const std::u16string& text) {
    SetProperty(kCalcProgressStringValue, plat::Variant::FromString(text));
}

void CalculationStatusEvent::SetStatus(CalcFactorsStatus* status) {
    plat::Variant value;
    value.vt = plat::VT_UNKNOWN;
    value.punkVal = status;
    // The stored pointer counts as a reference of its own, so the caller keeps the one it had.
    if (status) status->AddRef();
    std::lock_guard lock(mutex_);
    values_[plat::ToLower(kCalcFactorsStatusValue)] = std::move(value);
}

plat::HRESULT CalculationStatusEvent::GetProperty(const char16_t* name, plat::VARIANT* out) {
    if (!name || !out) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    const auto it = values_.find(plat::ToLower(name));
    if (it == values_.end()) return plat::E_INVALIDARG;
    return plat::VariantCopy(out, &it->second);
}

plat::HRESULT CalculationStatusEvent::SetProperty(const char16_t* name, const plat::VARIANT& value) {
    if (!name || !*name) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    values_[plat::ToLower(name)] = plat::Variant(value);
    return plat::S_OK;
}

plat::HRESULT CalculationStatusEvent::QueryInterface(const plat::IID&, void** out) {
    if (out) *out = nullptr;
    return plat::E_NOINTERFACE;
}

plat::ULONG CalculationStatusEvent::Release() {
    const plat::ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

plat::HRESULT CalculationStatusEvent::GetIDString(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    *out = plat::SysAllocString(GetID());
    return plat::S_OK;
}
