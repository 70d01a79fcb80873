// What the pass/fail page reads of the grade selection page (page 25): the grade and the two
// carry-over flags. Its result code tells whether the user confirmed a choice; the library comes
// from the library editor (LibraryEditorPage).
#pragma once
#include <string>

class GradeChoice {
public:
    // The chosen grade's name; it may end in the list's "*" mark.
    virtual std::u16string ChosenGradeName() const = 0;
    // Check boxes 1097 (apply the grade's match thresholds) and 1096 (apply its sort time).
    virtual bool ApplyMatchThresholds() const = 0;
    virtual bool ApplySortTime() const = 0;

protected:
    ~GradeChoice() = default;
};
