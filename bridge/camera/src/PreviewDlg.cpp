// The preview window object and its self-deletion.
#include "camera/PreviewDlg.h"

std::atomic<int> CPreviewDlg::live_{0};

namespace {
// The dialog font's base units ("MS Shell Dlg", 8 points): 6 × 13 pixels per 4 × 8 units.
int DluToPixelsX(int dlu) { return (dlu * 6 + 2) / 4; }
int DluToPixelsY(int dlu) { return (dlu * 13 + 4) / 8; }
} // namespace

CPreviewDlg::CPreviewDlg(dshow::HWND parent) : parent_(parent) { ++live_; }

CPreviewDlg::~CPreviewDlg() { --live_; }

bool CPreviewDlg::Create(int templateId, dshow::HWND parent) {
    if (templateId != kTemplateId || created_) {
        return false;
    }
    parent_ = parent;
    caption_ = u"Preview";
    rect_ = {0, 0, DluToPixelsX(kWidthDlu), DluToPixelsY(kHeightDlu)};
    visible_ = false;
    created_ = true;
    return true;
}

dshow::HWND CPreviewDlg::GetSafeHwnd() const { return created_ ? const_cast<CPreviewDlg*>(this) : nullptr; }

void CPreviewDlg::GetWindowRect(dshow::RECT* rect) const {
    if (rect != nullptr) {
        *rect = rect_;
    }
}

void CPreviewDlg::DestroyWindow() {
    if (!created_) {
        return;
    }
    created_ = false;
    visible_ = false;
    PostNcDestroy();
}

void CPreviewDlg::PostNcDestroy() { delete this; }
