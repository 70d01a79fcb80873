// Tab bars whose captions read whole in the font they are given: each tab as wide as its caption
// with a slim margin, never elided, and the bar's arrows for the tabs that find no room side by
// side (as a tab control of fixed-width tabs scrolls).
#pragma once
#include "platform/Types.h"

class QTabBar;

namespace plat::gui {

// The margin beside a caption, on each side.
inline constexpr int kTabCaptionMargin = 6;

QUELVA_EXPORT void FitTabCaptions(QTabBar& bar);

} // namespace plat::gui
