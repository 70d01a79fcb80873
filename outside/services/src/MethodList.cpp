// Items of a mode's method list.
#include "MethodList.h"
#include "ModeObject.h"

// Wraps the handle at a valid index in a new ModeObject; out must arrive initialised, because
// VariantClear releases its old content first.
plat::HRESULT MethodList::GetItem(int index, plat::VARIANT* out) {
    if (!out) return plat::E_POINTER;
    if (index < 0 || index >= static_cast<int>(methods_.size())) return plat::E_INVALIDARG;
    plat::VariantClear(out);
    out->vt = plat::VT_UNKNOWN;
    out->punkVal = new ModeObject(store_, modeId_, methods_[static_cast<std::size_t>(index)]);
    return plat::S_OK;
}
