// The factory page of the region (limits) tables: lists the tables of the calculation library,
// edits the rows of one, copies, renames and deletes tables, and chooses for each analysis mode
// and beam the tables that may be selected there. Every change is written to the library at once.
#pragma once
#include "calc/RegionsTableData.h"
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <string>
#include <utility>
#include <vector>

class CCalibrationModule;
class CCalRegionsTableLibrary;
class CK73Button;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;

class CFactoryRegionTableDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 15;
    static constexpr int kDialogId = 1080;
    static constexpr int kFactoryMenuPage = 5;
    // The name of a table made from nothing.
    static constexpr int kNewTableName = 9603;
    enum Control {
        kModeCombo = 1106,
        kRowList = 1214,
        kTableList = 1220,
        kNameEdit = 1221,
        kNameLabel = 1231,
        kCopyButton = 1222,
        kDeleteButton = 1223,
        kOfferedList = 1224,
        kChosenList = 1225,
        kBackButton = 1226,
        kChooseButton = 1227,
        kUnchooseButton = 1228,
    };
    enum Column { kElementColumn = 0, kMinColumn = 1, kMaxColumn = 2, kLineColumn = 3 };
    // The analysis modes offered, in their order.
    static const std::vector<int>& Modes();

    CFactoryRegionTableDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;

    // A click on a cell of the row list: edits it on the keyboard, derives the line type, writes
    // the table and shows it again.
    void EditCell(int row, int column);
    void OnCopy();
    void OnDelete();
    // Takes the name field's text as the table's new name; an empty name or another table's is
    // refused and the field shows the current name again.
    void OnRenameFinished();
    void OnChoose();
    void OnUnchoose();
    void OnBack();

    const std::u16string& CurrentTableName() const { return currentName_; }
    // The (mode, beam) pairs behind the mode combo's entries.
    const std::vector<std::pair<int, int>>& Pairs() const { return pairs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildModeList();
    CCalRegionsTableLibrary* Library() const;
    std::vector<std::u16string> AllNames() const;
    void Fill();
    void Select();
    void Load();
    // The rows shown, as the library keeps them.
    QelRegionsTableData RowsTable() const;
    // False when the library did not take the rows.
    bool SaveRows(const std::u16string& name);
    void Declare();
    void FillPairLists();
    void UpdateArrows();
    void StoreChoices();
    // Moves the selected entry to the end of the other list and stores the beam's choice.
    void Move(QListWidget* from, QListWidget* to);
    void SetNameField(const std::u16string& name);
    void SizeColumns();
    // "Copy of <base>" (the base itself without copy), numbered from 2 while taken.
    std::u16string UniqueCopyName(const std::u16string& base, bool copy = true) const;
    // The line type of a row derived from its element and limits (6 when none is found).
    int DerivedLineType(int row) const;

    const PageContext& context_;
    ServiceSettingStore store_;
    // The rows of the shown table, written at once after each cell edit.
    BindingSet bindings_;
    std::u16string currentName_;
    std::vector<std::pair<int, int>> pairs_;
    int pairIndex_ = -1;
    bool modesBuilt_ = false;
    bool settingName_ = false;

    QListWidget* tables_ = nullptr;
    QTableWidget* rows_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* modes_ = nullptr;
    QListWidget* offered_ = nullptr;
    QListWidget* chosen_ = nullptr;
    CK73Button* copy_ = nullptr;
    CK73Button* delete_ = nullptr;
    CK73Button* choose_ = nullptr;
    CK73Button* unchoose_ = nullptr;
    CK73Button* back_ = nullptr;
};
