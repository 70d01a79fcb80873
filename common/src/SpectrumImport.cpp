// The spectrum importer: spectrum files and the text layouts of other instruments' exports.
#include "common/SpectrumImport.h"

#include "common/FileOps.h"
#include "common/SpectraFile.h"
#include "platform/Files.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Characters of a line past this limit are ignored.
constexpr std::size_t kLineLimit = 99;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One number as "%f" reads it, in every locale: blanks, a sign, then a decimal or inf/nan.
bool ScanFloat(std::string_view text, std::size_t& pos, float& out) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    // The caller's pos has moved over the blanks even when no number follows; it passes the number
    // only on success.
    std::size_t at = pos;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // The sign is taken by hand because from_chars does not accept a plus. A second sign is
    // refused here, or "+-5" would read as a number.
    if (at >= text.size() || text[at] == '+' || text[at] == '-') return false;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return false;
    pos = static_cast<std::size_t>(end - text.data());
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small (a negative exponent) gives 0, as "%f" does.
        std::string_view digits = text.substr(at, pos - at);
        // from_chars leaves value unset when out of range, so the exponent's sign decides:
        // "1e-400" gives 0 and "1e400" gives infinity.
        std::size_t e = digits.find_first_of("eE");
        value = (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') ? 0.0 : HUGE_VAL;
    }
    out = static_cast<float>(negative ? -value : value);
    return true;
}

bool FirstNumber(std::string_view line, float& out) {
    std::size_t pos = 0;
    return ScanFloat(line, pos, out);
}

// The number after the first comma, or the first number of a line without one.
bool NumberAfterComma(std::string_view line, float& out) {
    std::size_t comma = line.find(',');
    std::size_t pos = comma == std::string_view::npos ? 0 : comma + 1;
    return ScanFloat(line, pos, out);
}

// Converting NaN or an out-of-range double to int is undefined in C++, so these cases are settled
// before the cast. The fraction is cut toward zero: 3.9 gives 3 and -3.9 gives -3.
int Truncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// The caller's two arrays, each with room for capacity values. Store drops an index outside them,
// so the layouts below can compute indexes from line numbers without checks of their own.
struct Target {
    int capacity;
    int* counts;
    int* second;
    void Store(int* array, long long index, double value) const {
        if (index >= 0 && index < capacity) array[index] = Truncate(value);
    }
};

bool IsTextLayout(int code) {
    switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 10: case 11: return true;
    default: return false;
    }
}

bool ImportSpectrum(const std::u16string& path, int index, const Target& t, double& offset, double& slope,
                    double& time1, double& time2) {
    // A missing file leaves the caller's arrays as they were; from here on they are cleared, even
    // if loading then fails.
    if (!FileExists(path)) return false;
    std::fill(t.counts, t.counts + t.capacity, 0);
    std::fill(t.second, t.second + t.capacity, 0);
    CSpectraFile file(path);
    file.OpenRead();
    // Load gives up at once if opening failed, so the one error check below covers both calls.
    file.Load();
    if (file.HasError() || file.GetSpectrumCount() < 1) {
        file.Close();
        return false;
    }
    // When the file has too few spectra for the wanted index, the first one is used.
    if (file.GetSpectrumCount() < index + 1) index = 0;
    const CSpectraFile::Spectrum& s = file.GetSpectrum(index);
    // A positive shift moves the spectrum up and a negative one cuts its start: with 3, channel 0
    // lands at index 3; with -3, channel 3 lands at index 0.
    long long target = s.channelShift > 0 ? s.channelShift : 0;
    std::size_t channel = s.channelShift < 0 ? static_cast<std::size_t>(-s.channelShift) : 0;
    for (; channel < s.channels.size() && target < t.capacity; ++channel, ++target)
        t.counts[target] = Truncate(s.channels[channel]);
    offset = s.energyOffset;
    slope = s.energySlope;
    time1 = time2 = s.time;
    file.Close();
    return true;
}

bool ImportText(const std::u16string& path, int code, const Target& t, double& offset, double& slope,
                double& time1, double& time2) {
    std::fill(t.counts, t.counts + t.capacity, 0);
    std::fill(t.second, t.second + t.capacity, 0);
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !plat::ReadFileAll(plat::NativePath(common::PlatformPathText(path)), bytes)) return false;
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const long long cap = t.capacity;
    long long lineNumber = 0;
    std::size_t start = 0;
    // Lines end at a carriage return, and text after the last one is not read. With CR LF endings
    // the line feed starts the next line, where ScanFloat skips it as a blank.
    for (std::size_t cr = all.find('\r'); cr != std::string_view::npos; start = cr + 1, cr = all.find('\r', start)) {
        std::string_view line = all.substr(start, std::min(cr - start, kLineLimit));
        const long long L = ++lineNumber;
        // A first line starting with "A0=" overrides the requested code, even an unknown one,
        // which makes the final return true. Code 8 stays because it shares this layout but scales
        // its values.
        if (L == 1 && line.substr(0, 3) == "A0=" && code != 8) code = 5;
        float value = 0;
        switch (code) {
        case 0:
            if (!FirstNumber(line, value)) break;
            if (L >= 20 && L <= cap + 19) t.Store(t.counts, L - 20, value);
            else if (L >= cap + 23 && L <= 2 * cap + 22) t.Store(t.second, L - cap - 23, value);
            break;
        case 1:
            if (L <= 4090 && FirstNumber(line, value)) t.Store(t.counts, L - 1, value);
            break;
        case 2:
            if (!FirstNumber(line, value)) break;
            if (L == 2) time1 = value;
            else if (L >= 3 && L <= 2050) t.Store(t.counts, L - 3, value);
            break;
        case 3:
            if (L > 1018 || !FirstNumber(line, value)) break;
            if (L == 1) time1 = 180;
            t.Store(t.counts, L - 1, value);
            break;
        case 4:
            if (L > 1018 || !FirstNumber(line, value)) break;
            if (L == 1) time1 = time2 = value;
            else t.Store(t.counts, L - 2, value);
            break;
        case 5:
        case 8:
        case 11:
            if (L <= 3) {
                if (!NumberAfterComma(line, value)) break;
                if (L == 1) offset = value;
                else if (L == 2) slope = value;
                else time1 = time2 = value;
            } else if (code == 11) {
                if (!FirstNumber(line, value)) break;
                t.Store(t.counts, L - 4, value);
                t.counts[t.capacity - 1] = Truncate(static_cast<double>(L - 3));
            } else if (L >= 5 && FirstNumber(line, value)) {
                t.Store(t.counts, L - 5, code == 8 ? value * time1 : value);
            }
            break;
        case 7: {
            std::size_t pos = 0;
            float x = 0, y = 0;
            if (!ScanFloat(line, pos, x)) break;
            // The second number is optional; pos moves past the comma before the scan continues.
            bool hasY = pos < line.size() && line[pos] == ',' && ScanFloat(line, ++pos, y);
            if (L == 1) time1 = time2 = x;
            if (L == 2) offset = x;
            if (L == 1002) slope = (x - offset) / 1000.0;
            if (L >= 2 && hasY) t.Store(t.counts, L - 2, y);
            break;
        }
        case 10:
            if (L == 8 || L == 9) {
                if (NumberAfterComma(line, value)) (L == 8 ? time1 : time2) = value;
            } else if (L >= 12 && FirstNumber(line, value)) {
                t.Store(t.counts, L - 12, value);
            }
            break;
        default:
            break;
        }
    }
    // Success means a known layout, not that numbers were found: an empty file with code 0 gives
    // true and cleared arrays.
    return IsTextLayout(code);
}

} // namespace

bool ImportSpectrumFile(const std::u16string& path, short formatCode, int capacity, int* counts, int* secondCounts,
                        double& energyOffset, double& energySlope, double& firstTime, double& secondTime) {
    if (capacity <= 0 || !counts || !secondCounts) return false;
    const Target target{capacity, counts, secondCounts};
    // Codes 6 and 9 both name spectrum files: 6 takes the first spectrum and 9 the second.
    if (formatCode == 6 || formatCode == 9)
        return ImportSpectrum(path, formatCode == 9 ? 1 : 0, target, energyOffset, energySlope, firstTime, secondTime);
    return ImportText(path, formatCode, target, energyOffset, energySlope, firstTime, secondTime);
}
