// The measuring system's sample camera as the measurement control hands it out: its set-up, live
// picture, still frame, overlays and the analysis spot. Geometry is in percent units of the
// picture (-100 left or top edge, 100 right or bottom, 0 the centre) unless said otherwise.
#pragma once
#include "framework/QelObject.h"
#include <cstdint>
#include <vector>

inline constexpr const char16_t* kQelCameraId = u"{5D2E8A41-7C3B-4F96-A1E0-2B9C6D4F8E13}";

// The kinds of the camera image event (kCameraImageEventId): 1 a new live frame is there, 2 live
// video stopped (the picture is still), 4 live video runs (the still frame is gone), 5 a picture
// was written, 6 a picture was stored with a result, 9 a still frame is there.
inline constexpr int kCameraEventFrame = 1;
inline constexpr int kCameraEventFrozen = 2;
inline constexpr int kCameraEventLive = 4;
inline constexpr int kCameraEventPictureWritten = 5;
inline constexpr int kCameraEventPictureStored = 6;
inline constexpr int kCameraEventStillFrame = 9;
// The event's named values: the kind, the image name, the image file and whether it is turned.
inline constexpr const char16_t* kCameraEventKind = u"Kind";
inline constexpr const char16_t* kCameraEventName = u"Name";
inline constexpr const char16_t* kCameraEventFile = u"File";
inline constexpr const char16_t* kCameraEventTurned = u"Turned";

// A picture: 24-bit BGR, top row first, width x height x 3 bytes.
struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
    bool Empty() const { return width <= 0 || height <= 0 || bgr.size() < static_cast<std::size_t>(width) * height * 3; }
};

class QelCamera : public QelObject {
public:
    // Set-up (named apart from the framework's root Initialize): negative when the camera cannot
    // start; the parameter the measurement control gives; activation once initialised.
    virtual plat::HRESULT InitializeCamera(int setting) = 0;
    virtual plat::HRESULT SetParameter(int value) = 0;
    virtual plat::HRESULT Activate() = 0;
    virtual bool IsReady() = 0;
    virtual void SetCameraPresent(bool present) = 0;

    // Live video: start; stop (Freeze) answers 1 when the stream stopped and a still frame is kept.
    virtual bool StartLive() = 0;
    virtual int Freeze(int flag) = 0;
    virtual bool IsLive() = 0;

    // The newest live picture cut to the source rectangle with the overlays drawn in (what the
    // camera draws into a window); false when there is none.
    virtual bool DrawInto(CameraFrame& out) = 0;
    // The newest picture scaled to the requested size; false when there is none.
    virtual bool GetFrame(CameraFrame& out, int width, int height) = 0;
    // The still frame kept by the last Freeze; false when there is none.
    virtual bool GetStillFrame(CameraFrame& out) = 0;
    // Whether the pictures are to be shown as their centred square.
    virtual bool IsSquarePicture() = 0;

    // The part of the picture delivered (an empty or whole rectangle gives all of it).
    virtual void SetSourceRect(int left, int top, int right, int bottom) = 0;
    // The spot marker (sizes in pixels of a 320 x 240 picture), the auxiliary marker and the crop
    // frame (half-width, half-height, centre); show 0 hides them.
    virtual void ShowSpotMarker(int show, int width, int height, int x, int y) = 0;
    virtual void ShowAuxMarker(int show, int a, int b, int c, int d) = 0;
    virtual void ShowCropFrame(int show, int halfWidth, int halfHeight, int centreX, int centreY) = 0;
    virtual void ClearOverlays(int a, int b, int c, int d, int e) = 0;
    virtual void ResetTestOverlay(int a, int b) = 0;
    // The analysis spot a click placed (live page or not, position, size).
    virtual void SetSpot(bool livePage, int x, int y, int width, int height) = 0;

protected:
    ~QelCamera() = default;
};
