// Reading and comparing search filters.
#include "results/SearchFilterSettings.h"
#include "common/Elements.h"
#include "platform/Text.h"
#include <QDateTime>

namespace {

constexpr const char16_t* kProfile = u"user";
constexpr const char16_t* kSection = u"SearchFilter";
constexpr const char16_t* kTestInfoSection = u"SearchFilter\\TestInfo";
constexpr const char16_t* kElementSection = u"SearchFilter\\Element";

plat::SYSTEMTIME FromQt(const QDateTime& t) {
    plat::SYSTEMTIME s{};
    s.wYear = static_cast<plat::WORD>(t.date().year());
    s.wMonth = static_cast<plat::WORD>(t.date().month());
    s.wDay = static_cast<plat::WORD>(t.date().day());
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0. The remainder turns
    // 7 into 0 and leaves the others alone.
    s.wDayOfWeek = static_cast<plat::WORD>(t.date().dayOfWeek() % 7);
    s.wHour = static_cast<plat::WORD>(t.time().hour());
    s.wMinute = static_cast<plat::WORD>(t.time().minute());
    s.wSecond = static_cast<plat::WORD>(t.time().second());
    return s;
}

// All zero when the text is empty or not in the fixed form.
plat::SYSTEMTIME ParseBound(const std::u16string& text) {
    const QString q = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    // The whole form must be there: "2024-03-05 08:00:00" is read, "2024-03-05" alone is not. The
    // empty text that the filter page stores for an open bound therefore comes back as all zero.
    const QDateTime t = QDateTime::fromString(q, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? FromQt(t) : plat::SYSTEMTIME{};
}

bool SameTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
    // As file times compare: the day of the week plays no part.
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

} // namespace

ResultSearchFilter MakeDefaultFilter(const plat::SYSTEMTIME& today) {
    ResultSearchFilter f;
    const QDate day(today.wYear, today.wMonth, today.wDay);
    // The end lies at 23:00 on the day after today, and addDays carries over month and year: 31
    // December 2024 gives 1 January 2025. The start keeps its initial value.
    f.end = FromQt(QDateTime(day.addDays(1), QTime(23, 0, 0)));
    return f;
}

// Builds the filter from the current mode's settings. Without a mode, or with all four switches
// off, it returns the default filter and leaves noFilter true.
ResultSearchFilter ReadSearchFilter(QelMode* mode, const plat::SYSTEMTIME& today, bool& noFilter) {
    noFilter = true;
    if (!mode) return MakeDefaultFilter(today);
    auto on = [&](const char16_t* key) { return mode->GetSettingInt(kProfile, kSection, key, 0) != 0; };
    const bool byMode = on(u"ModeFilter"), byElement = on(u"ElementFilter"), byTestInfo = on(u"TestInfoFilter"),
               byDate = on(u"DateRangeFilter");
    if (!byMode && !byElement && !byTestInfo && !byDate) return MakeDefaultFilter(today);
    noFilter = false;
    ResultSearchFilter f;
    // A stored value counts only while its switch is on, so an old mode number left in the
    // settings has no effect; 0 stands for no choice of mode.
    f.mode = byMode ? mode->GetSettingInt(kProfile, kSection, u"Mode", 0) : 0;
    if (byDate) {
        f.start = ParseBound(mode->GetSettingText(kProfile, kSection, u"StartDate", u""));
        f.end = ParseBound(mode->GetSettingText(kProfile, kSection, u"EndDate", u""));
    }
    if (byTestInfo)
        for (int i = 0; i < 16; ++i) {
            const std::u16string text = mode->GetSettingText(kProfile, kTestInfoSection, plat::Format(u"Field%02d", i).c_str(), u"");
            // Settings count from 0 and the filter's names from 1: Field00 becomes info1 and
            // Field15 becomes info16. Empty texts make no condition.
            if (!text.empty()) f.testInfo.push_back({plat::Format(u"info%d", i + 1), text});
        }
    if (byElement) {
        const int n = mode->GetSettingInt(kProfile, kElementSection, u"Count", 0);
        for (int j = 0; j < n; ++j) {
            const std::u16string name = mode->GetSettingText(kProfile, kElementSection, plat::Format(u"Name%02d", j).c_str(), u"");
            ElementCondition c;
            // The stored name is turned into an element number and back, so the condition carries
            // the symbol as the element table spells it.
            c.symbol = ElementSymbol(ElementNumberFromSymbol(name, true, true), true, false);
            // A limit that is not stored becomes -1, which keeps it apart from a stored limit of
            // 0.
            c.minimum = mode->GetSettingFloat(kProfile, kElementSection, plat::Format(u"Min%02d", j).c_str(), -1.0);
            c.maximum = mode->GetSettingFloat(kProfile, kElementSection, plat::Format(u"Max%02d", j).c_str(), -1.0);
            f.elements.push_back(c);
        }
    }
    return f;
}

bool IsSameSearchFilter(const ResultSearchFilter& a, const ResultSearchFilter& b) {
    // The lists are compared in order, so the same elements in another order count as a different
    // filter.
    return a.testInfo == b.testInfo && a.elements == b.elements && a.mode == b.mode && SameTime(a.start, b.start) &&
           SameTime(a.end, b.end);
}
