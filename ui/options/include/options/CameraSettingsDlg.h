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

    CCameraSettingsDlg(const PageContext& context, QWidget* parent);

    void OnSave() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }
    int SliderValue() const;
    void OnSliderMoved(int position);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Available() const;
    // A system value of the page; without a camera the page shows unavailable in its place.
    // applyWhenChanged: a changed value is written alone and the main dialog applies it.
    SettingRef CameraValue(int number, int unavailable, bool applyWhenChanged = false);
};
