// The factory calibration setup page: chooses the mode to calibrate, the regions table of each of
// its beams and its pure and factor-set procedures, shows how far they are measured and opens the
// factory calibration page. Refused while the settings folder holds duplicate library files. The
// choosers are bindings written when chosen; what the page shows of a stored choice on entry (the
// library's default table, a procedure's whole name) becomes the choice.
#pragma once
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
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

    void OnCalibrate();
    void OnConfigure();
    void OnBack();

    // The mode of the mode combo's current entry (0 for none).
    int SelectedMode() const;

private:
    void Build();
    void Declare();
    void Connect();
    // A procedure chooser: the entry beginning with the stored name, else "no procedure".
    void DeclareProcedure(QComboBox* combo, int kind);
    void FillProcedureCombos();
    void FillModes();
    void ShowProcedureStatus(int mode);
    void FillBeams();
    void FillRegionsTables();
    bool StoreRegionsTable();
    void ShowRegionRows();
    // The fill of every chooser, then what it shows of the stored choices stored, the status,
    // the rows and the button.
    void ShowChoices();
    // The entry of the stored procedure name; -1 when none begins with it.
    int ProcedureEntry(const QComboBox* combo, int kind) const;
    bool StoreProcedure(const QComboBox* combo, int kind);
    void UpdateCalibrateButton();
    std::u16string ModeKey(int mode) const;

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    bool firstEntry_ = true;
    std::vector<int> modes_;
    // The mode whose beams the beam chooser lists (0: none yet).
    int beamsOf_ = 0;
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
