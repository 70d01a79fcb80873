// What the test-conditions container asks of the user-factor option page (the page folders
// implement it; the shell calls it).
#pragma once

class UserFactorsPage {
public:
    virtual ~UserFactorsPage() = default;
    // 0 percent, 1 ppm.
    virtual void SetUnitIndex(int unit) = 0;
    virtual void SetRestrictedMode(bool on) = 0;
    virtual void CheckDisplayDensity() = 0;
};
