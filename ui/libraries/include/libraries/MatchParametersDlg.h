// The match parameters page (page 28): the match limit and nSigma the current mode matches with
// (its values 27 and 28, or in a fingerprint mode its fingerprint library's cut-offs, which also
// go to the calculation module) and, outside the fingerprint modes, the three grade alerts.
#pragma once
#include "pages/SetupPage.h"

class QLineEdit;

class CMatchParametersDlg : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 28;
    static constexpr int kDialogId = 11596;
    static constexpr int kHubPage = 1;
    enum Control {
        kSave = 1,
        kCancel = 2,
        kGroup = 1100,
        kLimitLabel = 1101,
        kSigmaLabel = 1102,
        kLimitEdit = 1191,
        kSigmaEdit = 1192,
        kLimitUp = 1055,
        kLimitDown = 1020,
        kSigmaUp = 1021,
        kSigmaDown = 1022,
        kAlertsOn = 1035,
        kAlertsPopup = 1036,
        kAlertsBeep = 1037,
    };
    static constexpr int kLimitIndex = 27;
    static constexpr int kSigmaIndex = 28;
    static constexpr double kDefaultLimit = 3.0;
    static constexpr int kDefaultSigma = 2;
    static constexpr double kMaxValue = 9999;
    static constexpr int kMatchRecordKind = 6;

    CMatchParametersDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void OnBack() override;
    void OnSave() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    // Raises or lowers a field by one (never below 0).
    void Step(int editId, double delta);

private:
    bool fingerprint_ = false;
    void Show(int page);
};
