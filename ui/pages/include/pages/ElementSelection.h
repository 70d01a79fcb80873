// The element selection page (page 32) as the pages that open it see it: they hand it the
// symbols to show ticked and read back the ones ticked at its "ОК" (its result code confirmed).
#pragma once
#include <string>
#include <vector>

class ElementSelection {
public:
    virtual const std::vector<std::u16string>& Selection() const = 0;
    virtual void SetSelection(std::vector<std::u16string> selection) = 0;

protected:
    ~ElementSelection() = default;
};
