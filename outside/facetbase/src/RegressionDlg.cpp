// The regression dialog.
#include "facetbase/RegressionDlg.h"
#include "platform/gui/ModalRunner.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

// Offers a list of test days and lets the user pick one to recalculate. Each day becomes one list
// row in vector order, so a row number is also an index into the stored days, and the chosen day
// is read back that way once the dialog closes. Showing the dialog goes through a runner that can
// be replaced.
CRegressionDlg::CRegressionDlg(std::vector<ResultDay> days, QWidget* parent)
    : QDialog(parent), days_(std::move(days)), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Регрессия"));
    auto* prompt = new QLabel(QStringLiteral("Пересчитать тесты дня:"), this);
    list_->setObjectName(QStringLiteral("1001"));
    for (const ResultDay& day : days_)
        list_->addItem(DayText(day));
    auto* ok = new QPushButton(QStringLiteral("Пересчет"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("2"));
    // Nothing to run until a day is chosen; the newest is offered.
    ok->setEnabled(false);
    connect(list_, &QListWidget::currentRowChanged, ok, [ok](int row) { ok->setEnabled(row >= 0); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Must follow the connection to currentRowChanged: this selection is what enables the button.
    // With three days row 2 is selected; with none the button stays disabled.
    if (!days_.empty()) list_->setCurrentRow(static_cast<int>(days_.size()) - 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
}

// Returns an index into the days passed in, or -1 without a selection. Cancelling leaves the
// selection in place, so check the dialog's result first.
int CRegressionDlg::ChosenDay() const {
    const int row = list_->currentRow();
    return row >= 0 && row < static_cast<int>(days_.size()) ? row : -1;
}

// Zero-pads the date: 5 March 2024 with one result gives "  05.03.2024 1 Результат"; any other
// count, 0 included, takes the plural.
QString CRegressionDlg::DayText(const ResultDay& day) {
    const QString date = QStringLiteral("%1.%2.%3")
                             .arg(day.day.wDay, 2, 10, QLatin1Char('0'))
                             .arg(day.day.wMonth, 2, 10, QLatin1Char('0'))
                             .arg(day.day.wYear, 4, 10, QLatin1Char('0'));
    return QStringLiteral("  %1 %2 %3").arg(date).arg(day.count).arg(day.count == 1 ? QStringLiteral("Результат")
                                                                                    : QStringLiteral("Результаты"));
}

CRegressionDlg::Runner CRegressionDlg::SetModalRunner(Runner runner) {
    return plat::gui::ModalRunner<CRegressionDlg>::Set(std::move(runner));
}

int CRegressionDlg::RunModal(CRegressionDlg& dialog) { return plat::gui::ModalRunner<CRegressionDlg>::Run(dialog); }
