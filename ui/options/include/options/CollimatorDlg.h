// The collimator tab of the test conditions: the camera's picture of the measuring window, the
// crop band and the cursor of the analysis spot set with the mouse while the alignment test runs
// (a phosphor sample makes the beam spot visible) or by numbers, and the collimator of the
// current mode. The alignment test drives the tube; it is switched off whenever the page goes.
#pragma once
#include "display/CameraGeometry.h"
#include "options/OptionPage.h"
#include <QImage>
#include <functional>
#include <optional>

class QelCamera;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class CK73Button;

class CCollimatorDlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11617;
    static constexpr int kCropTarget = 1109, kCursorTarget = 1110;
    static constexpr int kEditX = 1171, kEditY = 1172, kEditSize = 1173, kEditSecondSize = 1044;
    static constexpr int kApply = 1915, kAlignTest = 1087, kShowCropped = 1089, kReset = 1180;
    static constexpr int kEnableCollimator = 1703, kEnableCollimatorLabel = 2065, kSizeLabel = 2066;
    static constexpr int kLiveButton = 1814, kSpareButton = 1914;
    // The tab kind of the soil options, where a refused collimator leads.
    static constexpr int kSoilOptionTab = 5;
    // The image area in page pixels.
    static constexpr int kImageLeft = 230, kImageTop = 20, kImageWidth = 280, kImageHeight = 210;
    enum Display { kDrawFrame = 0, kGrey = 2, kNothing = 3 };

    struct Crop {
        int cx = 0, cy = 0, hw = 100, hh = 100;
        bool operator==(const Crop&) const = default;
    };
    struct Cursor {
        int type = 2, a = 12, b = 20, x = 0, y = 0;
        bool operator==(const Cursor&) const = default;
    };

    CCollimatorDlg(const PageContext& context, QWidget* parent);
    ~CCollimatorDlg() override;

    void RefreshPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }
    void EnableFrameProcessing() { frameProcessing_ = true; }
    void DisableFrameProcessing() { frameProcessing_ = false; }

    // The wheel position of the alignment test: 6 when collimated; "-" or "/" 7, "I" or "O" 5;
    // else the first position without the collimator from the one before the current, wrapping;
    // 0 for none. record(p): the position's collimator flag, nothing when it has no record.
    static int TestPosition(bool collimated, const std::u16string& typeCode, int current,
                            const std::function<std::optional<bool>(int)>& record);
    // A page pixel of the image area in percent units; with the band shown, x is first mapped
    // back to the whole picture through the applied source rectangle.
    QPoint PercentOfPagePoint(QPoint page) const;
    // The spot rectangle's sizes: the cursor sizes, tripled unless the mode is collimated.
    static CollimatorSpot SpotOf(const Cursor& cursor, bool collimated);

    // Mouse editing in page pixels (the image area forwards its events here).
    void MouseDown(QPoint page);
    void MouseMove(QPoint page);
    void MouseUp(QPoint page);

    void OnApply();
    void OnAlignTest();
    void OnShowCropped();
    void OnReset();
    void OnEnableCollimator();
    void StopTest();
    // One camera image event, on the page's thread.
    void OnCameraEvent(int kind);

    const Crop& CropValue() const { return crop_; }
    const Cursor& CursorValue() const { return cursor_; }
    bool TestRunning() const { return testRunning_; }
    bool BandShown() const { return showCropped_; }
    int DisplayState() const { return display_; }
    const QImage& Frame() const { return frame_; }
    void PaintImage(QPainter& painter, const QRect& area);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    static void HubCallback(void* owner, QelObject* event);
    QelPtr<QelCamera> Camera() const;
    QelPtr<QelMode> Mode() const;
    bool Collimated() const;
    void LoadGeometry(QelCamera* camera);
    void TakeStill(QelCamera* camera);
    void RefreshCollimator();
    void RefreshEdits();
    void LoadEdits();
    bool ReadEdits();
    void Commit();
    void StoreCrop();
    void StoreCursor();
    void ApplyGeometry(bool repaint);
    void ApplyCollimator(bool on);
    QLineEdit* Edit(int id) const;
    void Repaint();

    QWidget* image_ = nullptr;
    Crop crop_;
    Cursor cursor_;
    int applied_[4] = {-100, -100, 100, 100};
    CollimatorSpot spot_{36, 60, 0, 0};
    bool cropTarget_ = true;
    bool showCropped_ = false;
    bool testRunning_ = false;
    bool mouseAllowed_ = true;
    bool mouseDown_ = false;
    bool frameProcessing_ = false;
    bool subscribed_ = false;
    int display_ = kNothing;
    int frameSwitch_ = 0;
    QImage frame_;
    QRect drawn_;
    QPoint downPoint_;
};
