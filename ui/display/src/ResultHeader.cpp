// The header lines of a shown result, in their order, with the colour each line leaves to the next.
#include "display/ResultHeader.h"
#include "display/GoldKarat.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"

using namespace plat::gui;

namespace {
// Turns a measurement result into positioned, coloured header texts without drawing anything.
// Layout walks a fixed sequence of optional blocks, each writing through a Pass that holds the
// vertical position and the current colour. The colour carries over from one block to the next,
// and some blocks print without setting it, so reordering blocks can change colours. Besides the
// texts, the result collects click regions for the grade matches, the total height, the bottom
// edge and a few flags. Some modes stop after the status line.
constexpr COLORREF kBlue = Rgb(0, 0, 255);
constexpr COLORREF kRed = Rgb(255, 0, 0);
constexpr COLORREF kGreen = Rgb(50, 150, 50);
constexpr COLORREF kBlack = 0;

// A writing cursor over the output. It keeps references to the input and the output, so both must
// outlive it. y_ and out_.height have to advance by the same amount, as NewLine and Wrapped do.
class Pass {
public:
    Pass(const ResultHeaderInput& in, ResultHeaderLayout& out) : in_(in), out_(out), y_(in.y) {}
    void Colour(COLORREF c) { colour_ = c; }
    COLORREF Colour() const { return colour_; }
    // Does not move down, so several texts can share a line until NewLine is called.
    void At(int x, const std::u16string& text) { out_.texts.push_back({text, colour_, x, y_}); }
    void Line(const std::u16string& text) { At(in_.x, text); NewLine(); }
    // A text in (x, y, right, ...) with a format; the line moves down by the given height.
    void InRect(int x, const std::u16string& text, int right, unsigned format, bool underlined = false) {
        out_.texts.push_back({text, colour_, x, y_, right, format, underlined});
    }
    // Word-wrapped within (x, right); returns the height it took.
    int Wrapped(const std::u16string& text, int right, bool underlined) {
        InRect(in_.x, text, right, DT_WORDBREAK, underlined);
        // Without a measuring callback the text is taken to need one line. The text is recorded
        // before y_ moves, so it starts at the old position.
        const int h = in_.wrappedHeight ? in_.wrappedHeight(text, right - in_.x, underlined) : in_.lineHeight;
        y_ += h;
        out_.height += h;
        return h;
    }
    void NewLine() {
        y_ += in_.lineHeight;
        out_.height += in_.lineHeight;
    }
    int Y() const { return y_; }

private:
    const ResultHeaderInput& in_;
    ResultHeaderLayout& out_;
    int y_;
    COLORREF colour_ = kRed;  // the pass starts red
};

std::u16string S(int id) { return LoadStringById(id); }
} // namespace

// rightEdge is an absolute x, not a width; Wrapped subtracts in.x to get the width available.
ResultHeaderLayout ResultHeader::Layout(const ResultHeaderInput& in, int rightEdge) {
    ResultHeaderLayout out;
    Pass p(in, out);
    const int a = in.charWidth;
    const int labelWidth = 15 * a;

    if ((in.modeId == 5 || in.modeId == 15) && !in.passFailScaleGrade.empty()) {
        p.Colour(kBlue);
        p.Line(plat::Format(u"%s %s", S(771).c_str(), in.passFailScaleGrade.c_str()));
        p.Line(plat::Format(u"%s %.1f", S(356).c_str(), in.matchLimit));
        // Whole seconds by integer division: 2900 ms shows as 2.
        p.Line(plat::Format(u"%s %d", S(772).c_str(), in.analysisTimeMs / 1000));
        p.Line(std::u16string(47, u'-'));
    }
    if (in.detailFlag || in.detailed || in.miningToggle) {
        p.Colour(kBlue);
        const std::u16string label = S(210);
        p.At(in.x, label);
        // Width is estimated from the character count plus two spare characters: a 7-character
        // label with a = 8 puts the id 72 pixels to the right.
        const int w = (static_cast<int>(label.size()) + 2) * a;
        std::u16string id = in.testId;
        // The "C" suffix goes only on a real id, never on the substitute text.
        if (id.empty()) id = S(274);
        else if (in.testIdFlag == 1) id += u"C";
        p.Colour(kGreen);
        p.At(in.x + w, id);
        p.NewLine();
        if (in.detailFlag || in.detailed) {
            // The time is black, but the green of the id is put back afterwards for the lines that
            // follow.
            const COLORREF before = p.Colour();
            p.Colour(kBlack);
            p.At(in.x + w, plat::Format(u"%.1f sec", in.testTime));
            p.NewLine();
            p.Colour(before);
        }
    }
    if (in.miningToggle) {
        p.Colour(kBlue);
        p.Line(in.miningLabel + u": " + in.infoValue0);
    }
    if (in.detailFlag) {
        p.Colour(kBlack);
        if (in.modeId == 1) {
            // In mode 1, statuses 3, 5 and 6 select text 208 and the others text 209.
            const bool failed = in.status == 3 || in.status == 5 || in.status == 6;
            p.Line(S(in.embedded ? 207 : 227) + u" - " + S(failed ? 208 : 209));
        } else {
            // The method name falls back to the mode title, and modes 4 and 16 append the moisture
            // text after a slash when there is one.
            std::u16string method = in.methodName.empty() ? in.modeTitle : in.methodName;
            if ((in.modeId == 4 || in.modeId == 16) && !in.moistureText.empty()) method += u"/" + in.moistureText;
            p.Line(method);
        }
    }
    if (!in.statusText.empty()) {
        if (in.status == 3) {
            p.Colour(kBlue);
            // A status 3 text that starts with a digit gets string 382 in front; other texts stand
            // alone. Reading the first character is valid because the text was checked for being
            // non-empty.
            const bool digit = in.statusText[0] >= u'0' && in.statusText[0] <= u'9';
            p.At(in.x, digit ? S(382) + in.statusText : in.statusText);
        } else {
            p.Colour(kBlue);
            p.At(in.x, S(211));
            // Green remains the current colour after this line, so a later block that sets no
            // colour, such as lead paint, prints in green unless another block changes it.
            p.Colour(kGreen);
            p.At(in.x + labelWidth, in.statusText);
        }
        p.NewLine();
    }
    // Modes 1 and 2 end here. bottom has to be set on this path too, since the assignment at the
    // end is not reached.
    if (in.modeId == 1 || in.modeId == 2) {
        out.endsPass = true;
        out.bottom = p.Y();
        return out;
    }
    if (in.hasPassFail || in.hasCertificate || in.hasGradeMatch) {
        if (in.hasPassFail) {
            p.Colour(kBlue);
            p.Line(S(815));
            const bool passed = in.passFailPassed;
            p.Colour(passed ? kGreen : kRed);
            p.Line(in.passFailGradeName + u": " +
                   plat::Format(u"%s:  %s%.1f", S(passed ? 381 : 380).c_str(), S(773).c_str(), in.passFailValue));
            p.Colour(kBlack);
        }
        // A certificate takes precedence over a grade match for the caption. With a pass/fail
        // result alone there is no caption.
        const int caption = in.hasCertificate ? 378 : in.hasGradeMatch ? 212 : 0;
        if (caption) {
            p.Colour(kBlue);
            if (in.detailed) p.Line(S(caption));
            p.Colour(kBlack);
        }
        // The certificate verdict gets its own line only when no grade match is shown.
        if (in.hasCertificate && !in.hasGradeMatch) {
            p.Colour(kBlue);
            const std::u16string label = S(817);
            p.At(in.x, label);
            p.Colour(in.certificatePassed ? kGreen : kRed);
            p.At(in.x + (static_cast<int>(label.size()) + 2) * a, S(in.certificatePassed ? 381 : 380));
            p.NewLine();
            p.Colour(kBlack);
        }
        for (int i = 0; i < 3; ++i) {
            // The first empty name ends the list, so names must be filled from the front; a name
            // after a gap is not shown.
            if (in.matchNames[i].empty()) break;
            ++out.matchLineCount;
            const COLORREF before = p.Colour();
            p.Colour(i == in.selectedLine ? kBlue : kBlack);
            // Read before Wrapped moves the cursor, so the click region starts at the top of this
            // match. The region also carries the index i, which tells the matches apart.
            const int top = p.Y();
            p.Wrapped(GradeUIHelper::MatchLineText(in.matchNames[i], in.matchValues[i]), rightEdge, true);
            out.matchLineRegions.push_back(
                {Rect{in.x, top, rightEdge, top + in.lineHeight}, TableHitRegion::Kind::GradeColumn, i});
            p.Colour(before);
            // Composition goes directly under the selected match, pushing later matches down, and
            // prints in the restored colour rather than blue.
            if (in.gradeAlerts && in.compositionShown && i == in.selectedLine && !in.compositionText.empty())
                p.Wrapped(in.compositionText, rightEdge, false);
        }
    }
    if (in.modeId == 23 && !in.hasGradeMatch) {
        p.Colour(kRed);
        p.Line(S(415));
        p.Colour(kBlack);
    }
    if (in.goldKaratSupported && in.goldKaratOption && in.displayAuKarat) {
        p.Colour(kBlue);
        const int n = static_cast<int>(in.rows.size());
        p.Line(GoldKarat::Format(in.rows.data(), n, in.finenessOption, in.karatDecimals));
        // The gold plating block further down reads lowKarat, so this block must stay ahead of it.
        // A karat of 7.4 sets the flag and 7.5 does not.
        out.lowKarat = GoldKarat::Karat(in.rows.data(), n) < 7.5;
    }
    // The beam name is compared without regard to case. The warning restores the previous colour,
    // so it does not affect the lines after it.
    if (plat::EqualsNoCase(in.beamName, u"AlloyPlus-B1-40KV") && in.beamMode == 3 && !in.hasGradeMatch) {
        const COLORREF before = p.Colour();
        p.Colour(kRed);
        p.Line(S(676));
        p.Colour(before);
    }
    if (in.hasLeadPaint) {
        // No colour is set in this block; both lines use whatever the last block left.
        p.Line(in.leadPaintClassText);
        // Class 7 marks the value with "> " and never shows an error, so 5 prints as "Pb > 5.00
        // mg/cm²". The other classes show the error when both settings ask for it.
        if (in.leadPaintErrorOption && in.leadPaintClass != 7 && in.showError)
            p.Line(plat::Format(u"Pb %.2f +/- %.2f mg/cm²", in.leadPaintValue, in.leadPaintError));
        else
            p.Line(plat::Format(u"Pb %s%.2f mg/cm²", in.leadPaintClass == 7 ? u"> " : u"", in.leadPaintValue));
    }
    // Zero and negative areas print nothing.
    if (in.area >= 0 && in.area != 0) {
        p.Line(plat::Format(u"%s %.2f %s", S(658).c_str(), in.area, S(in.unitIndex == 2 ? 788 : 789).c_str()));
    }
    // Mode 19 turns this off here, and material class 1 turns it off below whatever the mode.
    out.allowPercentCap = in.modeId != 19;
    if (in.hasMaterialClass) {
        std::u16string cls;
        switch (in.materialClass) {
        case 1: cls = S(417); out.allowPercentCap = false; break;
        case 2: cls = S(420); break;
        case 3: cls = S(418); break;
        case 4:
        case 5: cls = S(419); break;
        default: cls = S(421); break;
        }
        // Zero means no status wording. Status 1 takes the default case, so the class name stands
        // alone in black, whereas the screening block below treats 1 like 0.
        int statusId = 0;
        switch (in.classificationStatus) {
        case 0: statusId = 422; p.Colour(kGreen); break;
        case 2: statusId = 423; p.Colour(kRed); break;
        case 3: statusId = 424; p.Colour(kBlack); break;
        default: p.Colour(kBlack); break;
        }
        p.Line(statusId ? cls + u" - " + S(statusId) : cls);
        p.Colour(kBlack);
    }
    if (in.hasScreening) {
        // Screening outcome in the words of the status column.
        switch (in.classificationStatus) {
        case 0:
        case 1: p.Colour(kGreen); p.Line(S(422)); break;
        case 2: p.Colour(kRed); p.Line(S(423)); break;
        case 3: p.Colour(kBlack); p.Line(S(424)); break;
        // An unknown outcome still takes up a blank line, so the header height does not depend on
        // the outcome.
        default: p.Colour(kBlack); p.NewLine(); break;
        }
        p.Colour(kBlack);
    }
    if (in.packagingDirective && in.packagingValuesAvailable) {
        p.Line(S(670) + in.packagingSumText);
        p.Colour(kBlack);
    }
    // The warning is red and leaves blue behind it. The second red line appears only when the
    // karat block above found a low value.
    if (in.possibleGoldPlating && in.goldPlatingOption) {
        p.Colour(kRed);
        p.Line(S(2068));
        p.Colour(kBlue);
        if (out.lowKarat) {
            p.Colour(kRed);
            p.Line(S(779));
            p.Colour(kBlue);
        }
    }
    if (in.surfaceLayer) {
        const auto& c = in.columns;
        const int x = in.x;
        // Header row and value row each add four texts, empty ones included, so every column has
        // an entry.
        p.At(x + c[0], u"");
        p.At(x + c[1], u"ug/cm2");
        p.At(x + c[2], in.showError ? u"+/-" : u"");
        p.At(x + c[3], u"");
        p.NewLine();
        const double v = in.leadPaintValue, e = in.leadPaintError, n = in.surfaceNSigma;
        std::u16string value, error;
        // The reading is shown only if it reaches both n times its error and the minimum. With v =
        // 1.2, n = 3 and a minimum of 1.0, an error of 0.3 gives 0.9 and the value is printed; an
        // error of 0.5 gives 1.5 and the limit text replaces it, with no error shown. n = 0 skips
        // both tests.
        if ((e * n <= v && v >= in.surfaceMinLod) || n == 0) {
            value = plat::Format(u"%6.2f", v);
            if (in.showError) error = plat::Format(u"%5.2f", e);
        } else {
            value = in.surfaceLimitText;
        }
        std::u16string status;
        COLORREF statusColour = kBlack;
        // Classes other than 0, 2 and 3 leave the status cell empty.
        switch (in.leadPaintClass) {
        case 0: status = S(422); statusColour = kGreen; break;
        case 2: status = S(423); statusColour = kRed; break;
        case 3: status = S(424); break;
        default: break;
        }
        // The element, value and error cells share this colour; the status cell has its own.
        const COLORREF cells = in.surfaceBulkState == 2 ? kBlue : kBlack;
        p.Colour(cells);
        p.At(x + c[0], in.surfaceElement);
        p.At(x + c[1], value);
        p.At(x + c[2], error);
        p.Colour(statusColour);
        p.At(x + c[3], status);
        p.NewLine();
        out.surfaceElementName = in.surfaceElement;
        out.surfaceOnly = in.surfaceOnly;
    }
    if (in.showInfo) {
        // Names and values are cut with an ellipsis at their columns.
        p.NewLine();
        p.Colour(kBlue);
        p.InRect(in.x, S(664), rightEdge, DT_END_ELLIPSIS);
        p.NewLine();
        p.Colour(kBlack);
        int drawn = 0;
        for (int j = 0; j < 16; ++j) {
            // A name is made up only when the field has a value. A field with a name but no value
            // is still listed, and one with neither is skipped.
            std::u16string name = in.infoNames[j];
            if (name.empty() && !in.infoValues[j].empty()) {
                // "Line N": the table has the first eight; later fields reuse its wording.
                if (j < 8) {
                    name = S(243 + j);
                } else {
                    name = S(243);
                    while (!name.empty() && name.back() >= u'0' && name.back() <= u'9') name.pop_back();
                    name += plat::Format(u"%d", j + 1);
                }
            }
            if (name.empty()) continue;
            // Names end at 15 characters and values start at 17, which leaves a two-character gap:
            // with a = 8, 120 and 136.
            p.InRect(in.x, name + u":", 15 * a, DT_END_ELLIPSIS);
            p.InRect(17 * a, in.infoValues[j], rightEdge, DT_END_ELLIPSIS);
            p.NewLine();
            ++drawn;
        }
        // When no field was listed, one substitute text fills the section so that the heading does
        // not stand alone.
        if (drawn == 0) {
            p.InRect(in.x, S(665), 15 * a, DT_END_ELLIPSIS);
            p.NewLine();
        }
    }
    out.bottom = p.Y();
    return out;
}
