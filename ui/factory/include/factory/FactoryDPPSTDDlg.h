// The DPP standard settings page (settings page 16): the calibration check's expected peaks, count
// rate, resolution, time and pause, the DPP's gain and RC decay, and the installed detector's
// identity, with its default settings loaded on request or for a detector never recorded.
#pragma once
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <array>

class QLabel;
class QLineEdit;

class CFactoryDPPSTDDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 16;
    static constexpr int kDialogId = 739;
    static constexpr int kFactoryMenuPage = 5;
    enum Control {
        kPeak1 = 1257, kPeak2 = 1258, kTargetRate = 1265, kResolution = 1266, kAnalysisTime = 1267, kPause = 1268,
        kGain = 1255, kRcDecay = 1261,
        kAnode = 1238, kDetector = 1237, kSlope = 1239, kSerial = 1240,
        kSaveButton = 1, kBackButton = 2, kDefaultsButton = 1403,
    };
    struct Range {
        int control;
        int parameter;
        double low, high;
        int message;
    };
    // The six checked fields in the order they are checked.
    static const std::array<Range, 6>& Ranges();

    CFactoryDPPSTDDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void OnSave();
    void OnLoadDefaults();

private:
    void CheckDetector();

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    QLabel* anode_;
    QLabel* detector_;
    QLabel* slope_;
    QLabel* serial_;
};
