// The test-conditions container (setup page 0): a tab bar over the option pages, offering as tabs
// only those the current analysis mode uses; "Test Time" is always the first. It is its option
// pages' container: it shows their tabs and hands the rest to the settings container it sits in.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include "pages/SetupContainer.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include <array>
#include <functional>
#include <map>
#include <optional>

class QTabBar;

class CTestCondition2 : public CSetupBaseFormView, public SetupContainer {
    Q_OBJECT
public:
    static constexpr int kDialogId = 725;
    static constexpr int kTabControl = 1184;
    static constexpr int kPlaceholder = 1188;
    static constexpr int kOptionPageCount = 12;
    // Option pages in creation order.
    enum Option {
        TestTime, UserFactors, Alloy, Soil, LeadPaint, RoHS, Empirical, Packaging, Camera, Surface, Collimator, AuKarat
    };

    // A later part of the system puts in the creator of its option page; others are empty pages.
    using OptionCreator = std::function<CSetupBaseFormView*(QWidget* parent)>;
    using OptionCreators = std::map<int, OptionCreator>;
    static void SetOptionCreator(Option option, OptionCreator creator);
    // The creators put in so far; a page given a set uses it instead of the creators put in by
    // the time it is made.
    static OptionCreators RegisteredOptionCreators();
    void UseOptionCreators(OptionCreators creators) { creators_ = std::move(creators); }

    explicit CTestCondition2(const PageContext& context, QWidget* parent = nullptr);

    void OnInitialUpdate();
    // Rebuilds the tabs for a mode (null: only "Test Time") and shows the selected tab's page.
    void RebuildTabs(QelMode* mode, QelSystem* system, QelMeasurementControl* control);
    Q_INVOKABLE void SelectPage(int kind);

    // SetupContainer of the option pages: the settings container's, asked when a page needs it.
    void ShowPage(int page, bool show) override;
    void NavigateBack() override;
    CSetupBaseFormView* Page(int index) const override;
    void ShowOptionTab(int kind) override { SelectPage(kind); }
    void RefreshTestTimePage();
    void CheckUserFactorsDensity();
    void OnTabChanged(int tab);

    QTabBar* Tabs() const { return tabs_; }
    CSetupBaseFormView* OptionPage(Option option) const { return pages_[option]; }
    // The page a tab maps to (null when none).
    CSetupBaseFormView* PageOfTab(int tab) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<OptionCreators> creators_;
    void HideAll();
    // The tab bar and the option pages take the whole container, whatever size the settings
    // page gives it.
    void LayoutPages();
    // The captions' face, smaller when the mode's tabs would not fit side by side.
    void FitTabs();
    void AddTab(const QString& caption, Option option);

    const PageContext& context_;
    QTabBar* tabs_;
    QWidget* placeholder_;
    std::array<CSetupBaseFormView*, kOptionPageCount> pages_{};
    std::map<int, CSetupBaseFormView*> tabPages_;
    bool rebuilding_ = false;
    // The tab of the base-specific user factors (-1 none): the user-factor page serves both
    // user-factor tabs and learns on each showing which one it is.
    int baseSpecificTab_ = -1;
    void ShowTabPage(int tab);
};
