// Tab 0 of the calculation settings: the mode's factor tables one at a time, edited cell by cell
// on the keyboard, and the Sherman settings of up to three beams with the calculation switches.
// Every change is written to the calculation object (or the system) and saved at once.
#pragma once
#include "calc/CalculationModule.h"
#include "factory/CalculationTab.h"
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ListCellEditor;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QWidget;

// One factor table of the list.
struct FactorTableEntry {
    int kind = 0;  // 0 pure, 1 Compton, 3 Cl exponential, 4 overlap, 5 low-Pb solder, 10 surface
    int beam = 0;
    std::string base;
    std::u16string text;
    CalcFactorTable factors, offsets, cutoffs;
};

class CTabFactors : public CCalculationTab {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 824;
    static constexpr int kTableCombo = 1163, kTableList = 1247, kShermanGroup = 1984;
    static constexpr int kJournal = 1078, kLanguage = 1080, kRemoveTis = 1079, kRemoveRf = 1082, kCaching = 1081;
    static constexpr int kCompton1 = 1344, kCompton2 = 1345, kAnode1 = 1343, kAnode2 = 1346;
    static constexpr int kInterval1 = 1325, kInterval2 = 1348, kIterations1 = 1347, kIterations2 = 1349;
    static constexpr int kUseLE1 = 1399, kUseLE2 = 1400, kLECut1 = 1341, kLECut2 = 1342;
    static constexpr int kTis1 = 1323, kTis2 = 1324, kTisCaption1 = 1965, kTisCaption2 = 1966;
    static constexpr int kComptonCaption = 1968, kAnodeCaption = 1967, kIntervalCaption = 1260;
    static constexpr int kIterationsCaption = 1259, kUseLECaption = 1258, kLECutCaption = 1261;
    static constexpr int kRemoveRfValue = 43;
    static constexpr int kAnodeWarning = 532;

    CTabFactors(const PageContext& context, QWidget* parent = nullptr);

    void AttachCalculation(CFactoryCalculation* page) override;
    void RefreshPage() override;
    void DisableTab() override;
    void EnableTab() override;

    // The bases of the per-base pure tables, in list order.
    static const std::vector<std::string>& PureBases();
    // The table list of a calculation object for a mode id; texts through the string lookup.
    static std::vector<FactorTableEntry> BuildTableList(const CCalculationModule& calc, int modeId,
                                                        const std::function<std::u16string(int)>& text);
    // Row labels of a table of the kind: label to identifier (symbols that two regions share are
    // told apart by their line).
    static std::map<std::u16string, std::string> RowLabels(int kind, const CalcFactorTable& table);
    // The beam indices of the Sherman columns 1, 2 and 3 (-1 for none) for a mode id and number
    // of beam configurations.
    static std::array<int, 3> ShermanBeams(int modeId, int beamCount);
    // The Sherman log level of the two boxes.
    static int LogLevel(bool journal, bool language) { return language ? 2 : journal ? 1 : 0; }
    // The anode of a combo text: its atomic number, or 47 (Ag) for a light one or none; warned
    // tells whether the user must be told.
    static int AnodeZ(const std::u16string& text, bool& warned);

    const std::vector<FactorTableEntry>& Tables() const { return tables_; }
    QComboBox* TableCombo() const { return combo_; }
    QTreeWidget* TableList() const { return list_; }
    // A cell changed to the typed text (what a keyboard OK does); false outside a value cell.
    bool EditCell(int row, int column, const std::u16string& text);
    QWidget* Control(int id) const;

private:
    void FillList();
    // The shown table's cells as one binding, written at once after each cell edit.
    void DeclareList();
    // A cell's number put into the shown table; false outside its rows.
    bool StoreCell(int row, int column, double value);
    // The shown table to the calculation and its file; false when the file was not written.
    bool WriteShownTable();
    std::optional<std::u16string> CellWord(int column) const;
    void BuildSherman(QGroupBox* group);
    void FillSherman();
    void FillColumn(int column);
    void SetColumnEnabled(int column, bool enabled);
    void SaveRoutines();
    // The routines a change of a column reaches: the column, and for column 2 with shared
    // settings the hidden column 3.
    std::vector<CCalcRCSherman*> Reach(int column, bool withHidden) const;
    void OnLogLevel(bool fromLanguage);
    void OnAnode(int column);
    void OnCompton(int column);
    // The Sherman columns' numbers, written as typed: a column's routine field read and set.
    void BindNumber(int control, int column, bool withHidden, std::function<double(const CCalcRCSherman&)> get,
                    std::function<void(CCalcRCSherman&, double)> set, const std::function<Binding(int, SettingRef)>& make);

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    CFactoryCalculation* page_ = nullptr;
    QComboBox* combo_;
    QTreeWidget* list_;
    ListCellEditor* editor_;
    QGroupBox* group_;
    std::vector<FactorTableEntry> tables_;
    int shown_ = -1;
    std::map<std::u16string, std::string> labels_;
    std::map<int, QWidget*> controls_;
    std::array<CCalcRCSherman*, 3> routines_{};
    bool filling_ = false;
};
