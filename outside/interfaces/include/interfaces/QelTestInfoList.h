// The 16 test-information fields of a mode or of a stored result: each field's label, value, type
// and, for a fixed list, its entries.
#pragma once
#include "interfaces/QelCollection.h"
#include <string>

inline constexpr const char16_t* kQelTestInfoListId = u"{5D3A7C91-2B64-4E0F-9A18-C6E2B47D0F35}";
inline constexpr const char16_t* kQelTestInfoItemId = u"{8E21B4F6-7C0D-4A93-B5E8-1F6D2C9A4B70}";
inline constexpr int kTestInfoFieldCount = 16;

// Field types: free text, fixed list, auto-increment number (2 is entered like text).
inline constexpr int kTestInfoText = 0;
inline constexpr int kTestInfoList = 1;
inline constexpr int kTestInfoAutoIncrement = 3;

class QelTestInfoItem : public QelObject {
public:
    virtual bool IsUsed() = 0;
    virtual std::u16string GetName() = 0;
    virtual std::u16string GetValue() = 0;
    virtual int GetType() = 0;
    virtual int GetListCount() = 0;
    // Entry 0..count-1; empty past the last.
    virtual std::u16string GetListEntry(int index) = 0;

protected:
    ~QelTestInfoItem() = default;
};

// Items 0..15 as VT_UNKNOWN QelTestInfoItem objects.
class QelTestInfoList : public QelCollection {
protected:
    ~QelTestInfoList() = default;
};
