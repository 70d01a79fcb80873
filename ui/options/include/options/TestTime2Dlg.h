// The "Test Time" tab, always the first: each shown beam's shortest and longest test in whole
// seconds, whether they count total or real time, and the repeat control the mode asks for (its
// value 22). Save checks every shown field and the times before anything is written; a beam
// without a row and a row left as shown keep their stored milliseconds.
#pragma once
#include "options/OptionPage.h"
#include "pages/BkgndHelper.h"
#include <QDialog>
#include <memory>
#include <vector>

class CTestTime2Dlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 734;
    static constexpr int kRows = 4;
    static constexpr int kTimesGroup = 1098;
    static constexpr int kEndGroup = 1837;
    static constexpr int kTotalTime = 1835;
    static constexpr int kRealTime = 1836;
    static constexpr int kRepeatGroup = 1100;
    static constexpr int kRepeatFrame = 1899;
    // Per row: minimum edit, its label, maximum edit, its label.
    struct RowIds {
        int minEdit, minLabel, maxEdit, maxLabel;
    };
    static constexpr RowIds kRowIds[kRows] = {
        {1009, 1130, 1010, 1131}, {1011, 1129, 1012, 1128}, {1013, 1126, 1014, 1127}, {1015, 1132, 1016, 1133}};
    // Kinds of hosted control by the mode's value 22.
    static constexpr int kRepeatControl = 1;
    static constexpr int kDustwipeControl = 2;
    static constexpr int kRepeatAreaControl = 3;

    CTestTime2Dlg(const PageContext& context, QWidget* parent);
    ~CTestTime2Dlg() override;

    void RefreshPage() override;
    void OnSave() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    // The hosted control (null when the mode asks for none).
    tCtlBase<QDialog>* HostedControl() const { return hosted_.get(); }
    // The rows shown now.
    int ShownRows() const { return shownRows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowRows();
    // A row's edit bound to its beam's time in whole seconds; stored and taken ms by row.
    SettingRef RowSeconds(int row, std::vector<int> CTestTime2Dlg::*stored, std::vector<int> CTestTime2Dlg::*taken);

    QelPtr<QelMode> mode_;
    // Per beam the mode reports: its times in ms and its time type, as last read.
    std::vector<int> minMs_, maxMs_;
    int timeType_ = 0;
    int shownRows_ = 0;
    // The times Save takes from the rows, in ms: the stored ones where a field is left as shown.
    std::vector<int> newMinMs_, newMaxMs_;
    std::unique_ptr<tCtlBase<QDialog>> hosted_;
};
