// The factory calibration setup page: chooses the mode to calibrate, the regions table of each of
// its beams and its pure and factor-set procedures, shows how far they are measured and opens the
// factory calibration page. Refused while the settings folder holds duplicate library files.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>
#include <vector>

class CCalibrationModule;
class CK73Button;
class QComboBox;
class QLabel;
class QTableWidget;

// The mode the factory calibration works on: written by the setup page, read by the calibration
// page on entry. 0 at start; module-wide.
int GetFactoryCalibrationMode();
void SetFactoryCalibrationMode(int mode);

class CFactoryCalibrationSetupDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 18;
    static constexpr int kDialogId = 740;
    static constexpr int kCalibratePage = 14;
    static constexpr int kRegionTablesPage = 15;
    static constexpr int kFactoryMenuPage = 5;
    enum Control {
        kModeCombo = 1106,
        kStatusText = 1232,
        kBeamCombo = 1212,
        kTableCombo = 1213,
        kRowList = 1214,
        kPureCombo = 1215,
        kFactorSetCombo = 1216,
        kCalibrateButton = 3,
        kConfigureButton = 2,
        kBackButton = 1226,
    };

    CFactoryCalibrationSetupDlg(const PageContext& context, QWidget* parent);

    // False (after the box) when the settings folder holds more than one "calRegionsTableLib*.dat"
    // or "calProcLib*.dat" file.
    bool EnterPage() override;

    void OnModeChange();
    void OnBeamChange();
    void OnRegionsTableChange();
    void OnPureProcedureChange();
    void OnFactorSetProcedureChange();
    void OnCalibrate();
    void OnConfigure();
    void OnBack();

    // The mode of the mode combo's current entry (0 for none).
    int SelectedMode() const;

private:
    void Build();
    void FillProcedureCombos();
    void FillModes();
    void ShowProcedureStatus(int mode);
    void FillBeams();
    void FillRegionsTables();
    void ApplyRegionsTable();
    void ShowRegionRows();
    void SelectModeProcedures();
    void ApplyProcedure(QComboBox* combo, int kind);
    void UpdateCalibrateButton();
    std::u16string ModeKey(int mode) const;

    const PageContext& context_;
    bool firstEntry_ = true;
    std::vector<int> modes_;
    bool factorSetFlag_ = false;

    QComboBox* mode_ = nullptr;
    QLabel* status_ = nullptr;
    QComboBox* beam_ = nullptr;
    QComboBox* table_ = nullptr;
    QTableWidget* rows_ = nullptr;
    QComboBox* pure_ = nullptr;
    QComboBox* factorSet_ = nullptr;
    CK73Button* calibrate_ = nullptr;
    CK73Button* configure_ = nullptr;
    CK73Button* back_ = nullptr;
};
