// The data page's search filter as the search filter pages store it in the current mode's "user"
// settings, the default filter, and filter comparison.
#pragma once
#include "interfaces/QelMode.h"
#include "interfaces/ResultSearch.h"

// No start bound, ends tomorrow at 23:00 (today being the given day), any mode, no conditions.
ResultSearchFilter MakeDefaultFilter(const plat::SYSTEMTIME& today);
// The stored filter; none of the four switches set (or no mode) gives the default filter and sets
// noFilter. "StartDate"/"EndDate" are read in the fixed form "yyyy-MM-dd HH:mm:ss" whatever the
// locale; a text that does not parse leaves that bound open.
ResultSearchFilter ReadSearchFilter(QelMode* mode, const plat::SYSTEMTIME& today, bool& noFilter);
bool IsSameSearchFilter(const ResultSearchFilter& a, const ResultSearchFilter& b);
