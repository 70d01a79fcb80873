// The spectrum display options page: a live spectrum chart and three touch buttons that set how
// every spectrum view answers a click (line identify, counts read-out) and clear both. Also the
// soil options' reader of a mode's beam choice.
#pragma once
#include "pages/BaseForm.h"

class CK73Button;
class CSpectrumView;
class QLabel;
class QelMode;

class CSpecDispOptions : public CBaseForm {
    Q_OBJECT
public:
    static constexpr int kTemplate = 722;
    static constexpr int kLineIdentify = 1096;
    static constexpr int kClearScreen = 1098;
    static constexpr int kCursorReadout = 1099;
    static constexpr int kChartPlaceholder = 1097;
    static constexpr int kTitle = 1133;
    static constexpr int kChartId = 21002;

    explicit CSpecDispOptions(QWidget* parent = nullptr);

    void OnInitialUpdate();
    void OnCommand(int id);
    CSpectrumView* Chart() const { return chart_; }

private:
    CK73Button* lineIdentify_;
    CK73Button* cursorReadout_;
    CK73Button* clearScreen_;
    QLabel* placeholder_;
    QLabel* title_;
    CSpectrumView* chart_ = nullptr;
};

// The mode's section value "Leap"/"setting" as an integer; 0 without a mode or a value.
int GetLeapSetting(QelMode* mode);
