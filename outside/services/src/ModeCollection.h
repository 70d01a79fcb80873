// The list of modes offered to the operator: a snapshot of the mode ids at the time it was made.
#pragma once
#include "ModeStore.h"
#include "ServiceObject.h"
#include "interfaces/QelModeManager.h"
#include <memory>
#include <vector>

class ModeCollection final : public ServiceObject<QelModeCollection> {
public:
    ModeCollection(std::shared_ptr<ModeStore> store, std::vector<int> modeIds)
        : ServiceObject(kQelModeCollectionId), store_(std::move(store)), modeIds_(std::move(modeIds)) {}

    std::uint16_t GetCount() override { return static_cast<std::uint16_t>(modeIds_.size()); }
    plat::HRESULT GetItem(int index, QelMode** out) override;
    int GetItemModeId(int index) override {
        return index >= 0 && index < static_cast<int>(modeIds_.size())
                   ? modeIds_[static_cast<std::size_t>(index)]
                   : -1;
    }

private:
    std::shared_ptr<ModeStore> store_;
    std::vector<int> modeIds_;
};
