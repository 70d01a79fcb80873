// What a factor calculation reports while it runs: CalculationStatusEvent events on the event
// hub, each with its progress and either a text ("ProgressString") or a status object
// ("CALC_FACTORS_STATUS", a CalcFactorsStatus) naming the standard, beam and iteration.
#pragma once
#include "interfaces/QelEvent.h"
#include "platform/Com.h"
#include "platform/Types.h"
#include <atomic>
#include <map>
#include <mutex>
#include <string>

inline constexpr const char16_t* kCalcProgressStringValue = u"ProgressString";
inline constexpr const char16_t* kCalcFactorsStatusValue = u"CALC_FACTORS_STATUS";

// Reference counted, so it lives while an event or a reader holds it.
class QUELVA_EXPORT CalcFactorsStatus final : public QelObject {
public:
    CalcFactorsStatus(std::u16string standard, std::u16string beam, std::u16string iteration,
                      std::u16string error = {});

    const std::u16string& GetStandardText() const { return standard_; }
    const std::u16string& GetBeamText() const { return beam_; }
    const std::u16string& GetIterationText() const { return iteration_; }
    const std::u16string& GetErrorText() const { return error_; }

    plat::HRESULT QueryInterface(const plat::IID&, void** out) override;
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override;
    plat::LONG ReservedOperation1() override { return 0; }
    const char16_t* GetID() override { return kCalcFactorsStatusValue; }
    plat::HRESULT Initialize(std::intptr_t) override { return plat::S_OK; }
    plat::LONG ReservedOperation2() override { return 0; }
    plat::HRESULT GetIDString(plat::BSTR* out) override;

private:
    ~CalcFactorsStatus() = default;
    std::atomic<plat::ULONG> refs_{1};
    std::u16string standard_, beam_, iteration_, error_;
};

class QUELVA_EXPORT CalculationStatusEvent final : public QelEvent {
public:
    // Made with one reference, which the caller owns.
    explicit CalculationStatusEvent(int progress) : progress_(progress) {}

    int GetProgress() const { return progress_; }
    // The event itself when it holds named values, else null.
    QelEvent* GetProperties();
    void SetText(const std::u16string& text);
    // The event keeps a reference of its own.
    void SetStatus(CalcFactorsStatus* status);

    plat::HRESULT GetProperty(const char16_t* name, plat::VARIANT* out) override;
    plat::HRESULT SetProperty(const char16_t* name, const plat::VARIANT& value) override;
    plat::HRESULT QueryInterface(const plat::IID&, void** out) override;
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override;
    plat::LONG ReservedOperation1() override { return 0; }
    const char16_t* GetID() override { return kCalculationStatusEventId; }
    plat::HRESULT Initialize(std::intptr_t) override { return plat::S_OK; }
    plat::LONG ReservedOperation2() override { return 0; }
    plat::HRESULT GetIDString(plat::BSTR* out) override;

private:
    ~CalculationStatusEvent() = default;
    std::atomic<plat::ULONG> refs_{1};
    const int progress_;
    std::mutex mutex_;
    std::map<std::u16string, plat::Variant> values_;
};
