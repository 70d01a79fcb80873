// A list of VARIANT values in the order they were added, handed to a service (element names,
// field objects) and read back like any collection.
#pragma once
#include "interfaces/QelCollection.h"

inline constexpr const char16_t* kQelVariantListId = u"{7777F3DC-13DC-4cb5-8DB4-E6A54573F7C1}";

class QelVariantList : public QelCollection {
public:
    // Keeps a copy (an object with a reference of its own); E_INVALIDARG for VT_EMPTY.
    virtual plat::HRESULT Add(plat::VARIANT value) = 0;
    virtual plat::HRESULT Clear() = 0;

protected:
    ~QelVariantList() = default;
};
