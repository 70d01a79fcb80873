// What the pass/fail page reads of the two pages that lead the user to a grade: the library
// editor (page 23) names the chosen library, the grade selection page (page 25) the grade and the
// two carry-over flags. Their result codes tell whether the user confirmed a choice.
#pragma once
#include <string>

class LibraryChoice {
public:
    virtual ~LibraryChoice() = default;
    // The file text of the library the user chose.
    virtual std::u16string ChosenLibraryFileText() const = 0;
    // Select-only mode (first flag, select-only flag) and the kind of library worked on.
    virtual void SetSelectMode(bool first, bool selectOnly) = 0;
    virtual void SetStandardLibraryMode(bool standard) = 0;
};

class GradeChoice {
public:
    virtual ~GradeChoice() = default;
    // The chosen grade's name; it may end in the list's "*" mark.
    virtual std::u16string ChosenGradeName() const = 0;
    // Check boxes 1097 (apply the grade's match thresholds) and 1096 (apply its sort time).
    virtual bool ApplyMatchThresholds() const = 0;
    virtual bool ApplySortTime() const = 0;
};
