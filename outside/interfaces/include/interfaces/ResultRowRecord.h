// One row of a result's element table as a row item fills it and the mode adjusts it, before the
// table decides its texts.
#pragma once
#include <string>

struct ResultRowRecord {
    int recordSize = static_cast<int>(sizeof(ResultRowRecord));
    bool visible = true;     // a detected row of the table
    bool belowLimit = false; // below the detection limit: the limit is shown instead of the value
    bool hidden = false;     // listed nowhere
    std::u16string name;
    double concentration = 0.0;
    double error = 0.0;
    double detectionLimit = 0.0;
    int displayOption = 0;     // set by the caller before the row is filled
    std::u16string valueText;  // empty: the table formats the number
    std::u16string errorText;
    // The row item's status (QelResultRowItem::GetStatus), copied by the table's caller:
    // 0 passed, 2 failed, 3 undetermined, other none.
    int status = -1;
};
