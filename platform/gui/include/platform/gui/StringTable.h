// The string table: texts by numeric id, read from a UTF-8 file of "id<TAB>text" lines (a Qt
// resource of the module that owns it). In a text, "\n", "\t" and "\\" stand for a line break,
// a tab and a backslash. Lines that are empty or start with '#' are skipped.
#pragma once
#include "platform/Types.h"
#include <QString>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace plat::gui {

class QUELVA_EXPORT StringTable {
public:
    // Parses the text; false (and the table unchanged) when a line is malformed, with the line
    // number in *badLine.
    bool LoadFromText(std::string_view utf8, int* badLine = nullptr);
    // Reads a file or a Qt resource path (":/..."); false when it cannot be read or parsed.
    bool LoadFromFile(const QString& path, int* badLine = nullptr);

    // The text of an id; empty when the table has none.
    std::u16string Get(int id) const;
    bool Has(int id) const;
    std::size_t Size() const;

    // The table of the process (the user-interface module loads it).
    static StringTable& Instance();

private:
    mutable std::mutex mutex_;
    std::map<int, std::u16string> texts_;
};

// StringTable::Instance().Get(id).
QUELVA_EXPORT std::u16string LoadStringById(int id);

} // namespace plat::gui
