// The methods of one mode, each as a QelMode object, as they were when the list was made.
#pragma once
#include "ModeStore.h"
#include "ServiceObject.h"
#include "interfaces/QelModeManager.h"
#include <memory>
#include <vector>

class MethodList final : public ServiceObject<QelMethodList> {
public:
    MethodList(std::shared_ptr<ModeStore> store, int modeId, std::vector<QelMethodHandle> methods)
        : ServiceObject(kQelMethodListId), store_(std::move(store)), modeId_(modeId),
          methods_(std::move(methods)) {}

    plat::HRESULT GetCount(int* out) override {
        if (!out) return plat::E_POINTER;
        *out = static_cast<int>(methods_.size());
        return plat::S_OK;
    }
    plat::HRESULT GetItem(int index, plat::VARIANT* out) override;

private:
    std::shared_ptr<ModeStore> store_;
    int modeId_;
    std::vector<QelMethodHandle> methods_;
};
