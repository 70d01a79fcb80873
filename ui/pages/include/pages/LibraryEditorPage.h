// The library editor (page 23) as the shell and the other pages that open it see it.
#pragma once

class LibraryEditorPage {
public:
    // (pass-on flag, select-only): the grade is picked for the pass/fail options.
    virtual void SetSelectMode(bool passOn, bool selectOnly) = 0;
    virtual void SetStandardLibraryMode(bool standards) = 0;

protected:
    ~LibraryEditorPage() = default;
};
