// The row items of one element table, in the element list's order.
#pragma once
#include "ObjectList.h"
#include "interfaces/QelPtr.h"
#include "ResultRowItem.h"
#include <vector>

inline constexpr const char16_t* kQelResultRowListId = u"{8E61C0A4-3F27-4B9D-A6E5-71D2B48C095F}";

class ResultRowList final : public ObjectList<QelResultRowList, ResultRowItem> {
public:
    explicit ResultRowList(std::vector<QelPtr<ResultRowItem>> items) : ObjectList(kQelResultRowListId, std::move(items)) {}
};
