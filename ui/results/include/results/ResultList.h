// The data page's list of stored results: the search by the current filter, the per-day index, the
// reload after new results (timer 1 while the list has not changed yet) and the navigation by
// result, by day and by number within the day. The page owns it and applies what it reports.
// The list itself stays with the system's search: the page holds its size, its days and a window
// of entries around the current one, so its memory does not grow with the number of results.
#pragma once
#include "interfaces/QelMode.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "interfaces/ResultSearch.h"
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the page's navigation controls show.
struct NavigationState {
    std::u16string goToText;  // edit 1011
    std::u16string ofLine;    // static 1075
    bool previous = false, next = false, previousDay = false, nextDay = false;
    bool filterActive = false;  // "Фильтр" in check style and checked
};

class ResultList {
public:
    struct Hooks {
        std::function<QelSystem*()> system;
        std::function<QelPtr<QelMode>()> currentMode;
        // The page's ShowCurrentResult: loads the current entry and then calls UpdateNavigation.
        std::function<void()> showCurrentResult;
        std::function<void(const NavigationState&)> showNavigation;
        // Timer 1 of the page, in milliseconds.
        std::function<void(int)> setTimer;
        std::function<plat::SYSTEMTIME()> today;
        // The position line: the day's count, the shown date, the place in the whole list and its size.
        std::function<std::u16string()> ofLineFormat;
    };
    explicit ResultList(Hooks hooks);

    // True when it searched (a reset, or the stored filter changed).
    bool ApplySearchFilter(bool reset);
    // The entry of record id show becomes current when it is listed; else the current one stays.
    // Without retry an unchanged list is simply kept (no timer).
    void ReloadResultList(int show = -1, bool retry = true);
    // After stored results were deleted: the next ApplySearchFilter searches again even with an
    // unchanged filter, so that no deleted result stays listed.
    void MarkResultsDeleted() { stale_ = true; }
    const NavigationState& UpdateNavigation();

    void OnNext();
    void OnPrevious();
    void OnNextDay();
    void OnPreviousDay();
    // False, nothing moved, when the text is no whole number of 1 … the day's count.
    bool OnGoTo(const std::u16string& text);

    // The number of listed results.
    int Count() const { return count_; }
    // The current entry, null when there is none.
    const ResultListEntry* Current() const;
    int NumberInDay() const { return numberInDay_; }
    int DayCount() const { return dayCount_; }
    const std::map<std::u16string, int>& DayIndex() const { return dayIndex_; }
    // Entries read from the search at a time, around the one to show.
    void SetWindowRows(int rows) { windowRows_ = std::max(1, rows); }
    const ResultSearchFilter& Filter() const { return filter_; }
    bool HasNoFilter() const { return noFilter_; }

    // "%y/%m/%d" of a result time: the day index's key.
    static std::u16string DayText(const plat::SYSTEMTIME& t);
    // A time through a CTime-style format ("%m/%d/%y").
    static std::u16string FormatTime(const plat::SYSTEMTIME& t, const std::u16string& format);

private:
    struct Day {
        int first = 0;  // the position of its first entry
        int count = 0;
    };
    // Searches; false when the search could not be read (the list is then empty).
    bool Search(QelSystem* system, ResultSearchSummary& into);
    void RebuildDayIndex(const ResultSearchSummary& found);
    // The position becomes current, its entry read into the window when it is not there.
    void SetCurrent(int position);
    void MoveTo(int position);
    // The day of a listed position.
    int DayOf(int position) const;

    Hooks hooks_;
    ResultSearchFilter filter_;
    bool noFilter_ = true;
    bool stale_ = false;
    int count_ = 0;
    long long idSum_ = 0;
    std::vector<Day> days_;
    std::vector<ResultListEntry> window_;
    int windowFirst_ = 0;
    int windowRows_ = 256;
    int current_ = -1;
    int numberInDay_ = 0;
    int dayCount_ = 0;
    int previousDayCount_ = 0;
    std::map<std::u16string, int> dayIndex_;
    int retries_ = 4;
    NavigationState navigation_;
};
