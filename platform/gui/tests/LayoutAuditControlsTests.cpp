// The layout audit sees what a user sees beyond captions and labels: a control covered by a widget
// at any depth, combo boxes, line edits, spin boxes, group-box titles and tab captions whose text
// does not fit, and chart texts outside their room or over each other or a marker line; the same
// controls at their own size pass.
#include "platform/gui/LayoutAudit.h"
#include "platform/gui/TabCaptions.h"
#include "platform/gui/TestApplication.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using plat::gui::LayoutFinding;
using plat::gui::PaintedChart;

// The parent owns the new widget, so cases hold plain pointers and delete nothing. The object name
// matters: it is what a finding reports and what a case compares with its control. Cases that pass
// a zero width or an empty rectangle resize the widget later, once the text that its size hint
// depends on is set.
template <typename T>
T* Make(QWidget* parent, const char* name, const QRect& rect) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(rect);
    return w;
}

// A chart that reports the texts and lines the test gives it.
class ProbeChart : public QWidget, public PaintedChart {
public:
    using QWidget::QWidget;
    // Each entry is the text, its rectangle and the room it must stay in, both rectangles in the
    // chart's own coordinates.
    std::vector<Label> labels;
    std::vector<QLine> markers;
    std::vector<Label> PaintedLabels() const override { return labels; }
    std::vector<QLine> MarkerLines() const override { return markers; }
};

// Room for the chart's texts: the chart less a column of tools at its right.
const QRect kChartRoom(0, 0, 300, 200);
// The frame covers x 40 to 259 and y 20 to 169; the peak labels in the cases below are placed
// against these edges.
const QRect kPlot(40, 20, 220, 150);

// The bar gets an empty rectangle because its size hint depends on its captions. The caller sets
// the geometry after the captions, elide mode and font are in place.
QTabBar* Tabs(QWidget* parent, const char* name, const QStringList& captions) {
    auto* bar = Make<QTabBar>(parent, name, QRect());
    for (const QString& caption : captions) bar->addTab(caption);
    return bar;
}

// One window to build and the verdict expected of it. A clean case still has to fill in a kind and
// a control to reach the last field; the test reads neither of them then.
struct Case {
    const char* what;
    std::function<void(QWidget*)> build;
    LayoutFinding::Kind kind;  // of every finding expected; none when clean
    const char* control;
    // Fault cases leave this out and so expect at least one finding.
    bool clean = false;
};

const QString kLong = QStringLiteral("Настройки коллиматора");

// Most faults stand next to a sound arrangement of the same control, so an audit that reported too
// much would fail as surely as one that missed something. The test compares all findings of a
// fault case with one kind and one control, so a window built here must not carry a second fault
// of another sort.
const Case kCases[] = {
    {"a button covered by a frame beside the frame that holds it",
     [](QWidget* p) {
         // The holder sits at the window's origin, so the button takes y 150 to 179 of the window,
         // and the cover starts at y 140. The cover is made later and therefore stacked above the
         // holder. It is a sibling of the holder, not of the button, which is why comparing the
         // button with its own siblings would find nothing.
         auto* holder = Make<QFrame>(p, "holder", QRect(0, 0, 300, 200));
         Make<QPushButton>(holder, "covered", QRect(20, 150, 100, 30))->setText(QStringLiteral("Сохранить"));
         Make<QFrame>(p, "cover", QRect(0, 140, 400, 100));
     },
     LayoutFinding::UnderSibling, "covered"},
    {"a button two frames down covered by a frame inside the outer frame",
     [](QWidget* p) {
         auto* outer = Make<QFrame>(p, "outer", QRect(0, 0, 400, 300));
         // In the outer frame's coordinates the button starts at 10 + 10 = 20 and takes x 20 to
         // 119, y 20 to 49. The panel starts at x 60, so it hides the right part of the button and
         // leaves the left in sight: partial cover counts too.
         auto* inner = Make<QWidget>(outer, "inner", QRect(10, 10, 300, 200));
         Make<QPushButton>(inner, "deep", QRect(10, 10, 100, 30))->setText(QStringLiteral("ОК"));
         Make<QFrame>(outer, "panel", QRect(60, 0, 200, 100));
     },
     LayoutFinding::UnderSibling, "deep"},
    {"a frame made later beside the button's frame, but clear of the button",
     [](QWidget* p) {
         auto* holder = Make<QFrame>(p, "holder", QRect(0, 0, 300, 200));
         // The button starts at y 20, far above the cover at y 150. The cover does overlap the
         // holder, which runs down to y 199, so this case also requires that a covered container
         // with nothing readable under the cover is not reported.
         auto* button = Make<QPushButton>(holder, "clear", QRect(20, 20, 0, 0));
         button->setText(QStringLiteral("ОК"));
         button->resize(button->sizeHint());
         Make<QFrame>(p, "cover", QRect(0, 150, 400, 100));
     },
     LayoutFinding::TextClipped, "", true},
    {"a combo box narrower than its longest item",
     [](QWidget* p) {
         auto* combo = Make<QComboBox>(p, "combo", QRect(10, 10, 0, 0));
         // The first item added becomes the current one, so the box displays the short text. The
         // finding has to come from the long item, which the user sees only after choosing it.
         combo->addItems({QStringLiteral("ОК"), kLong});
         combo->resize(combo->sizeHint().width() / 2, combo->sizeHint().height());
     },
     LayoutFinding::TextClipped, "combo"},
    {"a combo box at its own size",
     [](QWidget* p) {
         auto* combo = Make<QComboBox>(p, "combo", QRect(10, 10, 0, 0));
         combo->addItems({QStringLiteral("ОК"), kLong});
         // The hint is read after the items are added, because a combo box that has not been shown
         // yet sizes itself by its contents.
         combo->resize(combo->sizeHint());
     },
     LayoutFinding::TextClipped, "", true},
    {"a line edit narrower than its text",
     [](QWidget* p) { Make<QLineEdit>(p, "edit", QRect(10, 10, 60, 30))->setText(kLong); }, LayoutFinding::TextClipped, "edit"},
    {"a line edit with room for its text",
     [](QWidget* p) {
         auto* edit = Make<QLineEdit>(p, "edit", QRect(10, 10, 0, 30));
         edit->setText(QStringLiteral("12.5"));
         // A line edit's size hint is room for about 17 characters whatever its text is, so the
         // four characters here fit easily.
         edit->resize(edit->sizeHint().width(), edit->sizeHint().height());
     },
     LayoutFinding::TextClipped, "", true},
    {"a line edit holding a folder longer than its field, which it scrolls through",
     [](QWidget* p) {
         // Both paths are wider than the 100-pixel field, yet no finding is expected, while the
         // caption in the "edit" case is reported. One path has forward slashes and the other a
         // drive letter with backslashes, so both spellings have to be accepted.
         Make<QLineEdit>(p, "folder", QRect(10, 10, 100, 30))->setText(QStringLiteral("/data/Quelva Systems/Profiles/AB1234/Export"));
         Make<QLineEdit>(p, "drive", QRect(10, 50, 100, 30))->setText(QStringLiteral("C:\\Profiles\\AB1234\\Export"));
     },
     LayoutFinding::TextClipped, "", true},
    {"a spin box too narrow for the top of its range",
     [](QWidget* p) {
         auto* spin = Make<QSpinBox>(p, "spin", QRect(10, 10, 0, 0));
         spin->setRange(0, 100000000);
         spin->setSuffix(QStringLiteral(" с"));
         // Taken after the range and the suffix are set, because a spin box computes its hint from
         // the texts at the ends of its range together with the suffix.
         const QSize fits = spin->sizeHint();
         spin->setValue(5);
         // The width loses four digits of the nine in 100000000, while the value on display is
         // just 5. The fault is therefore not in the text now shown but in what the box could come
         // to show.
         spin->resize(fits.width() - QFontMetrics(spin->font()).horizontalAdvance(QStringLiteral("0000")), fits.height());
     },
     LayoutFinding::TextClipped, "spin"},
    {"a spin box at its own size",
     [](QWidget* p) {
         auto* spin = Make<QDoubleSpinBox>(p, "spin", QRect(10, 10, 0, 0));
         spin->setRange(0, 99999);
         // Decimals widen the longest text, 99999.00, so they have to be set before the hint is
         // read on the next line.
         spin->setDecimals(2);
         spin->resize(spin->sizeHint());
     },
     LayoutFinding::TextClipped, "", true},
    {"a group box narrower than its title",
     [](QWidget* p) { Make<QGroupBox>(p, "group", QRect(10, 10, 90, 80))->setTitle(kLong); }, LayoutFinding::TextClipped,
     "group"},
    {"a group box with room for its title",
     [](QWidget* p) {
         auto* box = Make<QGroupBox>(p, "group", QRect(10, 10, 0, 80));
         box->setTitle(kLong);
         // A group box counts its title in its minimum size hint, so the title must be set first.
         // The height stays at 80.
         box->resize(box->minimumSizeHint().width(), 80);
     },
     LayoutFinding::TextClipped, "", true},
    {"a tab bar that elides its captions",
     [](QWidget* p) {
         auto* bar = Tabs(p, "tabs", {QStringLiteral("Test Time"), kLong, QStringLiteral("Опция Сплавы")});
         // With scroll buttons allowed, a narrow bar could keep its tabs whole and scroll them.
         // Turning them off makes the tabs shrink, and the elide mode then cuts their captions.
         bar->setUsesScrollButtons(false);
         bar->setElideMode(Qt::ElideRight);
         bar->setGeometry(0, 0, bar->sizeHint().width() / 2, bar->sizeHint().height());
     },
     LayoutFinding::TextClipped, "tabs"},
    {"a tab bar with room for every caption",
     [](QWidget* p) {
         auto* bar = Tabs(p, "tabs", {QStringLiteral("Test Time"), kLong});
         // Eliding stays on here as well, so the clean result comes from the room the bar has and
         // not from eliding being off.
         bar->setElideMode(Qt::ElideRight);
         bar->setGeometry(QRect(QPoint(0, 0), bar->sizeHint()));
     },
     LayoutFinding::TextClipped, "", true},
    {"tabs fitted to their captions in a bar too narrow for all of them",
     [](QWidget* p) {
         auto* bar = Tabs(p, "tabs", {QStringLiteral("Test Time"), kLong, QStringLiteral("Опция Сплавы"), kLong});
         QFont font = bar->font();
         font.setPixelSize(16);
         bar->setFont(font);
         // Called after the captions and the 16-pixel font are set, since the width of a caption
         // depends on both.
         plat::gui::FitTabCaptions(*bar);
         bar->setGeometry(0, 0, 300, bar->sizeHint().height());
     },
     LayoutFinding::TextClipped, "", true},
    {"a peak label past the plot frame",
     [](QWidget* p) {
         auto* chart = Make<ProbeChart>(p, "chart", QRect(0, 0, 400, 300));
         // The label spans x 240 to 279 and the plot frame ends at x 259, so its last 20 pixels
         // are outside. Vertically it fits, y 30 to 43 within 20 to 169.
         chart->labels = {{QStringLiteral("Pm Ka"), QRect(240, 30, 40, 14), kPlot}};
     },
     LayoutFinding::LabelOutside, "chart"},
    {"an axis title past the chart's room",
     [](QWidget* p) {
         auto* chart = Make<ProbeChart>(p, "chart", QRect(0, 0, 400, 300));
         // The title would end at 250 + 90 = 340. That is past the room's 300 but still within the
         // 400-pixel widget, so the finding has to come from the room given with the label and not
         // from the widget's edge.
         chart->labels = {{QStringLiteral("Энергия (кэВ)"), QRect(250, 180, 90, 14), kChartRoom}};
     },
     LayoutFinding::LabelOutside, "chart"},
    {"two peak labels over each other",
     [](QWidget* p) {
         auto* chart = Make<ProbeChart>(p, "chart", QRect(0, 0, 400, 300));
         // The first label spans x 100 to 139 and y 30 to 43, the second x 130 to 169 and y 36 to
         // 49, so they share 10 by 8 pixels. Both lie inside the plot frame, which keeps a
         // LabelOutside finding out of this case.
         chart->labels = {{QStringLiteral("Fe Ka"), QRect(100, 30, 40, 14), kPlot},
                          {QStringLiteral("Co Ka"), QRect(130, 36, 40, 14), kPlot}};
     },
     LayoutFinding::LabelOverlap, "chart"},
    {"a marker line across a peak label",
     [](QWidget* p) {
         auto* chart = Make<ProbeChart>(p, "chart", QRect(0, 0, 400, 300));
         chart->labels = {{QStringLiteral("Fe Ka"), QRect(100, 30, 40, 14), kPlot}};
         // The line at x 95 passes 5 pixels left of the label and is harmless; the one at x 120
         // runs through it. A line over a label has the same kind as two labels over each other.
         chart->markers = {QLine(95, 20, 95, 170), QLine(120, 20, 120, 170)};
     },
     LayoutFinding::LabelOverlap, "chart"},
    {"labels apart, inside their room and clear of the lines",
     [](QWidget* p) {
         auto* chart = Make<ProbeChart>(p, "chart", QRect(0, 0, 400, 300));
         chart->labels = {{QStringLiteral("Fe Ka"), QRect(100, 30, 40, 14), kPlot},
                          {QStringLiteral("Co Ka"), QRect(150, 30, 40, 14), kPlot},
                          {QStringLiteral("Энергия (кэВ)"), QRect(120, 180, 90, 14), kChartRoom}};
         // The lines run in the gaps around the labels at x 100 to 139 and 150 to 189. The lines
         // at 145 and 195 are also within the x range of the axis title, 120 to 209, but they end
         // at y 170, above its top at 180.
         chart->markers = {QLine(95, 20, 95, 170), QLine(145, 20, 145, 170), QLine(195, 40, 195, 170)};
     },
     LayoutFinding::TextClipped, "", true},
};

TEST(LayoutAuditControls, FindsEachFaultAndPassesTheControlAtItsOwnSize) {
    // Qt needs an application object before the first widget is created.
    plat::gui::TestApplication();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        // The controls are built before the window is shown, so they become visible together with
        // it; a child added to a window already on screen stays hidden until it is shown itself.
        c.build(window.get());
        window->show();
        QCoreApplication::processEvents();
        const std::vector<LayoutFinding> findings = plat::gui::AuditLayout(*window);
        if (c.clean) {
            // The streamed text is evaluated only when the check fails, that is when there is a
            // finding, so front() is not called on an empty list.
            EXPECT_TRUE(findings.empty()) << findings.front().Describe().toStdString();
            continue;
        }
        // Needed because the loop below would pass without checking anything on an empty list. A
        // failure here leaves the whole test, so the cases after it do not run.
        ASSERT_FALSE(findings.empty());
        for (const LayoutFinding& finding : findings) {
            EXPECT_EQ(finding.kind, c.kind) << finding.Describe().toStdString();
            EXPECT_EQ(finding.objectName.toStdString(), c.control) << finding.Describe().toStdString();
        }
    }
}

// A finding names the tab or the chart text by its caption, where the user sees it.
TEST(LayoutAuditControls, AFindingNamesTheCutCaptionAndWhereItIs) {
    plat::gui::TestApplication();
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    // The offset of (50, 40) makes window coordinates differ from those of the controls, so the
    // rectangles below show which of the two a finding uses.
    auto* holder = Make<QWidget>(window.get(), "holder", QRect(50, 40, 300, 200));
    auto* bar = Tabs(holder, "tabs", {QStringLiteral("ОК"), kLong});
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideRight);
    bar->setGeometry(0, 0, bar->sizeHint().width() * 2 / 3, bar->sizeHint().height());
    auto* chart = Make<ProbeChart>(holder, "chart", QRect(0, 60, 300, 140));
    // The label ends at 250 + 60 = 310, past its room, which ends at 280.
    chart->labels = {{QStringLiteral("Pm Ka"), QRect(250, 10, 60, 14), QRect(0, 0, 280, 140)}};
    window->show();
    QCoreApplication::processEvents();
    const std::vector<LayoutFinding> findings = plat::gui::AuditLayout(*window);
    // The exact count guards the indexing below and also says that the short first tab gives no
    // finding of its own.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].text, kLong);
    // The bar is at the holder's origin, so moving the tab's rectangle by the holder's offset
    // gives window coordinates.
    EXPECT_EQ(findings[0].rect, bar->tabRect(1).translated(50, 40));
    EXPECT_EQ(findings[1].text, QStringLiteral("Pm Ka"));
    // The window position adds up the chart and the holder: x is 250 + 0 + 50 = 300 and y is 10 +
    // 60 + 40 = 110.
    EXPECT_EQ(findings[1].rect, QRect(300, 110, 60, 14));
    // For a label outside its room the second rectangle is the room, moved to window coordinates
    // in the same way: (0 + 50, 60 + 40).
    EXPECT_EQ(findings[1].other, QRect(50, 100, 280, 140));
    EXPECT_NE(findings[1].Describe().indexOf(QStringLiteral("chart label outside its room")), -1);
}

} // namespace
