// The calculation settings page (settings page 19): chooses one analysis mode of the offered
// list, keeps a private calculation object loaded with that mode's calculation settings, and lets
// its tabs edit them; every edit is saved at once. Leaving the page has the measuring system's
// live calculation object read the files again.
#pragma once
#include "calc/CalculationModule.h"
#include "interfaces/QelPtr.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <array>
#include <memory>
#include <vector>

class CCalculationTab;
class CK73Button;
class QComboBox;
class QTabBar;

class CFactoryCalculation : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 1081;
    static constexpr int kPageIndex = 19;
    static constexpr int kModeCombo = 1106;
    static constexpr int kTabControl = 1184;
    static constexpr int kTabFrame = 1188;
    static constexpr int kBackButton = 1021;
    static constexpr int kTabCount = 4;

    CFactoryCalculation(const PageContext& context, QWidget* parent = nullptr);
    ~CFactoryCalculation() override;

    bool EnterPage() override;
    // Shows the selected tab (0 for any other than 1 to 3) and, while loaded, refreshes it.
    void RefreshPage() override;

    // What the tabs read; null while nothing is loaded.
    CCalculationModule* Calculation() const { return calc_.get(); }
    int ModeId() const { return modeId_; }
    bool IsLoaded() const { return loaded_; }
    const PageContext& Context() const { return context_; }
    CCalculationTab* Tab(int index) const { return tabs_[static_cast<std::size_t>(index)]; }
    QTabBar* TabBar() const { return tabBar_; }
    QComboBox* ModeCombo() const { return combo_; }

    // Opens a mode as choosing it in the combo does: nothing when it is the loaded one; otherwise
    // it is loaded when editable and the tabs follow.
    void OpenMode(int modeId);
    // The combo's mode at its selection; 1 without one.
    int ModeIdFromSelection() const;
    int ComboIndexOfMode(int modeId) const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    bool FillModeList();
    void OnModeChanged();
    void LoadSelectedMode();
    bool CanEditMode(int modeId);
    bool LoadCalculationModule(int modeId);
    void ApplyLoadState();
    QelPtr<QelMode> ModeOf(int modeId) const;
    void Message(int stringId);

    const PageContext& context_;
    QComboBox* combo_;
    QTabBar* tabBar_;
    QWidget* frame_;
    CK73Button* back_;
    std::array<CCalculationTab*, kTabCount> tabs_{};
    std::unique_ptr<CCalculationModule> calc_;
    QelPtr<QelMode> mode_;
    // The ids in the combo, in its order.
    std::vector<int> listed_;
    int modeId_ = 0;
    bool loaded_ = false;
    bool tabsDisabled_ = false;
};
