// The library editor (page 23) as the shell and the other pages that open it see it: the
// analysis page and the pass/fail page send it to pick a grade, the models tab to its standards.
#pragma once
#include <string>

class LibraryEditorPage {
public:
    // (pass-on flag, select-only): the grade is picked for the pass/fail options.
    virtual void SetSelectMode(bool passOn, bool selectOnly) = 0;
    virtual void SetStandardLibraryMode(bool standards) = 0;
    // The file text ("lib/<library>") of the library the user opened last.
    virtual std::u16string ChosenLibraryFileText() const = 0;

protected:
    ~LibraryEditorPage() = default;
};
