// Tab bars with whole captions.
#include "platform/gui/TabCaptions.h"
#include <QProxyStyle>
#include <QTabBar>

namespace plat::gui {
namespace {

// The application's style with the slim caption margin; it follows the application's style.
class SlimTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 2 * kTabCaptionMargin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

void FitTabCaptions(QTabBar& bar) {
    if (!bar.findChild<SlimTabStyle*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* style = new SlimTabStyle;
        style->setParent(&bar);
        bar.setStyle(style);
    }
    bar.setElideMode(Qt::ElideNone);
    bar.setUsesScrollButtons(true);
    bar.setExpanding(false);
}

} // namespace plat::gui
