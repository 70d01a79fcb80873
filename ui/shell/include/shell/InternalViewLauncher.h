// Launches one setup page: asks it to enter, shows it and hides the page shown before.
#pragma once
#include "shell/ViewLauncher.h"

class CSetupBaseFormView;

class CInternalViewLauncher : public CViewLauncher {
public:
    CInternalViewLauncher(CSetupBaseFormView* page, int index) : page_(page), index_(index) {}
    bool Launch() override;
    int PageIndex() const { return index_; }

private:
    CSetupBaseFormView* page_;
    int index_;
};
