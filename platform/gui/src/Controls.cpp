// Dialog units from the dialog font.
#include "platform/gui/Controls.h"
#include <QFontMetrics>
#include <cmath>

namespace plat::gui {
namespace {

// MulDiv: a x b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
    const double v = static_cast<double>(a) * b / c;
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

} // namespace

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int DluToPixelsX(int dlu, DialogBaseUnits base) { return MulDiv(dlu, base.x, 4); }

int DluToPixelsY(int dlu, DialogBaseUnits base) { return MulDiv(dlu, base.y, 8); }

QRect DluRect(int x, int y, int width, int height, DialogBaseUnits base) {
    return QRect(DluToPixelsX(x, base), DluToPixelsY(y, base), DluToPixelsX(width, base), DluToPixelsY(height, base));
}

} // namespace plat::gui
