// The printed result report in printer units: a full page for one result (logo, title, results
// table, test information, the camera image with its marks, the spectrum chart and a signature
// line) and compact blocks of several results in three columns a page. Everything is drawn
// through a device context, so a recording context shows the layout; scales, crop and marks are
// plain functions.
#pragma once
#include "interfaces/QelSystem.h"
#include "platform/gui/DeviceContext.h"
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Which blocks a report prints, and its title and logo.
struct PrintOptions {
    bool title = false;
    bool logo = false;
    bool result = false;
    bool signature = false;
    bool testInfo = false;
    bool spectrum = false;
    bool image = false;
    std::u16string titleText;
    std::u16string logoFilename;
    std::u16string logoFilePath;

    bool AnyOn() const { return title || logo || result || signature || testInfo || spectrum || image; }
};

// The string-table texts the report prints.
struct ReportTexts {
    std::u16string defaultTitle;  // 506
    std::u16string results;       // 507
    std::u16string testInfo;      // 508
    std::u16string fieldHeader;   // 511
    std::u16string spectrum;      // 107
    std::u16string signature;     // 512
    std::u16string date;          // 230
};

// What one result gives its report.
struct ReportContent {
    // Draws the results table with its top-left corner at (left, top); answers the height it used.
    std::function<int(plat::gui::DeviceContext& dc, int top, int left, bool compact)> drawTable;
    std::u16string modeLine;
    std::u16string serialLine;
    // Test-information fields with a label or a value, both trimmed.
    std::vector<std::pair<std::u16string, std::u16string>> fields;
    bool hasDisplayName = false;
    // The logo when its file was there; the camera image when the result has one.
    std::optional<plat::gui::Image> logo;
    std::optional<plat::gui::Image> image;
    CameraImageGeometry geometry;
    // The spectrum chart as a picture for that printed height; none when it cannot be had.
    std::function<std::optional<plat::gui::Image>(int printedHeight)> spectrum;
};

namespace report {

constexpr int kMargin = 200;
constexpr int kInfoColumn = 2500;
constexpr int kSpectrumBottom = 6000;
constexpr int kSignatureRoom = 180;
constexpr int kSignatureGap = 150;
constexpr int kMaxWidth = 5000;
constexpr int kLogoHeight = 400;
constexpr int kImageHeight = 1200;
constexpr int kColumnWidth = 1600;
constexpr int kLastColumnEnd = 4000;
constexpr int kColumnBottom = 5500;
constexpr int kInfoColumnBottom = 4000;
constexpr int kBlockGap = 100;
constexpr int kMaxLine = 255;
constexpr plat::gui::COLORREF kMarkColour = 0x0000FF;  // red

plat::gui::Font TitleFont(bool compact);
plat::gui::Font TextFont(bool compact);

// A picture magnified by the whole factor that brings it to the target height, narrowed to a
// factor that keeps it within 5000 units; one too large for any whole factor is scaled down to
// the target height (and the width), keeping its proportions.
plat::gui::Size ScaledSize(int width, int height, int targetHeight);
// The part of the source rectangle that the crop band (percent units) keeps.
plat::gui::Rect CropSource(const plat::gui::Rect& source, const CameraImageGeometry& geometry);
// Mirrors the square across its anti-diagonal: (x, y) of the square swaps with (d - 1 - y, d - 1 - x).
void FlipAntiDiagonal(plat::gui::Image& image, const plat::gui::Rect& square);

struct MarkLine {
    plat::gui::Point from;
    plat::gui::Point to;
    int width;
};
struct Marks {
    std::vector<MarkLine> lines;
    std::optional<plat::gui::Rect> ellipse;
};
// The cursor marks over an image printed in dest.
Marks ImageMarks(const plat::gui::Rect& dest, const CameraImageGeometry& geometry);

// A spectrum chart gets at least this height: with less room left under a long table, the chart
// and the signature go to the next page.
constexpr int kMinSpectrumHeight = 1500;
// The chart's height at the top of the next page: what a result of a usual length leaves it.
constexpr int kFlowedSpectrumHeight = 2800;

// One result on a page of its own (or two, when the chart needs it and nextPage gives one);
// answers the last y. nextPage ends the page and starts the next, false when it cannot.
int PrintFullPage(plat::gui::DeviceContext& dc, const PrintOptions& options, const ReportContent& content,
                  const ReportTexts& texts, const std::function<bool()>& nextPage = {});

// The compact blocks of a multi-result page, column by column.
class CompactLayout {
public:
    // A new page: the line height and character width of the printer's default font.
    void Start(const plat::gui::TextMetrics& metrics);
    void Reset() { lineHeight_ = charWidth_ = x_ = y_ = 0; }
    // Prints one block; true, with nothing printed, when the page has no room left for it.
    bool PrintBlock(plat::gui::DeviceContext& dc, const PrintOptions& options, const ReportContent& content,
                    const ReportTexts& texts);
    int X() const { return x_; }
    int Y() const { return y_; }

private:
    bool PageFull();
    // How tall the block comes out on this context, drawn nowhere.
    int BlockHeight(plat::gui::DeviceContext& dc, const PrintOptions& options, const ReportContent& content) const;

    int lineHeight_ = 0;
    int charWidth_ = 0;
    int x_ = 0;
    int y_ = 0;
};

} // namespace report
