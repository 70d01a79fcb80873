// The rows of a result's element table: the row builder turns an element list into row items,
// each of which fills one row record and gives the row's pass/fail status.
#pragma once
#include "interfaces/QelCollection.h"
#include "interfaces/QelElementList.h"
#include "interfaces/ResultRowRecord.h"

class QelAnalysisResult;
class GradeResult;

inline constexpr const char16_t* kQelResultRowBuilderId = u"{F58C2977-78CE-4636-8BC0-4124C22B3873}";

class QelResultRowItem : public QelObject {
public:
    // Fills the record from the row (the record's display option is kept); the first argument is
    // not used. E_POINTER for a null record.
    virtual plat::HRESULT FillRecord(int reserved, ResultRowRecord* record) = 0;
    // 0 passed, 2 failed, 3 undetermined against the mode's limits; -1 when the mode has none.
    virtual int GetStatus() = 0;

protected:
    ~QelResultRowItem() = default;
};

// The row items in the element list's order (items as VT_UNKNOWN QelResultRowItem objects).
class QelResultRowList : public QelCollection {
protected:
    ~QelResultRowList() = default;
};

class QelResultRowBuilder : public QelObject {
public:
    // One item per row of the list, in its order. The grade results (three, each may be null)
    // are the comparisons the table shows; the result gives the mode and its limits.
    // E_POINTER for a null list or out.
    virtual plat::HRESULT BuildRows(QelElementList* list, QelAnalysisResult* result, GradeResult* const grades[3],
                                    QelResultRowList** out) = 0;

protected:
    ~QelResultRowBuilder() = default;
};
