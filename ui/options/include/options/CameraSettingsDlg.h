// The camera tab of the test conditions: the camera and its LED on or off, the LED's brightness,
// one snapshot per repeat or for all repeats, and whether the camera view opens live. The values
// are system values; the camera and LED act at once through the main dialog and the measurement
// control.
#pragma once
#include "options/OptionPage.h"

class QRadioButton;
class QSlider;
class QLabel;

class CCameraSettingsDlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11606;
    static constexpr int kCameraGroup = 1890, kCameraOn = 1868, kCameraOff = 1869;
    static constexpr int kLedGroup = 1891, kLedOn = 1870, kLedOff = 1871, kLedSlider = 1872, kLedValue = 1873;
    static constexpr int kSnapshotGroup = 1892, kSnapshotPerRepeat = 1889, kSnapshotForAll = 1888;
    static constexpr int kViewGroup = 1895, kViewLive = 1876, kViewSaved = 1877;
    // System values of the page.
    static constexpr int kCameraOnValue = 3003, kCameraAvailable = 3004, kLedOnValue = 3005, kLedLevel = 3006,
                         kSnapshotPerRepeatValue = 3007, kViewLiveValue = 3008;

    CCameraSettingsDlg(const PageContext& context, QWidget* parent);

    void RefreshPage() override;
    void OnSave() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }
    int SliderValue() const { return slider_; }
    void OnSliderMoved(int position);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* Radio(int id) const;
    bool Available() const;
    void ApplyEnabling();
    void OnCameraClicked(bool on);
    int Value(int id) const;

    int slider_ = 50;
};
