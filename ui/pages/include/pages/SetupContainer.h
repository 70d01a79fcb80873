// What a setup page may ask of the settings container that holds it: show another page by its
// number, go back where the page was opened from, reach a sibling page, and show an option tab.
#pragma once

class CSetupBaseFormView;

class SetupContainer {
public:
    virtual ~SetupContainer() = default;
    virtual void ShowPage(int page, bool show) = 0;
    virtual void NavigateBack() = 0;
    // Null for a page number without a page.
    virtual CSetupBaseFormView* Page(int index) const = 0;
    // The test-conditions container shows the option page of a tab kind (5 the soil options);
    // other containers have no tabs.
    virtual void ShowOptionTab(int kind) { (void)kind; }
};
