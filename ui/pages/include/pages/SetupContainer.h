// What a setup page may ask of the settings container that holds it: show another page by its
// number, go back where the page was opened from, and reach a sibling page.
#pragma once

class CSetupBaseFormView;

class SetupContainer {
public:
    virtual ~SetupContainer() = default;
    virtual void ShowPage(int page, bool show) = 0;
    virtual void NavigateBack() = 0;
    // Null for a page number without a page.
    virtual CSetupBaseFormView* Page(int index) const = 0;
};
