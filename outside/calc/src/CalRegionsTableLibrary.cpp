// The region-table library and its file: a header line with the format's version, one line per
// table, region and offered choice, and a closing line with the counts, so that a cut-off or
// edited file is noticed before anything of it is used.
#include "calc/CalRegionsTableLibrary.h"
#include "calc/BeamRegionTable.h"
#include "calc/ElementLines.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Holds the named region tables and, for each mode and beam, an ordered list of the table names
// offered there, whose first entry is the selected one. The lists refer to tables by name, so
// renaming or deleting a table must also go through them. Load parses into local containers and
// takes them over only after the closing line has matched. A refused file leaves the library empty
// and sets refused_, which keeps Save from writing over it until a later Load clears the flag.
constexpr const char* kMagic = "Quelva region tables";
constexpr int kVersion = 1;
constexpr std::size_t kMaxNameLength = 255;

// Empty fields are kept, and even an empty line gives one field, so f[0] can be read without a
// size check.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// The limits given here are what make the callers' later casts to int and int16_t lossless.
bool ReadInt(const std::string& text, long long low, long long high, long long& out) {
    return plat::ParseInt(plat::FromUtf8(text), out) && out >= low && out <= high;
}

bool ReadFloat(const std::string& text, float& out) {
    double value = 0.0;
    // The range is tested before the cast, because converting a double beyond float's range is
    // undefined.
    if (!plat::ParseDouble(plat::FromUtf8(text), value) || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max())
        return false;
    out = static_cast<float>(value);
    return true;
}

// Nine significant digits are enough for a float to come back from the text with exactly the same
// value.
std::string Number(float value) { return plat::FormatA("%.9g", static_cast<double>(value)); }

} // namespace

bool CCalRegionsTableLibrary::IsUsableName(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    // Control characters are refused because a tab or line break inside a name would split its
    // line in the file.
    return std::none_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

// The match is exact, case included, unlike NameTaken. The pointer leads into the tables_ vector,
// so adding or deleting a table can invalidate it.
CCalRegionsTableLibrary::Table* CCalRegionsTableLibrary::Find(const std::u16string& name) {
    for (Table& t : tables_)
        if (t.name == name) return &t;
    return nullptr;
}

const CCalRegionsTableLibrary::Table* CCalRegionsTableLibrary::Find(const std::u16string& name) const {
    return const_cast<CCalRegionsTableLibrary*>(this)->Find(name);
}

// Names that differ only in case count as the same. Passing the table itself as skip lets it be
// renamed from "Soil" to "SOIL".
bool CCalRegionsTableLibrary::NameTaken(const std::u16string& name, const Table* skip) const {
    return std::any_of(tables_.begin(), tables_.end(),
                       [&](const Table& t) { return &t != skip && plat::EqualsNoCase(t.name, name); });
}

bool CCalRegionsTableLibrary::Fail(std::u16string error) {
    error_ = std::move(error);
    return false;
}

void CCalRegionsTableLibrary::GetAllRegionsTables(std::vector<std::u16string>& names) const {
    names.clear();
    for (const Table& t : tables_) names.push_back(t.name);
}

bool CCalRegionsTableLibrary::GetRegionTableData(const std::u16string& name, QelRegionsTableData& out) const {
    // Cleared before the search, so a caller with an unknown name gets no rows left from an
    // earlier call.
    out.Clear();
    const Table* t = Find(name);
    if (!t) return false;
    out = t->data;
    return true;
}

bool CCalRegionsTableLibrary::UpdateRegionTableData(const std::u16string& name, const QelRegionsTableData& data) {
    Table* t = Find(name);
    // An unknown name returns false without setting an error; only a refused window leaves a
    // reason.
    if (!t) return false;
    // A window the calculation cannot measure is refused; the table keeps its rows.
    if (std::u16string reason; !CBeamRegionTable::Check(data, reason)) return Fail(reason);
    t->data = data;
    return true;
}

bool CCalRegionsTableLibrary::AddRegionsTable(const std::u16string& name) {
    if (!IsUsableName(name) || NameTaken(name, nullptr)) return false;
    tables_.push_back({name, {}});
    return true;
}

bool CCalRegionsTableLibrary::DeleteRegionsTable(const std::u16string& name) {
    auto it = std::find_if(tables_.begin(), tables_.end(), [&](const Table& t) { return t.name == name; });
    if (it == tables_.end()) return false;
    tables_.erase(it);
    // A choice left behind would be saved and then make the next Load refuse the whole file. If
    // the deleted table was first in a list, the next one there becomes the selected table.
    for (auto& [pair, names] : potential_) std::erase(names, name);
    return true;
}

// True means the name has changed in memory, whether or not the write that follows succeeded.
bool CCalRegionsTableLibrary::RenameRegionsTable(const std::u16string& oldName, const std::u16string& newName) {
    Table* t = Find(oldName);
    if (!t || !IsUsableName(newName) || NameTaken(newName, t)) return false;
    t->name = newName;
    // Replacing in place keeps each list's order, and with it the selected table.
    for (auto& [pair, names] : potential_) std::replace(names.begin(), names.end(), oldName, newName);
    // Nothing else saves after a rename: it is written at once (a failed write keeps LastError).
    if (!file_.empty() && !refused_ && oldName != newName) Save();
    return true;
}

void CCalRegionsTableLibrary::GetPotentialRegionsTables(int modeId, int beam, std::vector<std::u16string>& names) const {
    auto it = potential_.find({modeId, beam});
    names = it == potential_.end() ? std::vector<std::u16string>() : it->second;
}

void CCalRegionsTableLibrary::RemoveAllPotentialRegionsTables(int modeId, int beam) { potential_.erase({modeId, beam}); }

bool CCalRegionsTableLibrary::AddPotentialRegionsTable(const std::u16string& name, int modeId, int beam) {
    // Only a table the library holds can be offered, which is the same rule Load enforces on
    // choice lines.
    if (!Find(name)) return false;
    std::vector<std::u16string>& names = potential_[{modeId, beam}];
    // Adding a name again changes nothing, so it neither moves the table nor alters the selection.
    // To select another table, the list is emptied first and its name added before the others.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return true;
}

std::u16string CCalRegionsTableLibrary::GetSelectedRegionsTableName(int modeId, int beam) const {
    auto it = potential_.find({modeId, beam});
    return it == potential_.end() || it->second.empty() ? std::u16string() : it->second.front();
}

// Tables are written before choices because Load accepts a choice only after the line of its
// table. The text is built whole in memory, then written in one atomic step.
bool CCalRegionsTableLibrary::Save() {
    if (file_.empty()) return Fail(u"The region-table library has no file.");
    if (refused_)
        return Fail(u"The region-table library file " + plat::ToU16(file_) +
                    u" could not be read; it is left as it is and not written over.");
    std::ostringstream out;
    std::size_t regions = 0, choices = 0;
    out << kMagic << '\t' << kVersion << '\n';
    for (const Table& t : tables_) {
        out << "table\t" << plat::ToUtf8(t.name) << '\n';
        for (const QelRegion& r : t.data.Regions()) {
            out << "region\t" << r.element << '\t' << Number(r.min) << '\t' << Number(r.max) << '\t' << r.lineType;
            for (float e : r.extra) out << '\t' << Number(e);
            out << '\n';
            ++regions;
        }
    }
    for (const auto& [pair, names] : potential_)
        for (const std::u16string& name : names) {
            out << "choice\t" << pair.first << '\t' << pair.second << '\t' << plat::ToUtf8(name) << '\n';
            ++choices;
        }
    // The counts cover lines written: two tables with five regions in total and three choices end
    // with 2, 5 and 3.
    out << "end\t" << tables_.size() << '\t' << regions << '\t' << choices << '\n';
    const std::string text = out.str();
    std::error_code ec;
    // The error code is not looked at, since a folder that could not be made shows up as a failed
    // write just below.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    if (!plat::WriteFileAtomic(file_, text.data(), text.size()))
        return Fail(u"The region-table library could not be written to " + plat::ToU16(file_) + u".");
    return true;
}

bool CCalRegionsTableLibrary::Load(const std::filesystem::path& file) {
    // The path is kept even if the load fails or the file does not exist yet, so a later Save
    // knows where to write.
    file_ = file;
    refused_ = false;
    error_.clear();
    tables_.clear();
    potential_.clear();
    std::error_code ec;
    // A missing file is a valid empty library, not an error, and Save may create it.
    if (!std::filesystem::exists(file, ec)) return true;

    auto refuse = [&](int lineNumber, const char16_t* why) {
        tables_.clear();
        potential_.clear();
        refused_ = true;
        return Fail(u"The region-table library file " + plat::ToU16(file) + u" is damaged (line " +
                    plat::Format(u"%d", lineNumber) + u": " + why + u"); it was not loaded and is left as it is.");
    };
    std::vector<std::uint8_t> data;
    if (!plat::ReadFileAll(file, data)) return refuse(0, u"it cannot be read");
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string line;
    int number = 0;
    std::size_t regions = 0, choices = 0;
    bool ended = false;
    std::vector<Table> tables;
    std::map<std::pair<int, int>, std::vector<std::u16string>> potential;
    auto taken = [&tables](const std::u16string& name) {
        return std::any_of(tables.begin(), tables.end(), [&](const Table& t) { return plat::EqualsNoCase(t.name, name); });
    };
    while (std::getline(in, line)) {
        ++number;
        // Lines that end in CR LF read the same as those Save writes with LF alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = Fields(line);
        long long a = 0, b = 0;
        if (number == 1) {
            if (f.size() != 2 || f[0] != kMagic) return refuse(number, u"not a region-table library");
            if (!ReadInt(f[1], 1, kVersion, a)) return refuse(number, u"a format version this program does not know");
            continue;
        }
        // The closing line must be the last one; even an empty line after it is refused.
        if (ended) return refuse(number, u"text after the end");
        if (f[0] == "table" && f.size() == 2) {
            const std::u16string name = plat::FromUtf8(f[1]);
            if (!IsUsableName(name) || taken(name)) return refuse(number, u"a table name that is empty or used twice");
            tables.push_back({name, {}});
        } else if (f[0] == "region" && f.size() == 8) {
            float values[5];
            // A region line belongs to the table line most recently read, so there must be one
            // before it.
            if (tables.empty()) return refuse(number, u"a region outside any table");
            if (!ReadInt(f[1], -1, 999, a) || !ReadInt(f[4], 0, 99, b)) return refuse(number, u"a bad region");
            // The five floats stand on both sides of the line type in field 4: i of 0 and 1 reads
            // fields 2 and 3, and i of 2 to 4 reads fields 5 to 7.
            for (int i = 0; i < 5; ++i)
                if (!ReadFloat(f[i < 2 ? i + 2 : i + 3], values[i])) return refuse(number, u"a bad region");
            if (!tables.back().data.AddRegion(static_cast<std::int16_t>(a), values[0], values[1],
                                              static_cast<std::int16_t>(b), values[2], values[3], values[4]))
                return refuse(number, u"too many regions");
            ++regions;
        } else if (f[0] == "choice" && f.size() == 4) {
            const std::u16string name = plat::FromUtf8(f[3]);
            const int big = std::numeric_limits<int>::max();
            if (!ReadInt(f[1], -big, big, a) || !ReadInt(f[2], -big, big, b))
                return refuse(number, u"a bad mode or beam");
            // The names are compared exactly here, as Find does, so a choice in other case is
            // refused.
            if (std::none_of(tables.begin(), tables.end(), [&](const Table& t) { return t.name == name; }))
                return refuse(number, u"a choice of a table the library does not hold");
            std::vector<std::u16string>& names = potential[{static_cast<int>(a), static_cast<int>(b)}];
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            // A repeated choice is counted although it is stored once, because the closing line
            // counts lines and not distinct names.
            ++choices;
        } else if (f[0] == "end" && f.size() == 4) {
            long long t = 0, r = 0, c = 0;
            const long long big = std::numeric_limits<int>::max();
            // If the file has lost one of five region lines, the closing line still says 5 while
            // regions is 4, and the file is refused.
            if (!ReadInt(f[1], 0, big, t) || !ReadInt(f[2], 0, big, r) || !ReadInt(f[3], 0, big, c) ||
                static_cast<std::size_t>(t) != tables.size() || static_cast<std::size_t>(r) != regions ||
                static_cast<std::size_t>(c) != choices)
                return refuse(number, u"counts that do not match the file");
            ended = true;
        } else {
            return refuse(number, u"a line this program does not know");
        }
    }
    if (number == 0) return refuse(0, u"it is empty");
    if (!ended) return refuse(number, u"it ends too early");
    // Nothing of the library was filled before this point, so a refused file never leaves half its
    // tables behind.
    tables_ = std::move(tables);
    potential_ = std::move(potential);
    return true;
}

bool CCalRegionsTableLibrary::AddShippedTable(const std::u16string& name, const CRegionTable& regions, int modeId,
                                              int beam) {
    // After a refused file the library is empty for that reason alone; shipped tables must not
    // take the place of the user's own.
    if (refused_) return false;
    std::u16string unique = name;
    // A taken name gets the mode's number: "Soil" for mode 3 becomes "Soil (3)". If that is taken
    // too, adding it fails and nothing changes.
    if (NameTaken(unique, nullptr)) unique = plat::Format(u"%s (%d)", name.c_str(), modeId);
    if (!AddRegionsTable(unique)) return false;
    const QelRegionsTableData data = CBeamRegionTable::Rows(regions, kShippedHalfWidthKeV);
    // The table is offered for the beam only once its rows have been accepted.
    return UpdateRegionTableData(unique, data) && AddPotentialRegionsTable(unique, modeId, beam);
}
