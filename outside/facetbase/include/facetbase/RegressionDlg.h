// The regression dialog: the days with stored tests, one to choose.
#pragma once
#include "interfaces/ResultSearch.h"
#include "platform/Types.h"
#include <QDialog>
#include <functional>
#include <vector>

class QListWidget;

class QUELVA_EXPORT CRegressionDlg : public QDialog {
public:
    CRegressionDlg(std::vector<ResultDay> days, QWidget* parent = nullptr);
    // The chosen day's row (-1: none).
    int ChosenDay() const;
    const std::vector<ResultDay>& Days() const { return days_; }

    // A day's line: short date, count and "Результат" or "Результаты".
    static QString DayText(const ResultDay& day);

    // The modal run: the dialog's own loop unless a test has set a runner (null restores it);
    // answers the runner it replaces.
    using Runner = std::function<int(CRegressionDlg&)>;
    static Runner SetModalRunner(Runner runner);
    static int RunModal(CRegressionDlg& dialog);

private:
    std::vector<ResultDay> days_;
    QListWidget* list_;
};
