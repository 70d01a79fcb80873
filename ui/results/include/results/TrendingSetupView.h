// The trend setup page (page 43): the trend templates (elements in plotting order, the X axis and
// the result filter) and the active one; "Trending Disabled" switches the trend off.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelTrend.h"
#include "pages/SetupPage.h"
#include <vector>

// Keeps the state of a page that edits one trend template at a time. The sets and the chosen
// template and filter are held through QelPtr, while the widgets are plain pointers that start out
// null. Edits are collected under a single modified flag, and AskBeforeLeaving decides whether the
// page may move on.
class CK73Button;
class QComboBox;
class QListWidget;

class CTrendingSetupView final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11625;
    static constexpr int kPageIndex = 43;
    enum Control {
        kTemplateCombo = 1005,
        kSave = 1020,
        kBack = 1021,
        kAllToIncluded = 1955,
        kToIncluded = 1956,
        kToExcluded = 1957,
        kAllToExcluded = 1958,
        // The ids skip 1959, so a button's position among the six cannot be worked out as its id
        // minus 1955.
        kUp = 1960,
        kDown = 1961,
        kFilterCombo = 1970,
        kFilterSetup = 1971,
        kAdd = 2006,
        kDelete = 2007,
        kXAxis = 2018,
        kExcluded = 2019,
        kIncluded = 2020,
    };

    CTrendingSetupView(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;
    void RefreshTemplates();
    void LoadTemplate();
    void FillChoices();
    void FillResultFilterCombo();
    bool SaveTemplate();
    void ShowGraphSettings(bool show);
    void UpdateMoveButtons();
    void OnTemplateChanged(int index);
    void OnAdd();
    void OnDelete();
    void OnSave() override;
    void OnBack() override;

    bool IsModified() const { return modified_; }
    // A borrowed pointer: current_ holds the reference, so take a QelPtr of your own to keep the
    // template beyond a switch.
    QelTrendTemplate* CurrentTemplate() const { return current_.Get(); }

private:
    // The question before a switch, an addition or leaving; false: stay.
    bool AskBeforeLeaving();
    void Move(void (*move)(QListWidget&, QListWidget&), QListWidget& from, QListWidget& to);
    // Only raises the flag; clearing it takes a direct write to modified_.
    void Modified() { modified_ = true; }
    void ToDataPage();

    QComboBox* templates_ = nullptr;
    QComboBox* filters_ = nullptr;
    QComboBox* xAxis_ = nullptr;
    QListWidget* excluded_ = nullptr;
    QListWidget* included_ = nullptr;
    CK73Button* buttons_[6] = {};
    CK73Button* delete_ = nullptr;
    std::vector<QWidget*> settings_;
    QelPtr<QelTrendTemplateSet> set_;
    QelPtr<QelTrendFilterSet> filterSet_;
    // ComboObject returns bare pointers from the combo entries, so the references here keep the
    // listed objects alive as long as the entries exist.
    std::vector<QelPtr<QelObject>> listed_;
    std::vector<QelPtr<QelObject>> listedFilters_;
    QelPtr<QelTrendTemplate> current_;
    QelPtr<QelTrendFilter> filter_;
    bool modified_ = false;
    bool filling_ = false;
};
