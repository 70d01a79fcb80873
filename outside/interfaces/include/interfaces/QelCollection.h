// A read-only list of values or objects, read by index.
#pragma once
#include "framework/QelObject.h"

class QelCollection : public QelObject {
public:
    virtual plat::HRESULT GetCount(int* out) = 0;
    // Item n (0-based) as a VARIANT: texts as VT_BSTR, objects as VT_UNKNOWN with a reference added.
    // E_INVALIDARG out of range (*out untouched). The caller clears *out.
    virtual plat::HRESULT GetItem(int index, plat::VARIANT* out) = 0;

protected:
    ~QelCollection() = default;
};
