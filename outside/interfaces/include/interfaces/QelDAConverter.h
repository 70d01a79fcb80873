// An outside component with a view of its own that the host prepares after the system start,
// begins before the system-started event and ends at exit.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelDAConverterId = u"{F1D8C8DB-6C2B-4820-8ACC-7FFD333D6BDD}";

class QelDAConverter : public QelObject {
public:
    virtual plat::HRESULT Prepare() = 0;
    virtual plat::HRESULT Begin() = 0;
    virtual plat::HRESULT End() = 0;

protected:
    ~QelDAConverter() = default;
};
