// Items of the mode list, each the mode with its active method.
#include "ModeCollection.h"
#include "ModeObject.h"

plat::HRESULT ModeCollection::GetItem(int index, QelMode** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    const int modeId = GetItemModeId(index);
    if (modeId < 0) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->Mutex());
    ModeStore::Mode* mode = store_->FindMode(modeId);
    if (!mode) return QEL_E_GONE;
    *out = new ModeObject(store_, modeId, mode->active);
    return plat::S_OK;
}
