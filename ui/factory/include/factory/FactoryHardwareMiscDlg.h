// The hardware and miscellaneous settings page (settings page 37): administrator preferences,
// miscellaneous switches, the 50 kV rule with the annual dose limit, the hardware values of the
// results database's "GeneralSettings", the acoustic X-ray signal and each mode's collimation rule.
// The fields are bindings: read on entry, all checked before save writes any; the collimation
// switches are bindings of their own, of the mode chosen beside them, written at once.
#pragma once
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <array>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;

class CFactoryHardwareMiscDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 37;
    static constexpr int kDialogId = 11597;
    static constexpr int kFactoryMenuPage = 5;
    static constexpr const char16_t* kStreamingComponentId = u"{D06A57E0-35DA-4bdc-9817-205CE40F8356}";
    enum Control {
        kAuCarat = 1077, kGoldPurity = 1083, kPlatingSignal = 1087, kEditTestLabel = 1086, kShowError = 1092,
        kLiveAverage = 1081, kHistoryAverage = 1082, kPmUserFactors = 1089,
        kRegression = 1093, kSimulatedSpectrum = 1079, kRohsCoating = 1084, kBluetooth = 1088, kSuppressSpectra = 1085,
        kTestStandRequired = 1867, kShieldOrStand = 1868, kMonitorAndWarn = 1870,
        kMaxDose = 1937, kUnitMilliRoentgen = 1266, kUnitMilliSievert = 1267, kDosePercent = 1938,
        kTempMin = 1314, kTempMax = 1315, kSetRate = 1349, kVacuum = 1399, kFirstDataDelay = 1401, kDppDelay = 1350,
        kMcaTransfer = 1417, kCountCorrection = 1076,
        kSignalContinuous = 1074, kSignalTestStart = 1080, kSignalTestEnd = 1097,
        kCollimationMode = 1106, kCollimationAllowed = 1096, kCollimationOverwrite = 1098,
        kSaveButton = 1, kBackButton = 1021,
    };
    static constexpr int kUnitWarning = 733;
    // "ОШИБКА ВВОДА: макс. температура ниже мин. температуры"
    static constexpr int kTemperatureOrder = 9602;

    CFactoryHardwareMiscDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void OnSave();
    // The dose field's text for a dose in mR shown in the unit (1: mSv with its decimals).
    static QString DoseText(int milliRoentgen, int unit);
    // The percentage text of accumulated tube seconds against a maximum dose in mR.
    static QString PercentText(float seconds, int maxDose);

private:
    void Build();
    void Declare();
    void DeclareDose();
    void DeclareHardwareRow();
    void DeclareCollimation();
    // A switch of the mode chosen in the collimation list; shown as withoutMode when none is.
    SettingRef CollimationSwitch(bool (QelMode::*get)(), plat::HRESULT (QelMode::*set)(bool), bool withoutMode) const;
    // A switch of the selected mode's user settings (shown from the selected mode, written to the
    // current one); off and left alone while gate says no.
    SettingRef ModeSwitch(const char16_t* key, bool* gate = nullptr) const;
    void LoadHardwareRow();
    void FillCollimation();
    void ShowCollimation();
    // Reads the dose field and unit and shows the percentage.
    void ReadDose();
    void ShowPercent();
    void OnUnitClicked();
    QelPtr<QelMode> SelectedMode() const;
    QelPtr<QelMode> CollimationMode() const;
    QAbstractButton* Check(int id) const;
    QLineEdit* Field(int id) const;

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    // Shown anew for each mode chosen in the collimation list.
    BindingSet collimation_;
    bool streaming_ = false;
    // The "GeneralSettings" row's texts as read (or last written), and its changed columns a save
    // writes in one update.
    std::array<QString, 5> row_;
    std::vector<std::pair<std::size_t, int>> rowChanges_;
    bool countCorrection_ = false;
    int dose_ = 0;
    int unit_ = -1;
    std::vector<int> collimationModes_;
    std::vector<QGroupBox*> groups_;
    QComboBox* mca_ = nullptr;
    QComboBox* collimationMode_ = nullptr;
};
