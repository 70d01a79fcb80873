// Tab 2 of the calculation settings: the loaded mode's correction settings (peak shift, peak
// location and re-calibration, pile-up, the beam corrections of the alloy-plus mode, the rational
// function, deconvolution, Mg correction and packaging directive switches) and three debug
// switches of the system. Filling the controls writes nothing; each user change is written to the
// mode or the system at once.
#pragma once
#include "factory/CalculationTab.h"
#include "interfaces/QelPtr.h"
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include <map>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class CTabCorrections : public CCalculationTab {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 821;
    static constexpr int kUseCorrection = 1416, kLocationType = 1400, kPolicy = 1401, kPileUp = 1404,
                         kRational = 1405;
    static constexpr int kPeakLocation = 1327, kPileUpInterval = 1410;
    static constexpr int kBeamSiW1 = 1340, kBeamSiW2 = 1338, kBeamSMo1 = 1332, kBeamSMo2 = 1333;
    static constexpr int kDeconvolution = 1079, kMgCorrection = 1078, kPackaging = 1080;
    static constexpr int kCalcLog = 1075, kPeakLog = 1077, kAllCaptures = 1096;
    static constexpr int kRationalCaption = 1964;

    CTabCorrections(const PageContext& context, QWidget* parent = nullptr);

    void AttachCalculation(CFactoryCalculation* page) override;
    void RefreshPage() override;
    void EnableTab() override;

    // Whether the mode id has the rational-function choice, and the alloy-plus corrections.
    static bool HasRationalFunction(int modeId) { return modeId == 4 || modeId == 5 || modeId == 15 || modeId == 16; }
    static bool HasBeamCorrections(int modeId) { return modeId == 15; }
    // The entry of the use-correction combo for value 12: itself for 0 to 2, else entry 1.
    static int UseCorrectionEntry(int value) { return value >= 0 && value <= 2 ? value : 1; }

private:
    struct EditValue {
        int control;
        int caption;
        const char16_t* label;
        int value;
        const char* format;
        double shownScale;  // shown = stored x scale
    };
    static const std::vector<EditValue>& EditValues();

    QLineEdit* AddEdit(class QGridLayout* grid, int row, const EditValue& edit);
    QComboBox* AddCombo(QWidget* group, QGridLayout* grid, int row, int control, int caption, const char16_t* label,
                        const std::vector<std::pair<int, int>>& entries);
    void ApplyLocationEnabling();
    // The value fields as bindings written as typed: a text that is no number is not written.
    void BindEdit(const EditValue& edit);
    void OnPackaging(bool on);
    void WriteLocation();
    // The mode object's values kept in the modes file, so that a change outlives the program.
    void Keep();
    QelSystem* System() const { return context_.system; }

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    CFactoryCalculation* page_ = nullptr;
    QelPtr<QelMode> mode_;
    int modeId_ = 0;
    // The copies of the numbered values, the peak location pair, the system switches.
    std::map<int, double> values_;
    int locationType_ = 0;
    int locationPolicy_ = 0;
    bool packaging_ = false;
    std::map<int, int> systemValues_;
    std::map<int, QWidget*> controls_;
};
