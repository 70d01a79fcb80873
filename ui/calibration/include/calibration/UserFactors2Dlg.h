// The user-factor tab of the test conditions: named sets of a slope and an offset per region,
// one of them current, kept by the calculation module per sample result, per beam or, on the
// base-specific tab, for the precious-metal regions. The page lists the sets, lets the user add,
// rename, delete, edit and apply them, and hands every change to the module, which keeps it in
// the method's settings file.
#pragma once
#include "calc/CalculationModule.h"
#include "pages/SetupPage.h"
#include "pages/UserFactorsPage.h"
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;
class ListCellEditor;

class CUserFactors2Dlg final : public CSetupPage, public UserFactorsPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 733;
    static constexpr int kSetList = 1134;
    static constexpr int kFactorList = 1139;
    static constexpr int kNameEdit = 1143;
    static constexpr int kDelete = 1147;
    static constexpr int kAdd = 1146;
    static constexpr int kApply = 1145;
    static constexpr int kSave = 1185;
    static constexpr int kBeamCombo = 1162;
    static constexpr int kFactorsGroup = 1098;
    static constexpr int kSelectedGroup = 1100;
    // How the factory default set (the empty name) is listed.
    static constexpr const char16_t* kFactoryDefault = u"Factory-Default";

    CUserFactors2Dlg(const PageContext& context, QWidget* parent = nullptr);

    // UserFactorsPage
    void SetUnitIndex(int unit) override { unitMode_ = unit; }
    // Base-specific: the precious-metal regions of the base-specific store, slopes within 0.9
    // to 1.1.
    void SetRestrictedMode(bool on) override { baseSpecific_ = on; }
    void CheckDisplayDensity() override;

    void RefreshPage() override;

    // An offset between the stored value (ppm) and the shown one: percent (unit 0) shows ten
    // thousandths of it; with a display density (and a density) it is shown per density.
    static double ConvertOffset(double value, bool forDisplay, int unitMode, int displayDensity, double density);
    static bool IsUserFactorInRange(double slope) { return slope >= 0.9 && slope <= 1.1; }

    bool BaseSpecific() const { return baseSpecific_; }
    int BeamIndex() const { return beamIndex_; }
    const std::u16string& CurrentSetName() const { return currentName_; }

    void OnAdd();
    void OnDelete();
    void OnApply();
    void OnSaveSet();

private:
    struct Row {
        std::vector<std::u16string> regions;  // every region of the element, first the listed one
        bool slopeEdited = false, offsetEdited = false;
    };
    CCalculationModule* Calc() const;
    QelPtr<QelMode> Mode() const;
    double ConvertOffset(double value, bool forDisplay);
    void CreateDefaultSet();
    CalcUserFactorSets ReadSets(std::u16string& current) const;
    // Hands the sets to the store of the tab and has the module keep them.
    void StoreSets();
    void FillSets();
    void ListSets();
    void OnSelection();
    void FillFactorList();
    void UpdateButtons();
    void OnBeamChanged(int index);
    // The set name a list row stands for (the factory default's is empty).
    std::u16string SelectedSetName() const;
    bool SelectSet(const std::u16string& name);
    std::optional<std::u16string> CellPrompt(int row, int column) const;
    void CellChanged(int row, int column);
    // The set's name as the name edit holds it: "Factory-Default" (any case) is the empty name.
    static std::u16string StoredName(const std::u16string& shown);
    void Refuse(const std::u16string& text);

    QListWidget* sets_;
    QTableWidget* factors_;
    QLineEdit* name_;
    QComboBox* beams_;
    ListCellEditor* cellEditor_;
    CalcUserFactorSets data_;
    CalcUserFactorSet template_;
    std::u16string currentName_;
    int beamIndex_ = -1;
    std::vector<Row> rows_;
    int lastDisplayDensity_ = 0;
    int unitMode_ = 1;
    bool baseSpecific_ = false;
    bool filling_ = false;
};
