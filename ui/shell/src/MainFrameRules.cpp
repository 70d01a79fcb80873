// Main window frame rules: minimum size, touch platform, window state in the registry.
#include "shell/MainFrameRules.h"
#include "common/Folders.h"
#include <QString>

namespace mainframe {

// Keeps the main window at or above its minimum size while it is being sized, decides whether the
// program runs as a touch platform, and stores the window's state and position in the registry.
// The size and touch rules work on their arguments alone, so ReadProductSuite fetches the text
// that DecideTouchPlatform judges. State and geometry lie under one key, and each reader depends
// on the value names its writer uses.
QRect ClampSizingRect(int edge, QRect rect) {
    int left = rect.left();
    int top = rect.top();
    // QRect::right() is left + width - 1, so the outer edge is worked out from the size: left 100
    // and width 300 give 400.
    int right = left + rect.width();
    int bottom = top + rect.height();
    if (right - left < kMinWidth) {
        if (edge == kBottom || edge == kBottomLeft)
            left = right - kMinWidth;
        else
            right = left + kMinWidth;
    }
    if (bottom - top < kMinHeight) {
        if (edge == kRight || edge == kTopRight)
            top = bottom - kMinHeight;
        else
            bottom = top + kMinHeight;
    }
    return QRect(left, top, right - left, bottom - top);
}

bool DecideTouchPlatform(const std::optional<std::u16string>& productSuite, bool embeddedPlatform) {
    bool touch = true;
    const QString suite =
        productSuite ? QString::fromUtf16(productSuite->data(), static_cast<qsizetype>(productSuite->size())).trimmed()
                     : QString();
    // A missing value and any other text both leave touch off; surrounding blanks and case make no
    // difference.
    if (!productSuite || suite.compare(QStringLiteral("EmbeddedNT"), Qt::CaseInsensitive) != 0) touch = false;
    if (embeddedPlatform) touch = true;
    return touch;
}

std::optional<std::u16string> ReadProductSuite() {
    std::u16string text;
    if (!ReadRegistryString(GetSettingsRootKey(), u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                            u"ProductSuite", text))
        return std::nullopt;
    return text;
}

plat::DWORD ReadState() {
    plat::DWORD state = 0;
    if (!ReadRegistryDword(GetSettingsRootKey(), kStateKey, u"State", state)) return kStateMaximised;
    // A missing or unknown value ends as maximised, so callers get one of two states.
    return state == kStateRestored ? kStateRestored : kStateMaximised;
}

void WriteState(plat::DWORD state) { WriteRegistryDword(GetSettingsRootKey(), kStateKey, u"State", state); }

QRect ReadGeometry() {
    plat::DWORD left = 0, top = 0, width = 0, height = 0;
    ReadRegistryDword(GetSettingsRootKey(), kStateKey, u"Left", left);
    ReadRegistryDword(GetSettingsRootKey(), kStateKey, u"Top", top);
    ReadRegistryDword(GetSettingsRootKey(), kStateKey, u"Width", width);
    ReadRegistryDword(GetSettingsRootKey(), kStateKey, u"Height", height);
    // A position left of the main monitor survives the unsigned storage: -8 is written as
    // 4294967288 and the cast brings back -8.
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height));
}

void WriteGeometry(const QRect& frame) {
    const plat::HKEY root = GetSettingsRootKey();
    WriteRegistryDword(root, kStateKey, u"Top", static_cast<plat::DWORD>(frame.top()));
    WriteRegistryDword(root, kStateKey, u"Left", static_cast<plat::DWORD>(frame.left()));
    WriteRegistryDword(root, kStateKey, u"Height", static_cast<plat::DWORD>(frame.height()));
    WriteRegistryDword(root, kStateKey, u"Width", static_cast<plat::DWORD>(frame.width()));
}

} // namespace mainframe
