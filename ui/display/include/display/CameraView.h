// The camera view: the analysis page's live and still picture of the sample camera, or the image
// stored with a result on the data page, with the analysis spot as a red ellipse over it and a
// Live/Still button above it.
#pragma once
#include "display/CameraGeometry.h"
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

class CK73Button;
class QelCamera;
class QelObject;
struct CameraFrame;
template <typename T> class QelPtr;
struct PageContext;

class CCameraView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kViewId = 21004;
    static constexpr int kLiveStillButton = 1894;
    enum Mode { kStill = 0, kImage = 1, kNoPicture = 2 };

    // What the view asks of its page and the main dialog.
    struct Hooks {
        // The page's live/still handler; without it the view toggles itself.
        std::function<void()> liveStill;
        std::function<void()> applyCameraSettings;
        std::function<void()> refreshCameraButton;
        // The setup page (section, page) a refused spot change leads to.
        std::function<void(int section, int page)> openSetupPage;
    };

    // storedResults 1: the data page's view (no camera notifications, button disabled).
    CCameraView(const PageContext& context, int storedResults, QWidget* parent = nullptr);
    ~CCameraView() override;

    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void OnInitialUpdate();
    void AcceptCameraEvents() { acceptEvents_ = true; }
    void StopCameraEventsAndGoLive();
    void SetBusy(int busy);
    void SetImagePath(const char16_t* name);
    void StoreViewMode(int mode) { viewMode_ = mode; }
    void StartLive();
    bool FreezeFrame();
    void SetViewMode(int mode);
    int ViewMode() const { return viewMode_; }
    void UpdateLiveStillButton();
    // Command 1894: the Live/Still toggle, run once whether the button or a click asks for it.
    void OnLiveStill();

    // One camera notification as the hub delivers it (any thread): handled on the view's thread.
    void OnCameraEvent(int kind, const std::u16string& name, const std::u16string& file, bool turned);
    // The name's file as exported: no "/", "#", "\", "..", or control characters.
    static std::u16string SafeImageName(const std::u16string& name);
    // The caption font's height from "ResFontHeight" (4 when it cannot be read).
    static int ResFontHeight();

    // What the view shows (tests): the still frame, the loaded image and the last live frame.
    const QImage& StillFrame() const { return still_; }
    const QImage& Image() const { return image_; }
    const QImage& LiveFrame() const { return live_; }
    const std::u16string& ImageName() const { return imageName_; }
    QRect PictureRect() const { return pictureRect_; }
    bool EventsAccepted() const { return acceptEvents_; }
    CK73Button* LiveStillButton() const { return button_; }
    // Where the image name is drawn: (4, 2)-(130, 20), one line.
    static QRect CaptionRect() { return QRect(QPoint(4, 2), QPoint(130, 20)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static void HubCallback(void* owner, QelObject* event);
    void HandleEvent(int kind, const std::u16string& name, const std::u16string& file, bool turned);
    void PreparePicture();
    bool LoadImageFile(const std::u16string& path);
    // The spot geometry of the system (sizes tripled unless the mode is collimated).
    void ReadGeometry(CollimatorSpot& spot, int crop[4]) const;
    void ApplySpotOption();
    // The camera's own marker of the stored cursor, back on the live picture a freeze cleared.
    void ShowCameraSpot(QelCamera& camera) const;
    // The Live/Still button at x over the picture, moved only when x changed.
    void PlaceButton(int x);
    void DeleteTempFile();

    const PageContext& context_;
    const int storedResults_;
    int busy_ = 0;
    int viewMode_ = kNoPicture;
    bool acceptEvents_ = true;
    bool subscribed_ = false;
    std::u16string imageName_;
    std::u16string tempFile_;
    bool imageLoaded_ = false;
    QImage image_;
    QImage still_;
    QImage live_;
    // A pending notification: its name, file and turned flag.
    bool pending_ = false;
    std::u16string pendingName_;
    std::u16string pendingFile_;
    bool pendingTurned_ = false;
    CK73Button* button_ = nullptr;
    QFont captionFont_;
    QRect pictureRect_;
    QRect spotArea_;
    CollimatorSpot imageSpot_{0, 0, 0, 0};
    CollimatorSpot stillSpot_{0, 0, 0, 0};
    int imageCrop_[4] = {-100, -100, 100, 100};
    int stillCrop_[4] = {-100, -100, 100, 100};
    int imageOptions_ = 0;
    Hooks hooks_;
};

// The view with its id (21004), initial update done: mode 0 for the analysis page, 1 for the
// stored-results page.
CCameraView* CreateCameraView(const PageContext& context, QWidget* parent, int storedResults);

// The pages that take the camera's frames while the main dialog's live picture is theirs (the
// collimator page): each registers its switch; the main dialog turns them all on or off.
int AddCameraFrameProcessing(std::function<void(bool)> onOff);
void RemoveCameraFrameProcessing(int handle);
void SetCameraFrameProcessing(bool on);

// A camera picture as an image of its own.
QImage CameraFrameImage(const CameraFrame& frame);
