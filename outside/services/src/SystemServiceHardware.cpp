// The factory's hardware settings of the system service.
#include "RecordSet.h"
#include "ServiceObject.h"
#include "SystemService.h"
#include "platform/Text.h"
#include <cmath>
#include <chrono>
#include <ctime>
#include <set>
#include <sqlite3.h>

namespace {

// Keeps the instrument's hardware settings as named texts in the Hardware section and turns them
// into numbers on reading, with a built-in default where none is stored. Numbered parameters share
// one path: Parameter and SetParameter work on a HardwareParameterSet, and the thin methods after
// them choose the set. Detector defaults, table updates and the debug value go through WithResults
// to an SQLite database. The standardization state is a single stored time, which SetStandardized
// writes and both IsStandardized and WithdrawStandardization read.
constexpr int kExposureSecondsValue = 7300;
// The count also sizes kInstrumentDefaults: surplus defaults would not compile, but missing ones
// would silently become 0. The same holds for the DPP count.
constexpr int kInstrumentParameters = 10;
constexpr int kDppParameters = 12;
constexpr int kAcousticSignals = 3;
constexpr const char16_t* kSection = u"Hardware";
constexpr const char16_t* kProfile = u"User1";

// What a new instrument starts with: peaks at bins 290 and 850, 250 eV, 1000 cps, mode 1's tube
// (40 kV, 10 uA, filter 1, 10 s), a 10 s check and a 8 h pause.
constexpr double kInstrumentDefaults[kInstrumentParameters] = {290, 850, 250, 1000, 40, 10, 1, 10, 10000, 8};
// Peaking time (us), threshold, gain, RC decay, pile-up parameter, flat top, width reset, cuts.
constexpr double kDppDefaults[kDppParameters] = {4, 20, 1, 50, 0, 2, 200, 0, 0, 0, 0, 0};
constexpr double kEnergySlopeDefault = 135;

// %g keeps six significant digits and drops trailing zeros, so a float 0.1, which widens to
// 0.10000000149, is stored as 0.1. It is too coarse for a time in seconds; SetStandardized formats
// that itself.
std::u16string NumberText(double value) { return plat::Format(u"%g", value); }

// Holds the total read when the counter was made; seconds added later show only in a new counter.
class ExposureCounter final : public ServiceObject<QelExposureCounter> {
public:
    explicit ExposureCounter(float seconds) : ServiceObject(kQelExposureCounterId), seconds_(seconds) {}
    float GetSeconds() override { return seconds_; }

private:
    float seconds_;
};

// The default settings of the detectors the shipped instruments have: (A, B, flag) to parameters
// ('I' instrument, 'D' DPP). The simulated SDD is 2/1 with the flag on.
constexpr const char* kDetectorDefaultsSchema =
    "CREATE TABLE IF NOT EXISTS DetectorDefaults(IdA INTEGER NOT NULL, IdB INTEGER NOT NULL, Flag INTEGER NOT NULL,"
    " Kind TEXT NOT NULL, Number INTEGER NOT NULL, Value REAL NOT NULL, PRIMARY KEY(IdA, IdB, Flag, Kind, Number));"
    "INSERT OR IGNORE INTO DetectorDefaults VALUES(2, 1, 1, 'I', 2, 180), (2, 1, 1, 'I', 3, 20000),"
    " (2, 1, 1, 'D', 0, 4), (2, 1, 1, 'D', 2, 1), (2, 1, 1, 'D', 3, 50),"
    " (1, 1, 0, 'I', 2, 250), (1, 1, 0, 'I', 3, 2000), (1, 1, 0, 'D', 0, 12), (1, 1, 0, 'D', 2, 1), (1, 1, 0, 'D', 3, 100);";

// Guards names that go into SQL text, where they cannot be bound. Only ASCII letters, digits and
// underscores pass, so a name with a space, dot or quote is refused, as are null and the empty
// name.
bool IsPlainName(const char16_t* name) {
    if (!name || !*name) return false;
    for (const char16_t* p = name; *p; ++p)
        if (!((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z') || (*p >= u'0' && *p <= u'9') || *p == u'_'))
            return false;
    return true;
}

} // namespace

// A numbered parameter: a named setting "<prefix><n>" over its default.
struct HardwareParameterSet {
    // The setting's name is the prefix followed by the number, so InstrumentParameter and 9 give
    // InstrumentParameter9. Changing a prefix would orphan the values already stored.
    const char16_t* prefix;
    const double* defaults;
    // Valid numbers run from 0 to count - 1; defaults must have at least this many entries.
    int count;
};
constexpr HardwareParameterSet kInstrumentSet{u"InstrumentParameter", kInstrumentDefaults, kInstrumentParameters};
constexpr HardwareParameterSet kDppSet{u"DppParameter", kDppDefaults, kDppParameters};

namespace {
std::u16string ParameterKey(const HardwareParameterSet& set, int n) { return plat::Format(u"%s%d", set.prefix, n); }
} // namespace

// Starts from the default and lets a stored text replace it. A number outside the set gives 0
// rather than an error; ParameterText is the variant that reports it.
double SystemService::Parameter(const HardwareParameterSet& set, int n) {
    if (n < 0 || n >= set.count) return 0.0;
    std::u16string text;
    double value = set.defaults[n];
    if (GetSettingText(kSection, kProfile, ParameterKey(set, n).c_str(), text)) plat::ParseDouble(text, value);
    return value;
}

// Checks the range itself because Parameter's 0 for a bad number looks like a real value. The text
// is left empty on failure.
plat::HRESULT SystemService::ParameterText(const HardwareParameterSet& set, int n, std::u16string& out) {
    out.clear();
    if (n < 0 || n >= set.count) return plat::E_INVALIDARG;
    out = NumberText(Parameter(set, n));
    return plat::S_OK;
}

// Refuses NaN and infinity before anything is stored, as they would come back into later
// calculations.
plat::HRESULT SystemService::SetParameter(const HardwareParameterSet& set, int n, float value) {
    if (n < 0 || n >= set.count || !std::isfinite(value)) return plat::E_INVALIDARG;
    return SetSetting(kSection, kProfile, ParameterKey(set, n).c_str(), NumberText(value).c_str(), true);
}

double SystemService::InstrumentParameter(int id) { return Parameter(kInstrumentSet, id); }
double SystemService::DppParameter(int index) { return Parameter(kDppSet, index); }
// Parameters 4 to 7 are not kept apart: they are mode 1's beam 1 (the check mode's tube).
plat::HRESULT SystemService::GetInstrumentParameterText(std::u16string& out, int id) {
    // The beam parameters get the first say; a number they do not answer falls through to the
    // numbered settings.
    if (CheckModeBeamParameterText(out, id)) return plat::S_OK;
    return ParameterText(kInstrumentSet, id, out);
}
plat::HRESULT SystemService::SetInstrumentParameter(int id, float value) {
    // Numbers 4 to 7 must go where the getter looks first. Stored as numbered settings, they would
    // be hidden by mode 1's beam.
    if (id >= 4 && id <= 7) return SetCheckModeBeamParameter(id, value);
    return SetParameter(kInstrumentSet, id, value);
}
plat::HRESULT SystemService::GetDppParameterText(std::u16string& out, int index) {
    return ParameterText(kDppSet, index, out);
}
plat::HRESULT SystemService::SetDppParameter(int index, float value) { return SetParameter(kDppSet, index, value); }

float SystemService::GetEnergySlope() {
    std::u16string text;
    double value = kEnergySlopeDefault;
    if (GetSettingText(kSection, kProfile, u"EnergySlope", text)) plat::ParseDouble(text, value);
    return static_cast<float>(value);
}

plat::HRESULT SystemService::SetEnergySlope(float slope) {
    if (!std::isfinite(slope)) return plat::E_INVALIDARG;
    return SetSetting(kSection, kProfile, u"EnergySlope", NumberText(slope).c_str(), true);
}

// -1 stands for no detector stored yet, here and for the second ID.
int SystemService::GetStoredDetectorIdA() { return GetSettingInt(kProfile, kSection, u"DetectorIdA", -1); }
int SystemService::GetStoredDetectorIdB() { return GetSettingInt(kProfile, kSection, u"DetectorIdB", -1); }

// Looks up the rows for the exact triple and writes each through the ordinary setters. For 2, 1
// and true the shipped rows set instrument parameters 2 and 3 to 180 and 20000, and DPP parameters
// 0, 2 and 3 to 4, 1 and 50. Parameters without a row keep their present value.
bool SystemService::ApplyDetectorDefaults(int idA, int idB, bool flag) {
    std::vector<std::pair<std::u16string, std::pair<int, double>>> values;
    const bool read = WithResults([&](SqliteDatabase& db) {
        // Creates and fills the table on first use. INSERT OR IGNORE skips rows whose key exists,
        // so values edited in the database survive later calls.
        if (!db.Exec(kDetectorDefaultsSchema)) return;
        auto st = db.Prepare("SELECT Kind, Number, Value FROM DetectorDefaults WHERE IdA = ?1 AND IdB = ?2 AND Flag = ?3");
        if (!st) return;
        st.Bind(1, static_cast<long long>(idA)).Bind(2, static_cast<long long>(idB)).Bind(3, flag ? 1LL : 0LL);
        while (st.Step() == SQLITE_ROW)
            values.push_back({st.Text(0), {static_cast<int>(st.Int(1)), st.Double(2)}});
    });
    // Also covers a failed schema or statement, since both leave the list empty. An unknown
    // detector therefore changes neither parameters nor stored IDs.
    if (!read || values.empty()) return false;
    // Runs after WithResults has returned, so no setting is written while the SELECT is still
    // open.
    for (const auto& [kind, value] : values) {
        if (kind == u"I")
            SetInstrumentParameter(value.first, static_cast<float>(value.second));
        else
            SetDppParameter(value.first, static_cast<float>(value.second));
    }
    SetSettingInt(kProfile, kSection, u"DetectorIdA", idA);
    SetSettingInt(kProfile, kSection, u"DetectorIdB", idB);
    return true;
}

// Callers number the database 0, while QueryDatabase is given 1 for it. Other numbers fail with a
// null record set.
bool SystemService::QueryTable(int database, const char16_t* sql, QelRecordSet** out) {
    if (database != 0) {
        if (out) *out = nullptr;
        return false;
    }
    return QueryDatabase(1, sql, out);
}

// Builds one UPDATE from the named values that match columns of the table. Values named A and B,
// in column order, give SET A = ?1, B = ?2, with their texts bound to those numbers.
plat::HRESULT SystemService::UpdateTable(int database, const char16_t* table, const char16_t* condition,
                                         QelNamedValueSet* values) {
    if (database != 0 || !values || !IsPlainName(table) || values->GetCount() == 0) return plat::E_INVALIDARG;
    // Only the table's own columns: the names go into the SQL text, the values are bound.
    std::vector<std::u16string> names;
    std::vector<std::u16string> texts;
    const std::u16string tableName = table;
    plat::HRESULT hr = plat::E_FAIL;
    WithResults([&](SqliteDatabase& db) {
        auto columns = db.Prepare("SELECT name FROM pragma_table_info(?1)");
        if (!columns) return;
        columns.Bind(1, tableName);
        while (columns.Step() == SQLITE_ROW) {
            const std::u16string column = columns.Text(0);
            plat::Variant value;
            // A column the caller did not name is simply left out of the update.
            if (plat::Failed(values->GetValue(column.c_str(), &value))) continue;
            std::u16string text;
            if (!value.ToString(text)) {
                hr = plat::E_INVALIDARG;
                return;
            }
            names.push_back(column);
            texts.push_back(text);
        }
        // Fewer matches than values means that some name is not a column. The whole update is
        // refused then, instead of writing part of it.
        if (names.empty() || static_cast<int>(names.size()) != values->GetCount()) {
            hr = plat::E_INVALIDARG;
            return;
        }
        std::u16string sql = u"UPDATE " + tableName + u" SET ";
        for (std::size_t i = 0; i < names.size(); ++i)
            sql += (i ? u", " : u"") + names[i] + u" = ?" + plat::Format(u"%d", static_cast<int>(i + 1));
        if (condition && *condition) sql += u" WHERE " + std::u16string(condition);
        auto st = db.Prepare(plat::ToUtf8(sql));
        if (!st) return;
        // SQLite numbers parameters from 1, matching the i + 1 written into the SQL.
        for (std::size_t i = 0; i < texts.size(); ++i)
            st.Bind(static_cast<int>(i + 1), texts[i]);
        hr = st.Run() ? plat::S_OK : plat::E_FAIL;
    });
    return hr;
}

plat::HRESULT SystemService::SetDebugValue(int index, double value) {
    if (index != 0) return plat::E_INVALIDARG;
    plat::HRESULT hr = plat::E_FAIL;
    // The column holds the words True and False; any value other than 0 counts as True.
    const std::u16string text = value != 0.0 ? u"True" : u"False";
    WithResults([&](SqliteDatabase& db) {
        auto st = db.Prepare("UPDATE GeneralSettings SET CountsDebug = ?1 WHERE NAME = 'HH'");
        if (st && st.Bind(1, text).Run()) hr = plat::S_OK;
    });
    return hr;
}

plat::HRESULT SystemService::GetAcousticSignal(int index, std::u16string& out) {
    out.clear();
    // Signals are numbered from 1 to 3, unlike the parameters, which start at 0.
    if (index < 1 || index > kAcousticSignals) return plat::E_INVALIDARG;
    const int on = GetSettingInt(kProfile, kSection, plat::Format(u"AcousticSignal%d", index).c_str(), 0);
    out = on ? u"True" : u"False";
    return plat::S_OK;
}

plat::HRESULT SystemService::SetAcousticSignal(int index, const char16_t* value) {
    if (index < 1 || index > kAcousticSignals || !value) return plat::E_INVALIDARG;
    const std::u16string text = plat::Trim(value);
    // Only 1 and 0 are accepted, with blanks around them allowed; the words that GetAcousticSignal
    // returns are not.
    if (text != u"1" && text != u"0") return plat::E_INVALIDARG;
    return SetSettingInt(kProfile, kSection, plat::Format(u"AcousticSignal%d", index).c_str(), text == u"1" ? 1 : 0);
}

plat::HRESULT SystemService::GetExposureCounter(QelExposureCounter** out) {
    if (!out) return plat::E_POINTER;
    *out = new ExposureCounter(GetSystemValueFloat(kExposureSecondsValue));
    return plat::S_OK;
}

void SystemService::AddExposureSeconds(double seconds) {
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // times. One NaN added to the total would spoil it for good.
    if (!(seconds > 0.0)) return;
    // Kept as a real so that short runs add up.
    SetSystemValueFloat(kExposureSecondsValue, GetSystemValueFloat(kExposureSecondsValue) + static_cast<float>(seconds));
}

// Joins the words with commas in index order; StoredPdbSettings relies on that order, as no index
// is stored.
plat::HRESULT SystemService::StorePdbSettings(const PdbSettingsBlock& block) {
    std::u16string text;
    for (int i = 0; i < PdbSettingsBlock::kWords; ++i)
        text += (i ? u"," : u"") + plat::Format(u"%d", block.words[i]);
    return SetSetting(kSection, kProfile, u"PdbSettings", text.c_str(), true);
}

PdbSettingsBlock SystemService::StoredPdbSettings() {
    PdbSettingsBlock block;
    std::u16string text;
    if (!GetSettingText(kSection, kProfile, u"PdbSettings", text)) return block;
    std::size_t start = 0;
    // Words beyond the end of a short text keep the block's initial values. With 5,7 the first
    // word ends at 1 and the second at 3; start then becomes 4, past the size, and the loop ends.
    for (int i = 0; i < PdbSettingsBlock::kWords && start <= text.size(); ++i) {
        // find gives npos after the last comma; min turns that into the end of the text.
        const std::size_t end = std::min(text.find(u',', start), text.size());
        long long value = -1;
        if (plat::ParseInt(plat::Trim(std::u16string_view(text).substr(start, end - start)), value))
            block.words[i] = static_cast<std::int16_t>(value);
        start = end + 1;
    }
    return block;
}

// True while the last passed check is younger than the pause in instrument parameter 9, given in
// hours: the default 8 allows 28800 s. A missing, unreadable or zero time means not standardized.
bool SystemService::IsStandardized() {
    std::u16string text;
    double passedAt = 0.0;
    if (!GetSettingText(kSection, kProfile, u"StandardizedAt", text) || !plat::ParseDouble(text, passedAt) || passedAt <= 0.0)
        return false;
    // Kept to the millisecond: a check of this very moment may read a fraction of one ahead.
    const double age = SecondsNow() - passedAt;
    return age >= -1.0e-3 && age < InstrumentParameter(9) * 3600.0;
}

// Wall-clock time, not a steady clock, because the value is stored and compared after a restart.
double SystemService::SecondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A failed check stores 0, which the readers treat as no check passed.
void SystemService::SetStandardized(bool passed) {
    // To the millisecond: a test measured in the same second as the check still tells them apart.
    const double now = std::floor(SecondsNow() * 1000.0) / 1000.0;
    SetSetting(kSection, kProfile, u"StandardizedAt", passed ? plat::FromUtf8(plat::FormatA("%.3f", now)).c_str() : u"0", true);
}

// Withdraws the standardization only for a test later than the check. With a check at 100.250, a
// test at 100.000 leaves it in place and gives S_FALSE, while one at 101.000 clears it.
plat::HRESULT SystemService::WithdrawStandardization(const plat::SYSTEMTIME& measuredAt) {
    std::u16string text;
    double passedAt = 0.0;
    if (!GetSettingText(kSection, kProfile, u"StandardizedAt", text) || !plat::ParseDouble(text, passedAt) || passedAt <= 0.0)
        return plat::S_FALSE;
    const double measured = plat::LocalSecondsOf(measuredAt);
    if (measured < 0.0) return plat::E_INVALIDARG;
    // A test time kept to the second that shares its second with the check counts as before it.
    if (!(passedAt < measured)) return plat::S_FALSE;
    SetStandardized(false);
    return plat::S_OK;
}
