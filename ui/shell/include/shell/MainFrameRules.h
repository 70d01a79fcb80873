// The main window's frame rules as plain functions: the touch-platform decision, the minimum
// size kept while the user drags an edge, and the stored window state.
#pragma once
#include "platform/Registry.h"
#include <QRect>
#include <optional>
#include <string>

namespace mainframe {

inline constexpr int kMinWidth = 807;
inline constexpr int kMinHeight = 645;

// The sides of a sizing drag (WMSZ_*).
enum SizingEdge { kLeft = 1, kRight, kTop, kTopLeft, kTopRight, kBottom, kBottomLeft, kBottomRight };

// Holds the dragged rectangle at the minimum size (807 x 645), moving the edges the frame moves.
QRect ClampSizingRect(int edge, QRect rect);

// Touch when the product suite (read from the registry, absent when missing) is "EmbeddedNT"
// (trimmed, any case) or the system says it runs embedded.
bool DecideTouchPlatform(const std::optional<std::u16string>& productSuite, bool embeddedPlatform);
// Reads "ProductSuite" of SYSTEM\CurrentControlSet\Control\ProductOptions under the settings root.
std::optional<std::u16string> ReadProductSuite();

// "State" values.
inline constexpr plat::DWORD kStateMaximised = 3;
inline constexpr plat::DWORD kStateMinimised = 6;
inline constexpr plat::DWORD kStateRestored = 9;
inline constexpr const char16_t* kStateKey = u"software\\quelva2\\PCUI";

// "State", 3 when missing; anything but 3 or 9 counts as 3.
plat::DWORD ReadState();
void WriteState(plat::DWORD state);
// "Left", "Top", "Width", "Height" (0 each when missing).
QRect ReadGeometry();
void WriteGeometry(const QRect& frame);

} // namespace mainframe
