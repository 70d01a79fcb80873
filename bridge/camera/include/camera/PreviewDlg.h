// The hidden window that owns the camera's video during a preview: dialog template 129
// ("Preview", 142 × 162 dialog units at 0, 0, popup with caption, not visible). A window object of
// the camera thread, not a widget: nothing is drawn on this platform. Created modeless; destroying
// its window deletes the object, so its owner never deletes it.
#pragma once
#include "devices/DirectShow.h"
#include <atomic>
#include <string>

class CPreviewDlg {
public:
    static constexpr int kTemplateId = 129;
    static constexpr unsigned kStyle = 0x80C00048u;  // WS_POPUP | WS_CAPTION | DS_SETFONT | DS_FIXEDSYS
    static constexpr int kWidthDlu = 142;
    static constexpr int kHeightDlu = 162;

    explicit CPreviewDlg(dshow::HWND parent = nullptr);
    CPreviewDlg(const CPreviewDlg&) = delete;
    CPreviewDlg& operator=(const CPreviewDlg&) = delete;

    // Creates the window from the template (modeless, hidden); false for another template.
    bool Create(int templateId, dshow::HWND parent);
    // The window handle while it exists, else null.
    dshow::HWND GetSafeHwnd() const;
    void ShowWindow(bool show) { visible_ = show; }
    bool IsWindowVisible() const { return visible_; }
    // The window's rectangle in screen coordinates (pixels of the template's font).
    void GetWindowRect(dshow::RECT* rect) const;
    const std::u16string& Caption() const { return caption_; }
    // Destroys the window; the object deletes itself afterwards (PostNcDestroy).
    void DestroyWindow();

    // Dialog objects alive in the process (for tests of the self-deletion).
    static int LiveCount() { return live_.load(); }

private:
    ~CPreviewDlg();
    void PostNcDestroy();

    dshow::HWND parent_;
    bool created_ = false;
    bool visible_ = false;
    std::u16string caption_;
    dshow::RECT rect_;
    static std::atomic<int> live_;
};
