// The live-averaging setup dialog that the main dialog's average button opens: the stop rule and
// the required number of results, read when it opens and written on OK only.
#pragma once
#include "options/AverageLiveSetupHelper.h"
#include "pages/PageContext.h"
#include <QDialog>

class CAverageLiveSetupDlg_PC final : public QDialog, public tAverageLiveSetupHelper {
    Q_OBJECT
public:
    static constexpr int kDialogId = 831;
    static constexpr int kCountEdit = 2047;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    CAverageLiveSetupDlg_PC(const PageContext& context, QWidget* parent);

    void ShowRule();
    // 1267 selected: 3, else 1266: 2, else 0.
    int ReadRule() const;

private:
    void OnRuleClicked();
    void OnOk();

    const PageContext& context_;
};
