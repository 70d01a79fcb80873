// The search filter page (page 7): the analysis mode and the period of the data page's search, and
// the ways to the finer filters on test information (page 10) and element levels (page 9). Dates
// are kept in one fixed form ("yyyy-MM-dd HH:mm:ss") that reads back the same in any locale.
#pragma once
#include "pages/SetupPage.h"
#include <QDateTime>
#include <map>

class CK73Button;
class QComboBox;
class QDateEdit;

class CSearchFilterView final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 726;
    static constexpr int kPageIndex = 7;
    static constexpr const char* kDateForm = "yyyy-MM-dd HH:mm:ss";
    enum Control {
        kSave = 1020,
        kEndDate = 1158,
        kReset = 1161,
        kTestInfoConfig = 1163,
        kElementConfig = 1164,
        kStartDate = 1174,
        kModeCombo = 1175,
        kPeriodGroup = 1176,
        kModeGroup = 1177,
    };

    // The default end is the day the page is made.
    CSearchFilterView(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;
    void FillModeCombo();
    void LoadFilter();
    void SaveFilter();
    void ResetFilter();

    QDateTime DefaultStart() const { return defaultStart_; }
    QDateTime DefaultEnd() const { return defaultEnd_; }

private:
    void OpenFinerFilter(int page);

    QComboBox* mode_ = nullptr;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    CK73Button* testInfo_ = nullptr;
    CK73Button* element_ = nullptr;
    QDateTime defaultStart_;
    QDateTime defaultEnd_;
    // The times of day of the bounds shown; the pickers change their dates.
    QTime startTime_, endTime_;
    std::map<int, int> indexOfMode_;
    bool modesFilled_ = false;
};
