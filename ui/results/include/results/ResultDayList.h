// The list of days with stored results that the multi-print and export pages share: one line a
// day ("  <date> <count> Результат(ы)"), a refresh that keeps the days selected before and also
// selects the last, and the select-all check button ("Выбрать все", checked "Сбросить все") with
// the page's action button enabled while a day is selected.
#pragma once
#include "interfaces/ResultSearch.h"
#include "pages/PageContext.h"
#include <QObject>
#include <optional>
#include <string>
#include <vector>

class CK73Button;
class QListWidget;
class QWidget;

class CResultDayList : public QObject {
    Q_OBJECT
public:
    CResultDayList(const PageContext& context, QListWidget* list, CK73Button* selectAll, QWidget* action);

    // The line of a day: short date ("%x"), count, string 221 or 222.
    std::u16string DayText(const ResultDay& day) const;
    // Refills the list from the system's days with results; false (the list empty) when the
    // system is not ready.
    bool Refresh(QelSystem* system);
    // The selected lines' trimmed texts, in list order.
    std::vector<std::u16string> SelectedTexts() const;
    // The day of the last refresh whose line reads so (trimmed); none when no day matches.
    std::optional<ResultDay> DayOf(const std::u16string& trimmedText) const;
    const std::vector<ResultDay>& Days() const { return days_; }
    // Enables the action and sets the select-all check by the selection.
    void UpdateButtons();
    void OnSelectAll();

private:
    const PageContext& context_;
    QListWidget* list_;
    CK73Button* selectAll_;
    QWidget* action_;
    std::vector<ResultDay> days_;
};
