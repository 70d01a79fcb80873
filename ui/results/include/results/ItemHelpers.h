// Helpers the export and trend pages share: names of outside items, items of collections as text,
// comma-separated setting lists, new variant lists, boolean settings and range selection in lists.
#pragma once
#include "interfaces/QelCollection.h"
#include "interfaces/QelNamedItem.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelVariantList.h"
#include <QListWidget>
#include <string>
#include <vector>

// The object's named-item interface, empty when it has none.
QelPtr<QelNamedItem> QueryNamedItem(plat::IUnknown* object);
// Item n of a collection as text; the conversion's result (out unchanged on failure).
plat::HRESULT GetItemCString(QelCollection* collection, int index, std::u16string& out);
// The setting (section, "User1", key) split at each ",": empty pieces skipped, none trimmed.
void ReadUserSettingList(QelSystem* system, const char16_t* section, const char16_t* key,
                         std::vector<std::u16string>& out);
// A new empty variant list through the factory.
plat::HRESULT CreateVariantList(QelVariantList** out);
// The setting as a number, non-zero = true; false (flag unchanged) when it is missing.
bool GetProfileSettingBool(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                           bool& flag);
// Selects or deselects the lines first..last (clamped to the list) of a multi-selection list in one step.
void ListBoxSetRangeSelection(QListWidget& list, bool select, int first, int last);
