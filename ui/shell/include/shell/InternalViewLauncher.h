// Launches one setup page: asks it to enter, shows it and hides the page shown before. The page
// is looked up in its container at launch, so it is made only when first launched.
#pragma once
#include "shell/ViewLauncher.h"

class CSetupBaseFormView;
class SetupContainer;

class CInternalViewLauncher : public CViewLauncher {
public:
    CInternalViewLauncher(const SetupContainer& container, int index) : container_(container), index_(index) {}
    bool Launch() override;
    int PageIndex() const { return index_; }

private:
    const SetupContainer& container_;
    int index_;
};
