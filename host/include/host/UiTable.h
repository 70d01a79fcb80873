// The user-interface modules the host can load: UI choice to component ID, display name and
// module file in the program folder.
#pragma once
#include <string>
#include <vector>

namespace host {

inline constexpr const char16_t* kDialogUiId = u"{7BE64A35-7F5A-4be8-B1D8-7C30B0B5EB86}";
inline constexpr const char16_t* kDialogUiName = u"Dialog UI";
// The analyser's own UI module.
inline constexpr int kAnalyserUiChoice = 5;

struct UiTableRow {
    int choice = 0;
    std::u16string componentId;
    std::u16string displayName;
    // Empty: no module file (the built-in dialog UI).
    std::u16string moduleFile;
};

const std::vector<UiTableRow>& DefaultUiTable();
// The row of the choice; an unknown choice gives the built-in dialog UI's row.
UiTableRow LookupUi(const std::vector<UiTableRow>& table, int choice);

} // namespace host
