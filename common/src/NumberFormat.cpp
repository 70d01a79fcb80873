// Decimal formats, indexed keys, dose and the nearest-point search.
#include "common/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Chooses printf formats with just enough decimals, expands an integer format string, scales
// seconds by a fixed factor and searches a sorted array for its closest element. The functions
// keep no state and take no lock. Both format choosers work alike: they multiply the magnitude by
// ten until the fraction is within a tolerance, and the number of steps picks the format.
// FormatIndexed parses each conversion itself and hands snprintf a rebuilt one, so the caller's
// format never reaches printf directly.
std::u16string ChooseDecimalFormat(double value) {
    static const char16_t* const kFormats[] = {u"%.0lf", u"%.1lf", u"%.2lf", u"%.3lf",
                                               u"%.4lf", u"%.5lf", u"%.6lf"};
    // The tolerance grows tenfold with each step, as v does, so it stays 1e-6 of the original
    // scale. For 2.5 the fraction .5 fails, then 25.000001 passes at d = 1 and gives "%.1lf".
    static const double kTolerance[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1};
    if (std::fabs(value) > 1000000.0) return kFormats[0];
    // The small addend lifts values stored just under a whole step: 2.9999999999 becomes slightly
    // more than 3 and needs no decimals, where floor would otherwise leave a fraction near 1.
    double v = std::fabs(value) + 0.0000001;
    int d = 0;
    while (d < 6) {
        if (v - std::floor(v) <= kTolerance[d]) break;
        ++d;
        v *= 10.0;
        // Large values get fewer decimals: 123456.789 passes a million after one step and is shown
        // with one.
        if (d < 6 && v > 1000000.0) break;
    }
    return kFormats[d];
}

std::u16string ChooseShortDecimalFormat(float value) {
    static const char16_t* const kFormats[] = {u"%2.0f", u"%2.1f", u"%2.2f", u"%2.3f", u"%2.4f"};
    static const double kTolerance[] = {1e-4, 1e-3, 1e-2, 1e-1};
    double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude > 10000.0) return kFormats[0];
    double v = magnitude + 0.00001;
    int d = 0;
    while (d < 4) {
        if (v - std::floor(v) <= kTolerance[d]) break;
        ++d;
        v *= 10.0;
        if (d < 4 && v > 10000.0) break;
    }
    return kFormats[d];
}

std::u16string FormatIndexed(std::u16string_view format, int a, int b) {
    const int values[2] = {a, b};
    // A negative b means that only a was given. A conversion without a value is dropped: "%d-%d"
    // with 3 and -1 gives "3-".
    const int given = b < 0 ? 1 : 2;
    int used = 0;
    std::u16string out;
    std::size_t i = 0;
    while (i < format.size()) {
        char16_t c = format[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out.push_back(u'%');
            i += 2;
            continue;
        }
        // One conversion: flags, width, precision, length, type.
        std::size_t j = i + 1;
        std::string conversion = "%";
        while (j < format.size() && std::u16string_view(u"-+ #0").find(format[j]) != std::u16string_view::npos)
            conversion.push_back(static_cast<char>(format[j++]));
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') conversion.push_back(static_cast<char>(format[j++]));
        if (j < format.size() && format[j] == u'.') {
            conversion.push_back('.');
            ++j;
            while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') conversion.push_back(static_cast<char>(format[j++]));
        }
        while (j < format.size() && std::u16string_view(u"hlLqjzt").find(format[j]) != std::u16string_view::npos) ++j;
        // Length modifiers are skipped, not copied, because the rebuilt conversion brings the "ll"
        // that matches the argument passed below.
        if (j + 2 < format.size() && format.substr(j, 3) == u"I64") j += 3;
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        char16_t type = format[j];
        bool integer = std::u16string_view(u"diuxXoc").find(type) != std::u16string_view::npos;
        // Other types, such as "%s", and overlong conversions are copied unchanged and use up no
        // value.
        if (!integer || conversion.size() > 16) {
            out.append(format.substr(i, j + 1 - i));
        } else if (used < given) {
            char buffer[64];
            int n;
            if (type == u'c') {
                conversion.push_back('c');
                n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), values[used]);
            } else if (type == u'd' || type == u'i') {
                conversion += "lld";
                n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), static_cast<long long>(values[used]));
            } else {
                conversion += "ll";
                conversion.push_back(static_cast<char>(type));
                // Going through unsigned int first keeps -1 at eight hex digits instead of
                // sixteen.
                n = std::snprintf(buffer, sizeof buffer, conversion.c_str(),
                                  static_cast<unsigned long long>(static_cast<unsigned int>(values[used])));
            }
            ++used;
            if (n > 0) {
                // snprintf returns the full length even when it had to cut the text, so the copy
                // is limited to the 63 characters present.
                std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1);
                for (std::size_t k = 0; k < len; ++k) out.push_back(static_cast<unsigned char>(buffer[k]));
            }
        }
        i = j + 1;
    }
    return out;
}

void FormatIndexed(std::u16string& out, std::u16string_view format, int a, int b) { out = FormatIndexed(format, a, b); }

float ExposureTimeToDose(float seconds) {
    const float factor = static_cast<float>(15.0 / 3600.0);
    return seconds * factor;
}

int FindNearestIndex(const double* values, double x, int start, int end) {
    if (end < start) std::swap(start, end);
    if (!values || start == end) return start;
    const bool rising = values[end] >= values[start];
    // First index whose value is not before x in the array's direction.
    int lo = start, hi = end + 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        bool before = rising ? values[mid] < x : values[mid] > x;
        if (before) lo = mid + 1;
        else hi = mid;
    }
    // With x beyond the last element, lo is end + 1 and must not be used as an index.
    if (lo > end) return end;
    if (lo == start) return start;
    // A tie goes to the lower index: in {10, 20, 30}, 15 gives index 0.
    return std::fabs(values[lo - 1] - x) <= std::fabs(values[lo] - x) ? lo - 1 : lo;
}
