// What the calibration models tab asks of the pages it opens, which live in other folders: the
// empirical calibration page takes the model to build, the library editor its standards mode.
// Those pages implement these; a container without them leaves the tab's buttons harmless.
#pragma once
#include <string>

class EmpiricalModelTarget {
public:
    virtual ~EmpiricalModelTarget() = default;
    virtual void SetCurrentModelName(const std::u16string& name) = 0;
};

class StandardLibraryModeTarget {
public:
    virtual ~StandardLibraryModeTarget() = default;
    virtual void SetStandardLibraryMode(bool standards) = 0;
};
