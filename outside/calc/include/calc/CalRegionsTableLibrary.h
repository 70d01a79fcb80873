// The library of named region tables, and for each analysis mode and beam the tables that may be
// chosen there. Kept in one file of our own (versioned text, written through a temporary file);
// a file that does not read whole is refused and never written over.
#pragma once
#include "calc/RegionTable.h"
#include "calc/RegionsTableData.h"
#include "platform/Types.h"
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QUELVA_EXPORT CCalRegionsTableLibrary {
public:
    static constexpr const char* kFileName = "calRegionsTableLib.dat";

    // Reads the file; a missing file is an empty library. False, with LastError, for a file
    // that does not read whole: the library is then empty and Save leaves the file alone.
    bool Load(const std::filesystem::path& file);
    // Writes the library to its file; false (LastError) without a file, over a refused one or
    // when the write fails.
    bool Save();
    const std::filesystem::path& File() const { return file_; }
    const std::u16string& LastError() const { return error_; }
    // Whether the last Load refused its file.
    bool IsRefused() const { return refused_; }

    void GetAllRegionsTables(std::vector<std::u16string>& names) const;
    // False, and an empty table, for a name the library does not hold (exact name).
    bool GetRegionTableData(const std::u16string& name, QelRegionsTableData& out) const;
    // Replaces the rows of a table; false for a name the library does not hold, so a table just
    // deleted is not made again, and for rows with a window that cannot be measured
    // (CBeamRegionTable::Check; LastError says which): the table then keeps its rows.
    bool UpdateRegionTableData(const std::u16string& name, const QelRegionsTableData& data);
    // An empty table; false for an unusable name or one another table has (letter case ignored).
    bool AddRegionsTable(const std::u16string& name);
    // Also drops it from every mode's and beam's choice.
    bool DeleteRegionsTable(const std::u16string& name);
    // False when the old name is unknown, or the new one unusable or another table's (letter case
    // ignored); the same name again changes nothing and succeeds. The choices follow the name, and
    // a library with a file writes it at once.
    bool RenameRegionsTable(const std::u16string& oldName, const std::u16string& newName);

    // The tables that may be chosen for a mode's beam, in their stored order.
    void GetPotentialRegionsTables(int modeId, int beam, std::vector<std::u16string>& names) const;
    void RemoveAllPotentialRegionsTables(int modeId, int beam);
    // False for a name the library does not hold; a table already offered stays where it is.
    bool AddPotentialRegionsTable(const std::u16string& name, int modeId, int beam);
    // The table a beam uses when the system names none: the first one offered, else empty.
    std::u16string GetSelectedRegionsTableName(int modeId, int beam) const;

    // A shipped table: the regions a beam's calculation measures, each line's window
    // kShippedHalfWidthKeV either side of its energy, offered for the mode's beam. A name another
    // table has is given the mode's id; false when the library is refused or the name unusable.
    static constexpr double kShippedHalfWidthKeV = 0.15;
    bool AddShippedTable(const std::u16string& name, const CRegionTable& regions, int modeId, int beam);

    // A name a table may have: not empty, no control characters, at most 255 characters.
    static bool IsUsableName(const std::u16string& name);

private:
    struct Table {
        std::u16string name;
        QelRegionsTableData data;
    };
    Table* Find(const std::u16string& name);
    const Table* Find(const std::u16string& name) const;
    // Another table (not skip) whose name equals name, letter case ignored.
    bool NameTaken(const std::u16string& name, const Table* skip) const;
    bool Fail(std::u16string error);

    std::filesystem::path file_;
    bool refused_ = false;
    std::u16string error_;
    std::vector<Table> tables_;
    std::map<std::pair<int, int>, std::vector<std::u16string>> potential_;
};
