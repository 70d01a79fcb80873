// Trend templates and trend result filters: what the data page's trend chart plots (the elements,
// the X axis and the filter choosing the tests) and which stored results it plots. Names come from
// the named-item interface of each template and filter.
#pragma once
#include "interfaces/QelCollection.h"
#include "interfaces/QelNamedValueSet.h"
#include "interfaces/QelRecordSet.h"
#include "interfaces/QelVariantList.h"

inline constexpr const char16_t* kQelTrendFilterId = u"{3D0F6B1E-8C27-4E95-A2B4-71C9E05D6F18}";
inline constexpr const char16_t* kQelTrendFilterSetId = u"{9A4E2C71-5B08-4D3F-86E1-2F7B0C94A5D6}";
inline constexpr const char16_t* kQelTrendTemplateId = u"{C58B1D04-7E6A-4F29-9B3C-0D4E8A61F2B7}";
inline constexpr const char16_t* kQelTrendTemplateSetId = u"{E21A7F3C-4D95-4B60-8C7E-5A1B9D03C6E4}";

class QelTrendFilter : public QelObject {
public:
    // A copy of the filter's values ("Mode", "Info1".."Info8", "StartDate", "EndDate" ...), add-referenced.
    virtual plat::HRESULT GetValues(QelNamedValueSet** out) = 0;
    // Replaces every value by those of the set (copied).
    virtual plat::HRESULT SetValues(QelNamedValueSet* values) = 0;
    // The stored results the filter selects, oldest first, with the columns ID, TestID and
    // info1..info8. A negative result (no record set) when a value cannot be read.
    virtual plat::HRESULT QueryResults(QelRecordSet** out) = 0;

protected:
    ~QelTrendFilter() = default;
};

class QelTrendFilterSet : public QelObject {
public:
    // The filters as objects (VT_UNKNOWN items), in the order they were made.
    virtual plat::HRESULT GetList(QelCollection** out) = 0;
    virtual plat::HRESULT Create(const char16_t* name, QelTrendFilter** out) = 0;
    // E_ACCESSDENIED for a built-in filter. Templates naming the filter name none afterwards.
    virtual plat::HRESULT Delete(QelTrendFilter* filter) = 0;
    // Stores the filters and the templates with the active one.
    virtual plat::HRESULT Commit() = 0;
    // The active template's filter, or a filter passing every test when the template names none;
    // none (S_FALSE) without an active template.
    virtual plat::HRESULT GetActiveFilter(QelTrendFilter** out) = 0;

protected:
    ~QelTrendFilterSet() = default;
};

class QelTrendTemplate : public QelObject {
public:
    // 0 the test number, 1..8 the test-information field of that number.
    virtual int GetXAxis() = 0;
    virtual plat::HRESULT SetXAxis(int axis) = 0;
    // The element symbols in plotting order (VT_BSTR items).
    virtual plat::HRESULT GetElements(QelCollection** out) = 0;
    virtual plat::HRESULT SetElements(QelVariantList* elements) = 0;
    // None (S_FALSE, *out null) when the template names no filter.
    virtual plat::HRESULT GetResultFilter(QelTrendFilter** out) = 0;
    virtual plat::HRESULT SetResultFilter(QelTrendFilter* filter) = 0;

protected:
    ~QelTrendTemplate() = default;
};

class QelTrendTemplateSet : public QelObject {
public:
    virtual plat::HRESULT GetList(QelCollection** out) = 0;
    // None (S_FALSE, *out null) when trending is off.
    virtual plat::HRESULT GetActive(QelTrendTemplate** out) = 0;
    // Null switches trending off.
    virtual plat::HRESULT SetActive(QelTrendTemplate* active) = 0;
    virtual plat::HRESULT Create(const char16_t* name, QelTrendTemplate** out) = 0;
    // E_ACCESSDENIED for a built-in template.
    virtual plat::HRESULT Delete(QelTrendTemplate* trendTemplate) = 0;

protected:
    ~QelTrendTemplateSet() = default;
};
