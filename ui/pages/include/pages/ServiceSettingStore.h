// The settings store of the pages: named settings and system values through the system service,
// mode values through the current mode, which it holds from Begin until the mode is saved.
#pragma once
#include "pages/PageContext.h"
#include "pages/SettingStore.h"

class ServiceSettingStore final : public SettingStore {
public:
    explicit ServiceSettingStore(const PageContext& context) : context_(context) {}

    void Begin() override { mode_.Reset(); }
    bool Read(const SettingRef& ref, plat::Variant& out) override;
    plat::HRESULT Write(const SettingRef& ref, const plat::Variant& value) override;
    plat::HRESULT SaveMode() override;

private:
    QelMode* Mode();
    const PageContext& context_;
    QelPtr<QelMode> mode_;
};
