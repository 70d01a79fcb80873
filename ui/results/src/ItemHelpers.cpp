// Shared helpers of the export and trend pages.
#include "results/ItemHelpers.h"
#include "pages/SystemAccess.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"
#include <QItemSelection>
#include <algorithm>

// Wraps object queries, list creation, setting reads and row selection for the export and trend
// pages. The helpers accept null objects and report them through an empty pointer, an error code
// or false, so callers can pass on what they got without checking first. References obtained here
// end up in a QelPtr or are handed to the caller.
QelPtr<QelNamedItem> QueryNamedItem(plat::IUnknown* object) {
    void* item = nullptr;
    if (!object || object->QueryInterface(kQelNamedItemIid, &item) < 0 || !item) return {};
    return QelPtr<QelNamedItem>::Adopt(static_cast<QelNamedItem*>(item));
}

plat::HRESULT GetItemCString(QelCollection* collection, int index, std::u16string& out) {
    if (!collection) return plat::E_POINTER;
    plat::Variant item;
    if (const plat::HRESULT hr = collection->GetItem(index, &item); hr < 0) return hr;
    return VariantToCString(item, out);
}

// Splits at commas without trimming spaces and drops empty parts. The output is cleared first, so
// a missing setting gives an empty list.
void ReadUserSettingList(QelSystem* system, const char16_t* section, const char16_t* key,
                         std::vector<std::u16string>& out) {
    out.clear();
    std::u16string text;
    if (!system || !system->GetSettingText(section, u"User1", key, text)) return;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        // The end of the text counts as a last comma. For "Fe,,Cu" the cuts fall at 2, 3 and 6,
        // giving Fe and Cu; begin then becomes 7, past the size, and the loop ends.
        const std::size_t comma = std::min(text.find(u',', begin), text.size());
        if (comma > begin) out.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
}

plat::HRESULT CreateVariantList(QelVariantList** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    QelPtr<QelObject> object;
    if (const plat::HRESULT hr = CreateObjectById(kQelVariantListId, object.Out()); hr < 0 || !object)
        return hr < 0 ? hr : plat::E_FAIL;
    // Only an object of the list's class is one.
    if (!object->GetID() || !plat::EqualsNoCase(object->GetID(), kQelVariantListId)) return plat::E_NOINTERFACE;
    *out = static_cast<QelVariantList*>(object.Detach());
    // Detach has passed the reference on, so the caller must release the list.
    return plat::S_OK;
}

// The result tells whether the setting was found, not its value. When it is false, flag is left
// untouched.
bool GetProfileSettingBool(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                           bool& flag) {
    plat::Variant value;
    if (!system || !system->GetSetting(section, profile, key, &value)) return false;
    FromVariant(value, flag);
    return true;
}

// Clamps the range to the rows that exist: -2 to 9 in a list of five becomes 0 to 4, and an empty
// list returns early. Rows outside the range keep their state.
void ListBoxSetRangeSelection(QListWidget& list, bool select, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, list.count() - 1);
    if (first > last) return;
    const QItemSelection range(list.model()->index(first, 0), list.model()->index(last, 0));
    list.selectionModel()->select(range, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}
