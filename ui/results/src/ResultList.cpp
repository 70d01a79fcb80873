// Search, day index, reload and navigation of the data page's result list.
#include "results/ResultList.h"
#include "results/SearchFilterSettings.h"
#include "platform/Text.h"
#include <cctype>
#include <ctime>

namespace {

constexpr int kRetries = 4;
constexpr int kReloadTimerMs = 200;

bool SameIds(const std::vector<ResultListEntry>& a, const std::vector<ResultListEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id) return false;
    return true;
}

} // namespace

ResultList::ResultList(Hooks hooks) : hooks_(std::move(hooks)) {
    plat::SYSTEMTIME today{};
    if (hooks_.today) today = hooks_.today();
    filter_ = MakeDefaultFilter(today);
}

std::u16string ResultList::FormatTime(const plat::SYSTEMTIME& t, const std::u16string& format) {
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_wday = t.wDayOfWeek;
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, plat::ToUtf8(format).c_str(), &tm);
    return plat::FromUtf8(std::string_view(buf, n));
}

std::u16string ResultList::DayText(const plat::SYSTEMTIME& t) {
    return FormatTime(t, u"%y/%m/%d");
}

const ResultListEntry* ResultList::Current() const {
    return current_ >= 0 && current_ < static_cast<int>(list_.size()) ? &list_[current_] : nullptr;
}

void ResultList::Search(QelSystem* system, std::vector<ResultListEntry>& into) {
    into.clear();
    system->SearchResults(filter_);
    system->GetSearchResults(into);
    stale_ = false;
}

void ResultList::RebuildDayIndex(std::vector<ResultListEntry> entries) {
    list_ = std::move(entries);
    dayIndex_.clear();
    for (const ResultListEntry& e : list_)
        ++dayIndex_[DayText(e.time)];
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
        if (IsSameSearchFilter(stored, filter_) && !stale_) return false;
        filter_ = std::move(stored);
        noFilter_ = noFilter;
    }
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    if (!system) return false;
    std::vector<ResultListEntry> found;
    Search(system, found);
    RebuildDayIndex(std::move(found));
    numberInDay_ = 0;
    current_ = static_cast<int>(list_.size()) - 1;
    if (!list_.empty() && hooks_.showCurrentResult) hooks_.showCurrentResult();
    UpdateNavigation();
    return true;
}

void ResultList::ReloadResultList(int show, bool retry) {
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    if (!system) return;
    int kept = Current() ? Current()->id : -1;
    if (show >= 0) kept = show;
    std::vector<ResultListEntry> found;
    Search(system, found);
    // The same ids: the new result may not be stored yet, so look again a few times.
    if (SameIds(found, list_)) {
        if (!retry) return;
        const int before = retries_--;
        if (before > 0 && retries_ != 0) {
            if (hooks_.setTimer) hooks_.setTimer(kReloadTimerMs);
        } else if (before <= 0) {
            retries_ = kRetries;
        }
        return;
    }
    retries_ = kRetries;
    RebuildDayIndex(std::move(found));
    current_ = static_cast<int>(list_.size()) - 1;
    for (int i = 0; kept != -1 && i < static_cast<int>(list_.size()); ++i)
        if (list_[i].id == kept) current_ = i;
    if (!list_.empty() && hooks_.showCurrentResult) hooks_.showCurrentResult();
    UpdateNavigation();
}

bool ResultList::SameDay(int a, int b) const {
    const plat::SYSTEMTIME& x = list_[a].time;
    const plat::SYSTEMTIME& y = list_[b].time;
    return x.wYear == y.wYear && x.wMonth == y.wMonth && x.wDay == y.wDay;
}

const NavigationState& ResultList::UpdateNavigation() {
    NavigationState nav;
    std::u16string shownDate;
    if (const ResultListEntry* entry = Current()) {
        nav.previous = current_ > 0;
        nav.next = current_ + 1 < static_cast<int>(list_.size());
        const std::u16string day = DayText(entry->time);
        std::u16string format;
        QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
        if (!system || !system->GetSettingText(u"General", u"User1", u"DateFormatString", format)) format = u"%m/%d/%y";
        shownDate = FormatTime(entry->time, format);
        auto it = dayIndex_.find(day);
        dayCount_ = it != dayIndex_.end() ? it->second : 0;
        nav.previousDay = it != dayIndex_.end() && it != dayIndex_.begin();
        if (nav.previousDay) previousDayCount_ = std::prev(it)->second;
        nav.nextDay = it != dayIndex_.end() && std::next(it) != dayIndex_.end();
        // The entry's place within its day, counted from the list: it stays right after a reload.
        int place = 1;
        for (int i = current_ - 1; i >= 0 && SameDay(i, current_); --i)
            ++place;
        numberInDay_ = place;
    } else {
        numberInDay_ = 0;
        dayCount_ = 0;
    }
    nav.goToText = plat::Format(u"%d", numberInDay_);
    const int position = Current() ? current_ + 1 : 0;
    nav.ofLine = plat::Format(hooks_.ofLineFormat ? hooks_.ofLineFormat().c_str() : u"из %d за %s (%d из %d)", dayCount_,
                              shownDate.c_str(), position, static_cast<int>(list_.size()));
    nav.filterActive = !noFilter_;
    navigation_ = nav;
    if (hooks_.showNavigation) hooks_.showNavigation(navigation_);
    return navigation_;
}

void ResultList::MoveTo(int index) {
    current_ = index;
    if (hooks_.showCurrentResult) hooks_.showCurrentResult();
}

void ResultList::OnNext() {
    if (current_ + 1 >= static_cast<int>(list_.size())) return;
    numberInDay_ = numberInDay_ == dayCount_ ? 1 : numberInDay_ + 1;
    MoveTo(current_ + 1);
}

void ResultList::OnPrevious() {
    if (current_ <= 0) return;
    numberInDay_ = numberInDay_ == 1 ? previousDayCount_ : numberInDay_ - 1;
    MoveTo(current_ - 1);
}

void ResultList::OnNextDay() {
    if (!Current()) return;
    for (int i = current_ + 1; i < static_cast<int>(list_.size()); ++i)
        if (!SameDay(i, current_)) {
            numberInDay_ = 1;
            MoveTo(i);
            return;
        }
}

void ResultList::OnPreviousDay() {
    if (!Current()) return;
    int first = current_;
    while (first > 0 && SameDay(first - 1, current_))
        --first;
    if (first == 0) return;
    int earliest = first - 1;
    while (earliest > 0 && SameDay(earliest - 1, first - 1))
        --earliest;
    numberInDay_ = 1;
    MoveTo(earliest);
}

bool ResultList::OnGoTo(const std::u16string& text) {
    const std::u16string trimmed = plat::Trim(text);
    if (!Current() || trimmed.empty()) return true;
    // The whole text is the number: "7x" or "-3" is refused rather than read as 7 or 1.
    long long wanted = 0;
    if (!plat::ParseInt(trimmed, wanted) || wanted < 1 || wanted > dayCount_) return false;
    if (wanted == numberInDay_) return true;
    const int target = current_ + (static_cast<int>(wanted) - numberInDay_);
    if (target < 0 || target >= static_cast<int>(list_.size())) return false;
    numberInDay_ = static_cast<int>(wanted);
    MoveTo(target);
    return true;
}
