// The comparison of a result with one grade.
#include "calc/GradeResult.h"

GradeResult::~GradeResult() { Clear(); }

// Setting elements to null lets Clear run again, as the destructor does, without releasing twice.
void GradeResult::Clear() {
    gradeName.clear();
    ranges.clear();
    if (elements) {
        elements->Release();
        elements = nullptr;
    }
}

// The pointer goes stale once ranges grows or is cleared.
const GradeElementRange* GradeResult::Find(int atomicNumber) const {
    for (const GradeElementRange& r : ranges)
        if (r.atomicNumber == atomicNumber)
            return &r;
    return nullptr;
}
