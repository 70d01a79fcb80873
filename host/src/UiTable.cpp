// The table of user-interface modules.
#include "host/UiTable.h"

namespace host {

// Pairs each numeric interface choice with the id, name and module file that provide it, and gives
// a choice without a row the dialog's id and name instead of failing. Choices 1 and 2 name the
// same module file under different ids.
const std::vector<UiTableRow>& DefaultUiTable() {
    static const std::vector<UiTableRow> table = {
        {1, u"{23DEB7E3-D7BD-4f9b-978B-E656D58D3A0A}", u"MDI UI", u"QuelvaMDIUI.ui"},
        {2, u"{9E1FAFF5-2F3D-4afb-97DD-8AC5CB324282}", u"Pocket PC UI", u"QuelvaMDIUI.ui"},
        {3, u"{484C9FB8-01FE-427c-8F7C-185A8F42E4A8}", u"Corrady UI", u"QuelvaMBUI.ui"},
        {4, u"{2B6A601B-C576-4943-A6B7-06F89E189753}", u"KITE-RZ UI", u"QuelvaKITERZUI.ui"},
        {5, u"{E6EBB5EA-AB7E-4031-AC16-F4DD880DD327}", u"K-73 UI", u"QuelvaK73UI.ui"},
        {6, u"{B0D9C610-FA5E-4bfd-8D7D-E0ABDC1FCA7F}", u"VeziROR UI", u"VeziROR.ui"},
        {7, u"{FFBC7A35-127C-4e1e-84A2-E63AE3CEB291}", u"BasicPC UI", u"QuelvaBasicPCUI.ui"},
    };
    return table;
}

UiTableRow LookupUi(const std::vector<UiTableRow>& table, int choice) {
    for (const UiTableRow& row : table)
        if (row.choice == choice) return row;
    // The unmatched number is kept: choice 9 comes back as choice 9, not as 0.
    return UiTableRow{choice, kDialogUiId, kDialogUiName, u""};
}

} // namespace host
