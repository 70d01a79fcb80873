// Report layout: where each block of a printed result goes, in printer units.
#include "results/ReportLayout.h"
#include "platform/gui/MeasuringDc.h"
#include <algorithm>
#include <cmath>
#include <utility>

using plat::gui::DeviceContext;
using plat::gui::Font;
using plat::gui::Image;
using plat::gui::Point;
using plat::gui::Rect;
using plat::gui::Size;

namespace report {
namespace {

// Lays out printed results on a device context in two ways. PrintFullPage puts one result on a
// page, carrying a running y down through logo, title, table, test information, image, spectrum
// and signature, and may flow the spectrum to a new page. CompactLayout packs short blocks into
// columns and keeps its place in x_ and y_ between PrintBlock calls; Start must supply the line
// sizes first, and again after PrintBlock has answered true for a full page. Both ways share the
// fonts and DrawTestInfo, whose line count BlockHeight repeats.
constexpr int FW_MEDIUM = 500;
constexpr int kDashStep = 50;
constexpr int kDashRun = 1500;

// A printed line holds at most 255 characters; a longer one is cut there.
std::u16string Line(std::u16string_view text) { return std::u16string(text.substr(0, kMaxLine)); }

void Text(DeviceContext& dc, int x, int y, std::u16string_view text) { dc.TextOut(x, y, Line(text)); }

// The test-information lines from (x, y) down; answers the y below the last.
int DrawTestInfo(DeviceContext& dc, int x, int y, int lineHeight, int tabStop, bool compact,
                 const ReportContent& content, const ReportTexts& texts) {
    // The fixed lines below take 2 + 1 + 2 + 1 = 6 line heights and each field one more.
    // BlockHeight counts on this sum, so a line added here must be added there.
    dc.SelectFont(TitleFont(compact));
    Text(dc, x, y, texts.testInfo);
    y += 2 * lineHeight;
    dc.SelectFont(TextFont(compact));
    Text(dc, x, y, content.modeLine);
    y += lineHeight;
    Text(dc, x, y, content.serialLine);
    y += 2 * lineHeight;
    // Header and rows use the same tab stop and the same starting x, so the values stand under
    // their heading in whichever column x lies.
    dc.TabbedTextOut(x, y, Line(texts.fieldHeader), tabStop, x);
    y += lineHeight;
    for (const auto& [label, value] : content.fields) {
        dc.TabbedTextOut(x, y, Line(label + u"\t" + value), tabStop, x);
        y += lineHeight;
    }
    return y;
}

Rect At(int x, int y, Size size) { return Rect{x, y, x + size.cx, y + size.cy}; }

// The camera image with its crop and marks at (x, y); answers its printed height.
int DrawImage(DeviceContext& dc, int x, int y, const ReportContent& content) {
    // The caller must have checked that content.image holds a picture; PrintFullPage does so.
    Image image = *content.image;
    Rect source{0, 0, image.width, image.height};
    // With flag bit 0 set, a landscape picture is reduced to its centred square and mirrored. For
    // 640 x 480 the side is 480 and the left edge (640 - 480) / 2 = 80, so the source runs from 80
    // to 560.
    if ((content.geometry.flags & 1) && image.width > image.height) {
        const int side = image.height;
        source = Rect{(image.width - side) / 2, 0, (image.width - side) / 2 + side, side};
        FlipAntiDiagonal(image, source);
    }
    const Size size = ScaledSize(image.width, image.height, kImageHeight);
    const Rect dest = At(x, y, size);
    dc.StretchImage(dest, image, CropSource(source, content.geometry));
    const Marks marks = ImageMarks(dest, content.geometry);
    // The marks change the pen, so the caller's pen is kept here and selected again at the end.
    const plat::gui::Pen old = dc.CurrentPen();
    for (const MarkLine& line : marks.lines) {
        dc.SelectPen(plat::gui::Pen{plat::gui::PS_SOLID, line.width, kMarkColour});
        dc.MoveTo(line.from.x, line.from.y);
        dc.LineTo(line.to.x, line.to.y);
    }
    if (marks.ellipse) {
        dc.SelectPen(plat::gui::Pen{plat::gui::PS_SOLID, 30, kMarkColour});
        dc.Ellipse(*marks.ellipse);
    }
    dc.SelectPen(old);
    return size.cy;
}

} // namespace

Font TitleFont(bool compact) { return Font{u"Franklin Gothic", compact ? 95 : 110, plat::gui::FW_BOLD}; }

Font TextFont(bool compact) { return Font{u"Franklin Gothic", compact ? 75 : 90, FW_MEDIUM}; }

// Prefers a whole-number enlargement: height 480 for a target of 1000 gives scale 2 and a printed
// height of 960, provided the doubled width stays within kMaxWidth. If even scale 1 is too large,
// the smaller of the two fractional factors is used, which keeps both limits.
Size ScaledSize(int width, int height, int targetHeight) {
    // An empty picture would otherwise divide by zero below.
    if (width <= 0 || height <= 0) return Size{0, 0};
    int scale = targetHeight / height;
    if (width * scale > kMaxWidth) scale = kMaxWidth / width;
    if (scale > 0) return Size{width * scale, height * scale};
    const double factor = std::min(static_cast<double>(targetHeight) / height, static_cast<double>(kMaxWidth) / width);
    // A very long, thin picture could round down to 0 on one side; it keeps at least one unit.
    return Size{std::max(1, static_cast<int>(width * factor)), std::max(1, static_cast<int>(height * factor))};
}

// Crop edges are percentages of the half size, measured from the centre: -100 is the left or top
// edge, 100 the right or bottom. With source.left 80 and width 480, edges -50 and 50 give 80 + 120
// = 200 and 80 + 360 = 440. Vertical edges are counted from 0, so the source must start at the top
// of the image, as both rectangles built in DrawImage do.
Rect CropSource(const Rect& source, const CameraImageGeometry& g) {
    const int* crop = g.crop;
    // The full crop returns early because halving loses a pixel on odd sizes: width 481 would come
    // back as 480.
    if (crop[0] == -100 && crop[1] == -100 && crop[2] == 100 && crop[3] == 100) return source;
    const int halfWidth = source.Width() / 2;
    const int halfHeight = source.Height() / 2;
    auto part = [](int half, int edge) { return static_cast<int>(half * (edge + 100) / 100.0); };
    return Rect{source.left + part(halfWidth, crop[0]), part(halfHeight, crop[1]), source.left + part(halfWidth, crop[2]),
                part(halfHeight, crop[3])};
}

// Mirrors the square in place across the diagonal from bottom left to top right. The inner loop
// stops short of that diagonal, so each pair is swapped once; running over the whole square would
// swap everything back. For d = 3 the pairs are (0,0)-(2,2), (1,0)-(2,1) and (0,1)-(1,2).
void FlipAntiDiagonal(Image& image, const Rect& square) {
    const int d = std::min(square.Width(), square.Height());
    for (int y = 0; y < d; ++y)
        for (int x = 0; x + y < d - 1; ++x)
            std::swap(image.At(square.left + x, square.top + y), image.At(square.left + d - 1 - y, square.top + d - 1 - x));
}

// Works out the marks in printer units without drawing. Bits 0 and 1 of cursorKind are tested
// separately, so cross and ellipse can appear together.
Marks ImageMarks(const Rect& dest, const CameraImageGeometry& g) {
    Marks marks;
    const int d = dest.Width();
    const int h = dest.Height();
    const int cx = dest.left + d / 2;
    const int cy = dest.top + h / 2;
    if (g.cursorKind & 1) {
        marks.lines.push_back({{cx, dest.top}, {cx, dest.bottom}, 10});
        marks.lines.push_back({{dest.left, cy}, {dest.right, cy}, 10});
        // The heavy bars reach a percentage of the half size from the centre: h = 800 and
        // cursorSize[1] = 25 give 400 * 25 / 100 = 100 up and down.
        const int dy = (h / 2) * g.cursorSize[1] / 100;
        const int dx = (d / 2) * g.cursorSize[0] / 100;
        marks.lines.push_back({{cx, cy - dy}, {cx, cy + dy}, 30});
        marks.lines.push_back({{cx - dx, cy}, {cx + dx, cy}, 30});
    }
    // An empty crop band gives the ellipse no width to scale by.
    const int band = g.crop[2] - g.crop[0];
    if ((g.cursorKind & 2) && band != 0) {
        const int px = g.cursorOffset[0];
        const int py = g.cursorOffset[1];
        const int sx = g.cursorSize[0];
        const int sy = g.cursorSize[1];
        // Horizontally the position is scaled by the crop band. With d = 1000, px = 0 and sx = 10,
        // the full crop (band 200) gives 450 to 550 from the left edge, and a crop of -50 to 50
        // (band 100) gives 400 to 600.
        marks.ellipse = Rect{dest.left + d * (px - g.crop[0] - sx) / band, dest.top + h * (py + 100 - sy) / 200,
                             dest.left + d * (px - g.crop[0] + sx) / band, dest.top + h * (py + sy + 100) / 200};
    }
    return marks;
}

int PrintFullPage(DeviceContext& dc, const PrintOptions& options, const ReportContent& content,
                  const ReportTexts& texts, const std::function<bool()>& nextPage) {
    // Measured before a font is selected here, so the line height and character width follow the
    // font the caller left in dc.
    const plat::gui::TextMetrics metrics = dc.GetTextMetrics();
    const int lineHeight = metrics.height;
    const int charWidth = metrics.aveCharWidth;
    const int x = kMargin;
    int y = kMargin;
    dc.SetTextColor(0);
    dc.SetBkMode(plat::gui::TRANSPARENT);
    dc.SelectFont(TitleFont(false));
    if (options.logo) {
        if (content.logo && !content.logo->IsNull()) {
            const Size size = ScaledSize(content.logo->width, content.logo->height, kLogoHeight);
            dc.StretchImage(At(x, y, size), *content.logo, Rect{0, 0, content.logo->width, content.logo->height});
            y += size.cy;
        }
        // A requested logo that has no picture still leaves one blank line.
        y += lineHeight;
    }
    if (options.title) {
        Text(dc, x, y, options.titleText.empty() ? texts.defaultTitle : options.titleText);
        y += 2 * lineHeight;
    }
    const int blockTop = y;
    if (options.result) {
        Text(dc, x, y, texts.results);
        y += lineHeight;
        dc.SelectFont(TextFont(false));
        // drawTable takes y before x and answers the height it used, not the new y.
        y += content.drawTable(dc, y, x, false) + lineHeight;
    }
    const int infoX = options.result ? kInfoColumn : x;
    const int infoTop = options.result ? blockTop : y;
    int infoEnd = infoTop;
    if (options.testInfo)
        infoEnd = DrawTestInfo(dc, infoX, infoTop, lineHeight, 20 * charWidth, false, content, texts);
    if (content.hasDisplayName && options.image && content.image && !content.image->IsNull()) {
        // With both table and test information printed, the picture goes under the shorter column:
        // if the table ends at 2000 and the information at 1400, it starts one line below 1400 on
        // the right. With just one of them it stands beside that block, and with neither at the
        // left margin.
        Point place{x, y};
        if (options.result && options.testInfo) {
            if (y > infoEnd) place = Point{infoX, infoEnd + lineHeight};
        } else if (options.result || options.testInfo) {
            place = Point{kInfoColumn, blockTop};
        }
        const int bottom = place.y + DrawImage(dc, place.x, place.y, content) + lineHeight;
        y = std::max(y, bottom);
    }
    // Until here y followed the left column and the picture; what follows spans the page and must
    // clear the test information too.
    y = std::max(y, infoEnd);
    if (options.spectrum) {
        // The three lines are the blank one above the heading and the two from the heading to the
        // chart. Without nextPage, or if it answers false, the chart stays on this page in
        // whatever room is left.
        const int room = kSpectrumBottom - (y + 3 * lineHeight + (options.signature ? kSignatureRoom : 0));
        const bool flowed = room < kMinSpectrumHeight && nextPage && nextPage();
        if (flowed) {
            // Cancels the blank line added next, so the heading lands exactly on the top margin.
            y = kMargin - lineHeight;
            dc.SetTextColor(0);
            dc.SetBkMode(plat::gui::TRANSPARENT);
        }
        y += lineHeight;
        dc.SelectFont(TitleFont(false));
        Text(dc, x, y, texts.spectrum);
        y += 2 * lineHeight;
        const int top = y + (options.signature ? kSignatureRoom : 0);
        const int height = flowed ? kFlowedSpectrumHeight : kSpectrumBottom - top;
        // No room left above the chart's bottom: no chart.
        if (height > 0) {
            if (std::optional<Image> chart = content.spectrum ? content.spectrum(height) : std::nullopt; chart && !chart->IsNull())
                dc.StretchImage(Rect{x, y, x + 90 * charWidth, y + height}, *chart, Rect{0, 0, chart->width, chart->height});
            // The height is used up even when no chart came back, so the signature keeps its
            // place.
            y += height;
        }
    }
    if (options.signature) {
        Text(dc, x, y + kSignatureGap,
             texts.signature + u":______________________________" + texts.date + u":_____________________________");
        y += 2 * lineHeight;
    }
    return y;
}

void CompactLayout::Start(const plat::gui::TextMetrics& metrics) {
    lineHeight_ = metrics.height;
    charWidth_ = metrics.aveCharWidth;
    x_ = y_ = kMargin;
}

// Zeroes the line sizes, so Start has to run before another block is printed. The constant answer
// lets PrintBlock return it directly as its page-full result.
bool CompactLayout::PageFull() {
    lineHeight_ = charWidth_ = 0;
    x_ = y_ = kMargin;
    return true;
}

// Must add up the same steps as PrintBlock: heading line, table and blank line, then the test
// information. The table height comes from running drawTable on a MeasuringDc instead of dc.
int CompactLayout::BlockHeight(DeviceContext& dc, const PrintOptions& options, const ReportContent& content) const {
    int height = 0;
    if (options.result) {
        plat::gui::MeasuringDc measure(dc);
        measure.SelectFont(TextFont(true));
        height += lineHeight_ + content.drawTable(measure, 0, 0, true) + lineHeight_;
    }
    if (options.testInfo) height += lineHeight_ * (6 + static_cast<int>(content.fields.size()));
    return height;
}

bool CompactLayout::PrintBlock(DeviceContext& dc, const PrintOptions& options, const ReportContent& content,
                               const ReportTexts& texts) {
    // True means the block has not been drawn and still has to go on the next page.
    if (x_ >= kLastColumnEnd) return PageFull();
    const int lineHeight = lineHeight_;
    dc.SetTextColor(0);
    dc.SetBkMode(plat::gui::TRANSPARENT);
    dc.SelectFont(TitleFont(true));
    if (y_ != kMargin) y_ += kBlockGap;
    // The block's own height decides; one taller than a column stays at the top of an empty one.
    if (y_ != kMargin && y_ + BlockHeight(dc, options, content) >= kColumnBottom) {
        y_ = kMargin;
        x_ += kColumnWidth;
        if (x_ >= kLastColumnEnd) return PageFull();
    }
    if (options.result) {
        Text(dc, x_, y_, texts.results);
        y_ += lineHeight;
        dc.SelectFont(TextFont(true));
        y_ += content.drawTable(dc, y_, x_, true) + lineHeight;
    }
    if (options.testInfo) y_ = DrawTestInfo(dc, x_, y_, lineHeight, 10 * charWidth_, true, content, texts);
    // Thirty dashes, 1500 / 50, close the block. y_ stays on their line; the next block in this
    // column starts kBlockGap below it.
    for (int dash = x_; dash < x_ + kDashRun; dash += kDashStep) dc.TextOut(dash, y_, u"-");
    // This may step past the last column. The answer is still false because this block was
    // printed; the next call finds the page full.
    if (y_ >= (options.testInfo ? kInfoColumnBottom : kColumnBottom)) {
        y_ = kMargin;
        x_ += kColumnWidth;
    }
    return false;
}

} // namespace report
