// The capture-graph subset the handheld's camera uses: filters, the filter graph with its media
// control and video window, the capture graph builder, stream configuration, property bags and
// media types. Frames move by pull: a renderer asks the filter it was rendered from for the
// newest frame when it needs one, so no streaming thread runs.
#pragma once
#include "platform/Com.h"
#include <cstdint>
#include <vector>

namespace dshow {

using plat::BYTE;
using plat::DWORD;
using plat::GUID;
using plat::HRESULT;
using plat::IID;
using plat::IUnknown;
using plat::LONG;
using plat::ULONG;
using HWND = void*;
using REFERENCE_TIME = std::int64_t;  // 100-nanosecond units

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NO_FRAME = static_cast<HRESULT>(0x8004020Bu);

// Class IDs of the platform's objects.
inline constexpr GUID CLSID_VideoCapture = {0xF80B6E95, 0xB55A, 0x4619, {0xAE, 0xC4, 0xA1, 0x0E, 0xAE, 0xDE, 0x98, 0x0C}};
inline constexpr GUID CLSID_CaptureGraphBuilder2 = {0xCCDF049B, 0xCBD4, 0x44EE, {0xAF, 0x02, 0xCC, 0x8B, 0x51, 0x79, 0xD9, 0x2A}};
inline constexpr GUID CLSID_FilterGraph = {0xD83D6518, 0x4B2E, 0x461E, {0xB6, 0x25, 0x56, 0x3D, 0xE5, 0x42, 0xCE, 0x33}};

// Interface IDs.
inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPersistPropertyBag = {0x2FDBA72A, 0x07E2, 0x43DC, {0xA5, 0x7F, 0xA2, 0x3D, 0xD8, 0x66, 0xC4, 0x2E}};
inline constexpr IID IID_IBaseFilter = {0x620C60ED, 0xED67, 0x4018, {0xAB, 0xF1, 0xF9, 0xAB, 0xC3, 0x97, 0x6A, 0x6A}};
inline constexpr IID IID_IGraphBuilder = {0xF197CBED, 0xD8DB, 0x4E37, {0xB2, 0x01, 0x12, 0x89, 0xA6, 0xCF, 0x7D, 0x14}};
inline constexpr IID IID_ICaptureGraphBuilder2 = {0x9F5C31AD, 0x613A, 0x4472, {0xAB, 0xF5, 0xA6, 0x62, 0xF4, 0xE8, 0x37, 0x6D}};
inline constexpr IID IID_IAMStreamConfig = {0x9832A5D9, 0x4C11, 0x41CC, {0x8C, 0xFD, 0xB3, 0x3D, 0x4E, 0x21, 0x0D, 0xD8}};
inline constexpr IID IID_IMediaControl = {0x34C2D8AE, 0x3514, 0x4CE1, {0xA4, 0xD0, 0x56, 0x70, 0xDF, 0xDF, 0xBD, 0x86}};
inline constexpr IID IID_IVideoWindow = {0xBD30A24C, 0x3E31, 0x4990, {0xAF, 0xED, 0x7C, 0x7A, 0xEA, 0xD6, 0xC6, 0x6A}};
inline constexpr IID IID_IFrameSource = {0xFADB8754, 0x78BF, 0x4139, {0x86, 0xE9, 0xE9, 0x4A, 0x3E, 0xC8, 0x89, 0x51}};
inline constexpr IID IID_IFrameSink = {0xC7A2380D, 0x3301, 0x4280, {0xBA, 0x9D, 0xE4, 0xA7, 0x9B, 0x55, 0x36, 0x08}};

// Pin categories, media and format types.
inline constexpr GUID PIN_CATEGORY_CAPTURE = {0x28D77998, 0x3F06, 0x48BF, {0x92, 0xFD, 0x84, 0x92, 0xD0, 0x9E, 0x23, 0x72}};
inline constexpr GUID PIN_CATEGORY_PREVIEW = {0x61BBEA1B, 0x23B9, 0x4B8B, {0xAF, 0xDD, 0x39, 0x41, 0xA6, 0x66, 0x1F, 0xA9}};
inline constexpr GUID MEDIATYPE_Video = {0x1E5F17BC, 0x6C45, 0x49C6, {0xBF, 0xD0, 0x4E, 0xB0, 0x6C, 0x8B, 0x15, 0xE5}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {0x6E3C0A41, 0x7B0D, 0x4C55, {0x9A, 0x61, 0x2F, 0x18, 0xD4, 0x07, 0xB3, 0x90}};
inline constexpr GUID FORMAT_VideoInfo = {0x3A5F9C12, 0x8E47, 0x4D0B, {0xB1, 0x6E, 0x90, 0x2C, 0x7D, 0x45, 0xA8, 0x1F}};
inline constexpr GUID FORMAT_None = {0x0F6B2E84, 0x51C9, 0x4A73, {0x8D, 0x2A, 0x6C, 0xE1, 0x39, 0x05, 0xF7, 0xB4}};

struct BITMAPINFOHEADER {
    DWORD biSize = sizeof(BITMAPINFOHEADER);
    LONG biWidth = 0;
    LONG biHeight = 0;  // negative: top row first
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    GUID formattype;
    ULONG cbFormat = 0;
    BYTE* pbFormat = nullptr;  // new BYTE[cbFormat]
    IUnknown* pUnk = nullptr;
};

// A new media type (and format block) of the stream's kind; free it with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const GUID& formatType, const VIDEOINFOHEADER* info);
// Frees the format block, releases the IUnknown and deletes the structure.
void DeleteMediaType(AM_MEDIA_TYPE* type);

enum FILTER_STATE : LONG { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

class IPropertyBag : public IUnknown {
public:
    virtual HRESULT Read(const char16_t* name, plat::VARIANT* value, void* errorLog) = 0;
    virtual HRESULT Write(const char16_t* name, const plat::VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

class IPersistPropertyBag : public IUnknown {
public:
    virtual HRESULT Load(IPropertyBag* bag, void* errorLog) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

class IBaseFilter : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;

protected:
    ~IBaseFilter() = default;
};

// The frames of a capture filter's stream, fetched by what was rendered from it.
struct FrameInfo {
    LONG width = 0;
    LONG height = 0;  // top row first
    std::uint16_t bitCount = 0;
    std::uint32_t number = 0;  // the source's frame number
};
class IFrameSource : public IUnknown {
public:
    // The newest frame while the filter runs: its bytes into out (resized) and what they are.
    virtual HRESULT FetchFrame(std::vector<std::uint8_t>& out, FrameInfo& info) = 0;

protected:
    ~IFrameSource() = default;
};
// A renderer's input: the source it reads from (null disconnects).
class IFrameSink : public IUnknown {
public:
    virtual HRESULT ConnectSource(IFrameSource* source) = 0;

protected:
    ~IFrameSink() = default;
};

class IGraphBuilder : public IUnknown {
public:
    // The graph keeps a reference and the name; a name in use gets a number appended.
    virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
    // The filter with an add-ref; VFW_E_NOT_FOUND when no filter has that name.
    virtual HRESULT FindFilterByName(const char16_t* name, IBaseFilter** out) = 0;

protected:
    ~IGraphBuilder() = default;
};
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);

class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;

protected:
    ~IMediaControl() = default;
};

// The owner of the video and its position: nothing is drawn on this platform.
class IVideoWindow : public IUnknown {
public:
    virtual HRESULT put_Owner(HWND owner) = 0;
    virtual HRESULT get_Owner(HWND* owner) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    virtual HRESULT put_MessageDrain(HWND drain) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;

protected:
    ~IVideoWindow() = default;
};

class IAMStreamConfig : public IUnknown {
public:
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;

protected:
    ~IAMStreamConfig() = default;
};

class ICaptureGraphBuilder2 : public IUnknown {
public:
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                                  void** out) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                                 IBaseFilter* sink) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};

// Registers the platform's capture filter, filter graph and capture graph builder with the
// process's class registry (idempotent).
void RegisterCaptureClasses();

} // namespace dshow
