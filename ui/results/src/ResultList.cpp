// Search, day index, reload and navigation of the data page's result list.
#include "results/ResultList.h"
#include "results/SearchFilterSettings.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <cctype>
#include <ctime>

namespace {

// Holds the found results as a count, a per-day index and one window of loaded rows, and moves a
// current position through them. ApplySearchFilter and ReloadResultList search, rebuild the index,
// set the position and call the page's hooks, while the step methods go through MoveTo.
// UpdateNavigation derives the number within the day from that position, and the steps rely on the
// counts it leaves, so the page's showCurrentResult hook ends by calling it.
constexpr int kRetries = 4;
constexpr int kReloadTimerMs = 200;


} // namespace

ResultList::ResultList(Hooks hooks) : hooks_(std::move(hooks)) {
    plat::SYSTEMTIME today{};
    if (hooks_.today) today = hooks_.today();
    filter_ = MakeDefaultFilter(today);
}

std::u16string ResultList::FormatTime(const plat::SYSTEMTIME& t, const std::u16string& format) {
    std::tm tm = plat::TmFromSystemTime(t);
    tm.tm_wday = t.wDayOfWeek;
    tm.tm_isdst = 0;  // as the list has always formatted it (%Z names the standard zone)
    char buf[256];
    // strftime gives 0 when the text does not fit the buffer, and the result is then an empty
    // string.
    const std::size_t n = std::strftime(buf, sizeof buf, plat::ToUtf8(format).c_str(), &tm);
    return plat::FromUtf8(std::string_view(buf, n));
}

std::u16string ResultList::DayText(const plat::SYSTEMTIME& t) {
    return FormatTime(t, u"%y/%m/%d");
}

const ResultListEntry* ResultList::Current() const {
    // With windowFirst_ 40 and current_ 45 this is row 5. Null means there is no position or its
    // row is not loaded.
    const int at = current_ - windowFirst_;
    return current_ >= 0 && at >= 0 && at < static_cast<int>(window_.size()) ? &window_[at] : nullptr;
}

bool ResultList::Search(QelSystem* system, ResultSearchSummary& into) {
    into = {};
    stale_ = false;
    if (system->SearchResults(filter_) < 0 || system->GetSearchSummary(into) < 0) {
        // A failed search leaves an empty summary, from which RebuildDayIndex makes an empty list.
        into = {};
        return false;
    }
    return true;
}

void ResultList::RebuildDayIndex(const ResultSearchSummary& found) {
    count_ = found.count;
    idSum_ = found.idSum;
    days_.clear();
    dayIndex_.clear();
    // Rows of the former search would answer for the wrong positions, so Current() stays null
    // until SetCurrent loads a new window.
    window_.clear();
    windowFirst_ = 0;
    int first = 0;
    for (const ResultDay& d : found.days) {
        days_.push_back({first, d.count});
        dayIndex_[DayText(d.day)] += d.count;
        first += d.count;
    }
}

void ResultList::SetCurrent(int position) {
    current_ = position;
    if (position < 0 || position >= count_ || Current()) return;
    // A window around the position, so that steps either way stay inside it for a while.
    const int first = std::max(0, std::min(position - windowRows_ / 2, count_ - windowRows_));
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    window_.clear();
    // With 20 rows and 100 results, position 50 loads from 40 and position 99 from 80; with 5
    // results the start is held at 0.
    windowFirst_ = first;
    if (system) system->GetSearchWindow(first, windowRows_, window_);
}

int ResultList::DayOf(int position) const {
    // The day before the first one that starts after the position holds it: with days starting at
    // 0, 3 and 7, position 3 gives day 1. An empty index gives -1.
    auto after = std::upper_bound(days_.begin(), days_.end(), position,
                                  [](int p, const Day& d) { return p < d.first; });
    return after == days_.begin() ? -1 : static_cast<int>(after - days_.begin()) - 1;
}

bool ResultList::ApplySearchFilter(bool reset) {
    plat::SYSTEMTIME today{};
    if (hooks_.today) today = hooks_.today();
    if (reset) {
        filter_ = MakeDefaultFilter(today);
        noFilter_ = true;
    } else {
        bool noFilter = true;
        QelPtr<QelMode> mode = hooks_.currentMode ? hooks_.currentMode() : QelPtr<QelMode>();
        ResultSearchFilter stored = ReadSearchFilter(mode.Get(), today, noFilter);
        // False tells the page that nothing was searched, and its showEvent then reloads instead.
        // A set stale_ forces the search even for an equal filter.
        if (IsSameSearchFilter(stored, filter_) && !stale_) return false;
        filter_ = std::move(stored);
        noFilter_ = noFilter;
    }
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    if (!system) return false;
    ResultSearchSummary found;
    Search(system, found);
    RebuildDayIndex(found);
    numberInDay_ = 0;
    // An empty list gives -1 here; showCurrentResult is then skipped and UpdateNavigation alone
    // informs the page.
    SetCurrent(count_ - 1);
    if (count_ > 0 && hooks_.showCurrentResult) hooks_.showCurrentResult();
    UpdateNavigation();
    return true;
}

void ResultList::ReloadResultList(int show, bool retry) {
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    if (!system) return;
    // Read before the rebuild, which empties the window that holds the id.
    int kept = Current() ? Current()->id : -1;
    if (show >= 0) kept = show;
    ResultSearchSummary found;
    // The id sum tells apart lists of equal length, as when one result was deleted and another
    // stored.
    const bool read = Search(system, found);
    // The same results: the new one may not be stored yet, so look again a few times.
    if (read && found.count == count_ && found.idSum == idSum_) {
        if (!retry) return;
        // Starting from 4, the first three unchanged reads start the timer, the fourth reaches 0
        // and starts none, and a further one only restores the count.
        const int before = retries_--;
        if (before > 0 && retries_ != 0) {
            if (hooks_.setTimer) hooks_.setTimer(kReloadTimerMs);
        } else if (before <= 0) {
            retries_ = kRetries;
        }
        return;
    }
    retries_ = kRetries;
    RebuildDayIndex(found);
    // The position of the kept id may have moved, so it is looked up again; an id no longer found
    // gives way to the last entry.
    const int listed = kept != -1 ? system->FindSearchPosition(kept) : -1;
    SetCurrent(listed >= 0 && listed < count_ ? listed : count_ - 1);
    if (count_ > 0 && hooks_.showCurrentResult) hooks_.showCurrentResult();
    UpdateNavigation();
}

const NavigationState& ResultList::UpdateNavigation() {
    NavigationState nav;
    std::u16string shownDate;
    if (const ResultListEntry* entry = Current()) {
        nav.previous = current_ > 0;
        nav.next = current_ + 1 < count_;
        std::u16string format;
        QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
        if (!system || !system->GetSettingText(u"General", u"User1", u"DateFormatString", format)) format = u"%m/%d/%y";
        shownDate = FormatTime(entry->time, format);
        // If the day starts at position 7 and holds 5 results, position 9 is its number 3.
        const int day = DayOf(current_);
        dayCount_ = day >= 0 ? days_[day].count : 0;
        nav.previousDay = day > 0;
        if (nav.previousDay) previousDayCount_ = days_[day - 1].count;
        nav.nextDay = day >= 0 && day + 1 < static_cast<int>(days_.size());
        // The entry's place within its day, counted from the list: it stays right after a reload.
        numberInDay_ = day >= 0 ? current_ - days_[day].first + 1 : 0;
    } else {
        numberInDay_ = 0;
        dayCount_ = 0;
    }
    nav.goToText = plat::Format(u"%d", numberInDay_);
    const int position = Current() ? current_ + 1 : 0;
    nav.ofLine = plat::Format(hooks_.ofLineFormat ? hooks_.ofLineFormat().c_str() : u"из %d за %s (%d из %d)", dayCount_,
                              shownDate.c_str(), position, count_);
    nav.filterActive = !noFilter_;
    navigation_ = nav;
    if (hooks_.showNavigation) hooks_.showNavigation(navigation_);
    return navigation_;
}

void ResultList::MoveTo(int position) {
    SetCurrent(position);
    if (hooks_.showCurrentResult) hooks_.showCurrentResult();
}

void ResultList::OnNext() {
    if (current_ < 0 || current_ + 1 >= count_) return;
    numberInDay_ = numberInDay_ == dayCount_ ? 1 : numberInDay_ + 1;
    MoveTo(current_ + 1);
}

void ResultList::OnPrevious() {
    if (current_ <= 0) return;
    // UpdateNavigation left the count of the day before, so going back from number 1 lands on that
    // day's last number.
    numberInDay_ = numberInDay_ == 1 ? previousDayCount_ : numberInDay_ - 1;
    MoveTo(current_ - 1);
}

void ResultList::OnNextDay() {
    if (!Current()) return;
    const int day = DayOf(current_);
    if (day < 0 || day + 1 >= static_cast<int>(days_.size())) return;
    numberInDay_ = 1;
    MoveTo(days_[day + 1].first);
}

void ResultList::OnPreviousDay() {
    if (!Current()) return;
    const int day = DayOf(current_);
    if (day <= 0) return;
    numberInDay_ = 1;
    MoveTo(days_[day - 1].first);
}

bool ResultList::OnGoTo(const std::u16string& text) {
    const std::u16string trimmed = plat::Trim(text);
    // True also means that there was nothing to do, so the caller complains only about a number
    // outside the day.
    if (!Current() || trimmed.empty()) return true;
    // The whole text is the number: "7x" or "-3" is refused rather than read as 7 or 1.
    long long wanted = 0;
    if (!plat::ParseInt(trimmed, wanted) || wanted < 1 || wanted > dayCount_) return false;
    if (wanted == numberInDay_) return true;
    // From number 2 at position 10, a wanted 5 gives position 13.
    const int target = current_ + (static_cast<int>(wanted) - numberInDay_);
    if (target < 0 || target >= count_) return false;
    numberInDay_ = static_cast<int>(wanted);
    MoveTo(target);
    return true;
}
