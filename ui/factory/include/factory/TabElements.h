// Tab 1 of the calculation settings: the regions of the smart beam, the regions beams 2 and 3
// give the FP calculation, and per beam with a background-subtraction routine the regions it
// subtracts. Every change is written to the calculation object and saved at once.
#pragma once
#include "calc/CalculationModule.h"
#include "factory/CalculationTab.h"
#include "pages/PageContext.h"
#include <map>
#include <string>
#include <vector>

class ListCellEditor;
class QLabel;
class QListWidget;
class QTreeWidget;
class TwoListMover;

class CTabElements : public CCalculationTab {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 825;
    static constexpr int kSmartUnused = 1166, kSmartUsed = 1167, kSmartUse = 1357, kSmartStop = 1358;
    static constexpr int kBeam2Unused = 1169, kBeam2Used = 1170, kBeam2Use = 1359, kBeam2Stop = 1360;
    static constexpr int kBeam3Unused = 1171, kBeam3Used = 1172, kBeam3Use = 1361, kBeam3Stop = 1362;
    static constexpr int kSmartCaption = 1955, kBeam2Caption = 1958, kBeam3Caption = 1959;
    static constexpr int kUnusedCaption = 1956, kUsedCaption = 1957, kBkHeading = 1969;
    static constexpr int kModelCaption = 1970, kModelName = 1227;
    static constexpr int kBkBeams = 1221, kBkRegions = 1165;

    CTabElements(const PageContext& context, QWidget* parent = nullptr);

    void AttachCalculation(CFactoryCalculation* page) override;
    void RefreshPage() override;
    void DisableTab() override;
    void EnableTab() override;

    // The regions 11 to 85 of the table that the used set lacks (letter case ignored), by region
    // number; none without a table.
    static std::vector<std::string> NotUsedRegions(const CRegionTable* table, const CalcRegionSet& used);
    // Which rows are on for a mode id (the smart beam also needs beam 2 of mode 5 on).
    static bool SmartBeamEnabled(int modeId, bool mode5Beam2On) { return modeId == 5 && mode5Beam2On; }
    static bool Beam2Enabled(int modeId) {
        return modeId == 15 || modeId == 21 || modeId == 19 || modeId == 33 || modeId == 31;
    }
    static bool Beam3Enabled(int modeId) { return modeId == 15; }
    // A typed flag: 1 only for the exact text "1".
    static int FlagOf(const std::u16string& text) { return text == u"1" ? 1 : 0; }

    // The background-subtraction table: "Beam%d" to identifier to flag.
    const std::map<std::string, std::map<std::string, int>>& BkTable() const { return bkTable_; }
    const TwoListMover& Smart() const { return *movers_[0]; }
    const TwoListMover& Beam2() const { return *movers_[1]; }
    const TwoListMover& Beam3() const { return *movers_[2]; }
    QTreeWidget* BkRegionList() const { return bkRegions_; }
    QListWidget* BkBeamList() const { return bkBeams_; }
    const std::vector<std::string>& Ids() const { return ids_; }
    // A flag cell changed to the typed text (what a keyboard OK does).
    void SetFlag(int row, const std::u16string& text);

private:
    int Item(const std::string& id);
    std::vector<int> Items(const std::vector<std::string>& ids);
    std::vector<std::string> IdsOf(const std::vector<int>& items) const;
    void WriteRegions(int row);
    void BuildBkTable();
    void FillBkRegions();
    void SetRowEnabled(int row, bool enabled);

    const PageContext& context_;
    CFactoryCalculation* page_ = nullptr;
    // The movers' items are positions in ids_.
    std::vector<std::string> ids_;
    TwoListMover* movers_[3];
    QLabel* captions_[3];
    QLabel* unusedCaption_;
    QLabel* usedCaption_;
    QLabel* bkHeading_;
    QLabel* modelCaption_;
    QLabel* modelName_;
    QListWidget* bkBeams_;
    QTreeWidget* bkRegions_;
    ListCellEditor* editor_;
    std::map<std::string, std::map<std::string, int>> bkTable_;
    // Per beam key: label to identifier, and identifier to label.
    std::map<std::string, std::map<std::u16string, std::string>> labelToId_;
    std::map<std::string, std::map<std::string, std::u16string>> idToLabel_;
    std::string shownBeam_;
};
