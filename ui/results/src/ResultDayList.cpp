// Day list of the multi-print and export pages.
#include "results/ResultDayList.h"
#include "pages/K73Button.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <QListWidget>
#include <ctime>

// Keeps a list of days that have results, together with a select-all button and an action button
// that follow the selection. Refresh reads the days from the system into days_ and the list,
// restoring the selection by line text. DayOf turns such a text back into its day by formatting
// days_ again, so both directions depend on DayText and on trimming.
CResultDayList::CResultDayList(const PageContext& context, QListWidget* list, CK73Button* selectAll, QWidget* action)
    : QObject(list), context_(context), list_(list), selectAll_(selectAll), action_(action) {
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    selectAll_->SetCheckStyle(true);
    selectAll_->SetCheckedText(context_.String(395));
    selectAll_->SetChecked(false);
    action_->setEnabled(false);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this]() { UpdateButtons(); });
    connect(selectAll_, &QAbstractButton::clicked, this, [this]() { OnSelectAll(); });
}

std::u16string CResultDayList::DayText(const ResultDay& day) const {
    const std::tm t = plat::TmFromSystemTime(day.day);
    char date[64] = {};
    std::strftime(date, sizeof date, "%x", &t);
    const std::u16string unit = context_.String(day.count == 1 ? 221 : 222);
    return plat::Format(u"  %S %d %s", date, static_cast<int>(day.count), unit.c_str());
}

bool CResultDayList::Refresh(QelSystem* system) {
    // Has to be read before the list is cleared.
    const std::vector<std::u16string> selected = SelectedTexts();
    list_->clear();
    days_.clear();
    if (!system || !system->IsDatabaseReady()) {
        UpdateButtons();
        return false;
    }
    std::vector<ResultDay> days;
    system->GetResultDays(days, 0);
    for (const ResultDay& day : days) {
        if (day.count <= 0) continue;
        days_.push_back(day);
        const std::u16string text = DayText(day);
        auto* item = new QListWidgetItem(QString::fromStdU16String(text), list_);
        // The text contains the count, so a day whose count has changed does not match its earlier
        // line.
        for (const std::u16string& was : selected)
            if (was == plat::Trim(text)) item->setSelected(true);
    }
    // The last day is selected in addition to the restored ones.
    if (list_->count() > 0) list_->item(list_->count() - 1)->setSelected(true);
    UpdateButtons();
    return true;
}

std::vector<std::u16string> CResultDayList::SelectedTexts() const {
    std::vector<std::u16string> out;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) out.push_back(plat::Trim(list_->item(row)->text().toStdU16String()));
    return out;
}

std::optional<ResultDay> CResultDayList::DayOf(const std::u16string& trimmedText) const {
    for (const ResultDay& day : days_)
        if (day.count > 0 && plat::Trim(DayText(day)) == trimmedText) return day;
    return std::nullopt;
}

void CResultDayList::UpdateButtons() {
    const int selected = static_cast<int>(SelectedTexts().size());
    action_->setEnabled(selected > 0);
    // An empty list does not count as fully selected.
    selectAll_->SetChecked(selected > 0 && selected == list_->count());
}

void CResultDayList::OnSelectAll() {
    const bool all = selectAll_->IsChecked();
    {
        // Without the blocker, UpdateButtons would run during the loop and, after the first of
        // three rows, uncheck the button.
        const QSignalBlocker quiet(list_);
        for (int row = 0; row < list_->count(); ++row) list_->item(row)->setSelected(all);
    }
    // The signals were blocked, so the action button is set by hand.
    action_->setEnabled(all && list_->count() > 0);
}
