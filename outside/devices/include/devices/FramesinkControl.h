// The renderer module "Framesink.dll": its filter's class ID, its control interface, and the
// picture it hands out. Frames are 320 × 240 24-bit BGR, top row first, 230400 bytes, with the
// overlays drawn in; a sample of another length is handed out as it came.
#pragma once
#include "devices/DirectShow.h"

namespace dshow {

inline constexpr GUID CLSID_Framesink = {0x4D4B1600, 0x33AC, 0x11CF, {0xBF, 0x30, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr IID IID_FramesinkControl = {0x1ABC7334, 0xDC2D, 0x4C7E, {0xAC, 0xEB, 0xBE, 0x61, 0x4A, 0x24, 0x45, 0x20}};

constexpr int kFramesinkWidth = 320;
constexpr int kFramesinkHeight = 240;
constexpr int kFramesinkFrameBytes = kFramesinkWidth * kFramesinkHeight * 3;

// Methods 3 to 20 after the three of IUnknown. Coordinates and sizes are pixels of the picture.
class FramesinkControl : public IUnknown {
public:
    virtual HRESULT SetRendererSetting(int setting) = 0;                                  // 3
    virtual HRESULT BeginPreview() = 0;                                                   // 4
    virtual HRESULT EndPreview() = 0;                                                     // 5
    // The newest frame; the bytes stay the renderer's and unchanged until the next call.
    virtual HRESULT GetCurrentFrame(LONG* size, BYTE** buffer) = 0;                       // 6
    virtual HRESULT Reserved7() = 0;                                                      // 7
    // A cross of arm length a (10 when 0) centred on x, y.
    virtual HRESULT ShowCrossHairsCursor(int on, int x, int y, int a, int b) = 0;         // 8
    // An ellipse centred on x, y with radii rx, ry (20, 15 when 0).
    virtual HRESULT ShowEllipse(int on, int x, int y, int rx, int ry) = 0;                // 9
    // The part of the source shown, clamped to the picture; empty shows all of it.
    virtual HRESULT SetSrcRect(int left, int top, int right, int bottom, int imageFlag) = 0;  // 10
    // A circle of that radius round the centre.
    virtual HRESULT ShowOverlay11(int on, float radius, int a, int b) = 0;               // 11
    // Lines across the whole picture through x, y.
    virtual HRESULT ShowCrossHairs(int on, int x, int y, int a, int b) = 0;               // 12
    // Rectangle outlines (left, top, right, bottom).
    virtual HRESULT ShowOverlay13(int on, int left, int top, int right, int bottom) = 0;  // 13
    virtual HRESULT ShowOverlay14(int on, int left, int top, int right, int bottom) = 0;  // 14
    // A line from (x1, y1) to (x2, y2), width pixels wide.
    virtual HRESULT ShowOverlay15(int on, int x1, int y1, int x2, int y2, int width) = 0;  // 15
    // Lines that split the picture into columns × rows cells, lineWidth wide, colour 0 white,
    // 1 red, 2 green, 3 blue.
    virtual HRESULT ShowGrid(int on, int columns, int rows, int lineWidth, int colour) = 0;  // 16
    // A frame round the picture, width pixels wide.
    virtual HRESULT EnableOverlay17(int on, int width) = 0;                              // 17
    virtual HRESULT SetMirrorMode(int value) = 0;                                         // 18
    virtual HRESULT GetMirrorMode(int* value) = 0;                                        // 19
    // Writes the current picture as a JPEG file (a Windows path of length characters).
    virtual HRESULT SnapPicture(const char16_t* path, int length) = 0;                    // 20

protected:
    ~FramesinkControl() = default;
};

} // namespace dshow
