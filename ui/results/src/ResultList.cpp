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

// A whole number read as a text stream reads one: blanks skipped, a sign, the digits up to the
// first other character. False when no digit comes.
bool ReadLeadingNumber(const std::u16string& text, int& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
        if (value < 1'000'000'000LL) value = value * 10 + (text[i] - u'0');
    if (digits == 0) return false;
    out = static_cast<int>(negative ? -value : value);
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

void ResultList::ApplySearchFilter(bool reset) {
    plat::SYSTEMTIME today{};
    if (hooks_.today) today = hooks_.today();
    if (reset) {
        filter_ = MakeDefaultFilter(today);
        noFilter_ = true;
    } else {
        bool noFilter = true;
        QelPtr<QelMode> mode = hooks_.currentMode ? hooks_.currentMode() : QelPtr<QelMode>();
        ResultSearchFilter stored = ReadSearchFilter(mode.Get(), today, noFilter);
        if (IsSameSearchFilter(stored, filter_) && !stale_) return;
        filter_ = std::move(stored);
        noFilter_ = noFilter;
    }
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    if (!system) return;
    std::vector<ResultListEntry> found;
    Search(system, found);
    RebuildDayIndex(std::move(found));
    numberInDay_ = 0;
    current_ = static_cast<int>(list_.size()) - 1;
    if (!list_.empty() && hooks_.showCurrentResult) hooks_.showCurrentResult();
    UpdateNavigation();
}

void ResultList::ReloadResultList() {
    QelSystem* system = hooks_.system ? hooks_.system() : nullptr;
    if (!system) return;
    const int kept = Current() ? Current()->id : -1;
    std::vector<ResultListEntry> found;
    Search(system, found);
    // The same ids: the new result may not be stored yet, so look again a few times.
    if (SameIds(found, list_)) {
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
    nav.ofLine = plat::Format(u"of %d on %s", dayCount_, shownDate.c_str());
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

void ResultList::OnGoTo(const std::u16string& text) {
    int wanted = 0;
    if (!Current() || !ReadLeadingNumber(text, wanted) || wanted == numberInDay_) return;
    wanted = std::max(1, std::min(wanted, dayCount_));
    const int target = current_ + (wanted - numberInDay_);
    if (target < 0 || target >= static_cast<int>(list_.size())) return;
    numberInDay_ = wanted;
    MoveTo(target);
}
