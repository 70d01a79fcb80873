// The trend filter setup page (page 44): the result filters of the trend templates — a mode, up to
// two test-name conditions and a date range — kept as named values of the system's filters.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelTrend.h"
#include "pages/SetupPage.h"
#include <QDate>
#include <vector>

class CK73Button;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

class CTrendingFilterSetupView final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11626;
    static constexpr int kPageIndex = 44;
    enum Control {
        kSave = 1020,
        kBack = 1021,
        kModeCombo = 1106,
        kStartDate = 1998,
        kEndDate = 1999,
        kAdd = 2008,
        kDelete = 2009,
        kCondition1 = 2011,
        kCondition2 = 2012,
        kText1 = 2013,
        kText2 = 2014,
        kStartId = 2015,
        kEndId = 2016,
        kFilterCombo = 2017,
        // The check boxes of the two pickers (set: a date; cleared: none).
        kStartOn = 21998,
        kEndOn = 21999,
    };

    CTrendingFilterSetupView(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;
    void FillChoices();
    void RefreshFilters();
    void LoadValues();
    void SaveValues();
    void ShowFilterSettings(bool show);
    void OnFilterChanged(int index);
    void OnAdd();
    void OnDelete();
    void OnSave() override;
    void OnBack() override;

    bool IsModified() const { return modified_; }
    QelTrendFilter* CurrentFilter() const { return current_.Get(); }
    QDate DefaultStart() const { return defaultStart_; }
    QDate DefaultEnd() const { return defaultEnd_; }

private:
    void OnConditionChanged(int which);
    void Modified() { modified_ = true; }

    QComboBox* filters_ = nullptr;
    QComboBox* mode_ = nullptr;
    QComboBox* conditions_[2] = {};
    QLineEdit* texts_[2] = {};
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    QCheckBox* startOn_ = nullptr;
    QCheckBox* endOn_ = nullptr;
    QLineEdit* startId_ = nullptr;
    QLineEdit* endId_ = nullptr;
    CK73Button* delete_ = nullptr;
    std::vector<QWidget*> settings_;
    QelPtr<QelTrendFilterSet> set_;
    std::vector<QelPtr<QelObject>> listed_;
    QelPtr<QelTrendFilter> current_;
    QDate defaultStart_;
    QDate defaultEnd_;
    bool modified_ = false;
    bool filling_ = false;
};
