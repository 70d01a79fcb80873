// Multi-print: the selected days' results, day by day, through the report printer.
#include "results/MultiPrint.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "results/ResultDayList.h"
#include "results/Results.h"
#include <QHBoxLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Prints the stored results of the days picked in a list, either one report per result or several
// gathered on a page. CResultDayList works on this page's list and buttons and turns the selected
// texts back into days. PrintSelectedDays opens each day, fetches its results one after another
// into a single object and hands them to the CResults page, which SetDataPage must have supplied
// beforehand. Gathered results stay in the multi report until FlushMultiReport ends it and starts
// the next.
QelPtr<QelAnalysisResult> NewResult() {
    QelObject* created = nullptr;
    if (CreateObjectById(kQelAnalysisResultId, &created) < 0 || !created) return {};
    return QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(created));
}

} // namespace

CMultiPrint::CMultiPrint(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kTemplateId, 0, 0, parent), context_(context) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    list_ = new QListWidget(this);
    plat::gui::SetControlId(list_, kDayList);
    layout->addWidget(list_, 1);
    auto* side = new QVBoxLayout;
    auto* selectAll = new CK73Button(this);
    plat::gui::SetControlId(selectAll, kSelectAll);
    selectAll->setText(QStringLiteral("Выбрать все"));
    print_ = new CK73Button(this);
    plat::gui::SetControlId(print_, kPrint);
    print_->setText(QStringLiteral("Печать"));
    onePerPage_ = new QRadioButton(QStringLiteral("1 на стр."), this);
    plat::gui::SetControlId(onePerPage_, kOnePerPage);
    manyPerPage_ = new QRadioButton(QStringLiteral("Мульти на стр. (Рез-ты и/или инфо тест)"), this);
    plat::gui::SetControlId(manyPerPage_, kManyPerPage);
    for (QWidget* button : {static_cast<QWidget*>(selectAll), static_cast<QWidget*>(print_)}) button->setMinimumHeight(30);
    side->addWidget(selectAll);
    side->addWidget(onePerPage_);
    side->addWidget(manyPerPage_);
    side->addStretch(1);
    side->addWidget(print_);
    layout->addLayout(side);
    // Created after the list and both buttons, because it is given their pointers.
    days_ = new CResultDayList(context_, list_, selectAll, print_);
    connect(print_, &QAbstractButton::clicked, this, [this]() { PrintSelectedDays(); });
    ApplySetupFonts();
}

// A page of another class becomes null here, and PrintSelectedDays then prints nothing.
void CMultiPrint::SetDataPage(CDataPage* page) { dataPage_ = dynamic_cast<CResults*>(page); }

void CMultiPrint::SetStatus(const std::u16string& text) {
    if (context_.mainDialog) context_.mainDialog->SetStatusText(text);
}

// The system is taken again from the context on each call until its database is ready; after that
// the pointer is kept and readiness is not asked again.
void CMultiPrint::RefreshDayList() {
    if (!loaded_) {
        system_ = context_.system;
        loaded_ = system_ && system_->IsDatabaseReady();
    }
    days_->Refresh(system_);
}

void CMultiPrint::UpdateButtons() { days_->UpdateButtons(); }

void CMultiPrint::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    UpdateButtons();
    // One of the two modes has to be chosen. An earlier choice of several per page survives hiding
    // and showing the page.
    if (!manyPerPage_->isChecked()) onePerPage_->setChecked(true);
}

// Needs dataPage_ to be set; PrintSelectedDays checks that before it gets here.
void CMultiPrint::FlushMultiReport() {
    dataPage_->EndMultiReport();
    dataPage_->RestartMultiReport();
}

void CMultiPrint::PrintSelectedDays() {
    print_->setEnabled(false);
    if (!dataPage_) return;
    const std::vector<std::u16string> selected = days_->SelectedTexts();
    if (selected.empty()) {
        SetStatus(context_.String(111));
        return;
    }
    const bool many = manyPerPage_->isChecked();
    const int n = static_cast<int>(selected.size());
    bool pageFull = false;
    bool stopped = false;
    for (int i = 0; i < n && !stopped; ++i) {
        SetStatus(plat::Format(context_.String(662).c_str(), i + 1, n));
        const std::optional<ResultDay> day = days_->DayOf(selected[static_cast<std::size_t>(i)]);
        // A day that cannot be resolved or opened is skipped, and the run goes on with the next
        // one.
        if (!day || !system_ || system_->OpenDayResults(day->day, 0) == 0) continue;
        QelPtr<QelAnalysisResult> result = NewResult();
        if (!result) continue;
        bool fetched = system_->FetchDayResult(0, result.Get(), 1);
        while (fetched) {
            if (!many) {
                // A job that cannot be had ends the run: its message was shown once.
                if (!dataPage_->PrintResultReport(result.Get())) {
                    stopped = true;
                    break;
                }
                fetched = system_->FetchDayResult(3, result.Get(), 1);
                continue;
            }
            pageFull = false;
            if (!dataPage_->AddToMultiReport(result.Get(), pageFull)) {
                stopped = true;
                break;
            }
            // A full page did not take the result, so after the flush no new one is fetched and
            // the loop adds the same result to the fresh report. If the third result finds the
            // page full, the first two are printed and the third opens the next page. Fetching
            // here would lose it.
            if (pageFull)
                FlushMultiReport();
            else
                fetched = system_->FetchDayResult(3, result.Get(), 1);
        }
    }
    // The last page is usually not full, so nothing in the loop has flushed it. One report can
    // span several days, which is why this stands after the day loop.
    if (many && !pageFull) FlushMultiReport();
    // Done: the same days can be printed again without touching the list.
    UpdateButtons();
}
