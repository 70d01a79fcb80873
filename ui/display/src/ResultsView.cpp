// The results view: a painting pass over the header and element table decisions, with click
// regions for the sort headers and match lines and the two check buttons.
#include "display/ResultsView.h"
#include "display/GoldKarat.h"
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "calc/CalculationModule.h"
#include "calc/MoistureCorrection.h"
#include "common/Elements.h"
#include "framework/TrivialBaseImpl.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelResultRowBuilder.h"
#include "interfaces/QelSystem.h"
#include "platform/Com.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/PageContext.h"
#include "pages/SettingWrappers.h"
#include "pages/ServiceContext.h"
#include "pages/SystemAccess.h"
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace plat::gui;

namespace {
// A name wider than the element column (a compound such as "Fe2O3", the merged "Cl+Br") moves the
// columns after it right by what it lacks, so that no name runs into its value.
void FitNameColumn(DeviceContext& dc, const std::vector<ResultRowRecord>& records, std::array<int, 6>& columns) {
    // Hidden rows do not count towards the width. With columns at 0 and 50, a widest name of 60
    // and a space of 5, the lack is 60 + 5 - 50 = 15, and columns 1 to 5 each move right by 15,
    // which keeps their distances. A name that fits gives zero or less and moves nothing.
    int widest = 0;
    for (const ResultRowRecord& r : records)
        if (!r.hidden) widest = std::max(widest, dc.GetTextExtent(r.name).cx);
    const int lack = widest + dc.GetTextExtent(u" ").cx - (columns[1] - columns[0]);
    if (lack <= 0) return;
    for (std::size_t i = 1; i < columns.size(); ++i) columns[i] += lack;
}

// Takes over the caller's BSTR: the characters are copied into the returned string before the BSTR
// is freed, so the caller must not use or free it afterwards.
std::u16string TakeBstr(plat::BSTR text) {
    std::u16string out(plat::BstrView(text));
    plat::SysFreeString(text);
    return out;
}

// Wraps a getter that hands back its text through a BSTR out parameter, so that call sites need no
// cleanup of their own. The pointer starts as null because the getter's result code is not looked
// at.
template <typename Getter>
std::u16string Bstr(Getter get) {
    plat::BSTR text = nullptr;
    get(&text);
    return TakeBstr(text);
}

// The fallback is loaded into value first, so it stands when there is no mode and whenever
// GetBoolProperty leaves value unwritten. ModeInt works the same way.
bool ModeBool(QelMode* mode, const char16_t* name, bool fallback) {
    bool value = fallback;
    if (mode) GetBoolProperty(mode, name, value);
    return value;
}

int ModeInt(QelMode* mode, const char16_t* name, int fallback) {
    int value = fallback;
    if (mode) GetIntProperty(mode, name, value);
    return value;
}

// The rows one pass shows, in display order, with their detection limits: the list the mode
// prepares and the row builder reads (the result's own list keeps its order).
class PassRows final : public TrivialBaseImpl<QelElementList> {
public:
    // The two vectors run in parallel: limits[i] belongs to rows[i]. Whoever replaces or reorders
    // rows must bring limits along, as SortPassRows does.
    std::vector<ElementResultRow> rows;
    std::vector<double> limits;
    ElementResultRow* GetRows() override { return rows.empty() ? nullptr : rows.data(); }
    int GetRowCount() override { return static_cast<int>(rows.size()); }
    // A row without a stored limit reads as 0.0, so limits may be shorter than rows.
    double GetDetectionLimit(int row) override {
        return row >= 0 && row < static_cast<int>(limits.size()) ? limits[row] : 0.0;
    }
};

// Sorts the pass's rows in place; the detection limits follow their rows.
void SortPassRows(PassRows& pass, int sortMode, bool reversed, int systemOrderMode,
                  const std::map<int, std::u16string>& order) {
    // SortedCopy returns rows only, so both old lists are kept to find each sorted row's limit
    // again. Rows Fe, Cu with limits 0.02, 0.05 that sort to Cu, Fe end with limits 0.05, 0.02.
    const std::vector<ElementResultRow> before = pass.rows;
    const std::vector<double> limitsBefore = pass.limits;
    pass.rows = CElementTable::SortedCopy(before.data(), static_cast<int>(before.size()), sortMode, reversed,
                                          systemOrderMode, order);
    pass.limits.clear();
    // Marks the old rows already matched. Without it two byte-identical rows would both get the
    // first one's limit; with it they take their own limits in the old order.
    std::vector<bool> taken(before.size(), false);
    // Rows are matched by their bytes, so this relies on SortedCopy returning them unchanged. A
    // row that finds no partner gets 0.0, which keeps limits as long as rows.
    for (const ElementResultRow& r : pass.rows) {
        double limit = 0.0;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!taken[i] && std::memcmp(&before[i], &r, sizeof r) == 0) {
                taken[i] = true;
                if (i < limitsBefore.size()) limit = limitsBefore[i];
                break;
            }
        pass.limits.push_back(limit);
    }
}

// Copies the rows out, so the caller can sort or change them without touching the list. Limits are
// appended, not replaced: a caller that reuses a vector has to clear it first. A null list gives
// no rows and adds no limits.
std::vector<ElementResultRow> RowsOf(QelElementList* list, std::vector<double>* limits) {
    std::vector<ElementResultRow> rows;
    if (!list) return rows;
    const int n = list->GetRowCount();
    if (ElementResultRow* first = list->GetRows(); first && n > 0) rows.assign(first, first + n);
    if (limits)
        for (int i = 0; i < n; ++i) limits->push_back(list->GetDetectionLimit(i));
    return rows;
}
} // namespace

// Only the address of the context is kept, so the context must outlive the view.
CResultsView::CResultsView(const PageContext& context, QWidget* parent) : CResultsView(&context, parent) {}

CResultsView::CResultsView(QWidget* parent) : CResultsView(nullptr, parent) {}

// Shared by both public constructors; a null context is allowed and is filled in by Services() on
// first need. The child controls are created hidden, and ShowResult or a grade column click brings
// them up.
CResultsView::CResultsView(const PageContext* context, QWidget* parent) : QWidget(parent), context_(context) {
    // Tells Qt not to erase the background before a paint, which is why paintEvent has to fill the
    // whole client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With tracking on, moves arrive without a pressed button too, and mouseMoveEvent hands them
    // to the parent.
    setMouseTracking(true);
    // The height is stored negative; UpdateFonts keeps that sign, and DrawResultsTable takes the
    // absolute value where it needs the size.
    mainFont_ = Font{u"Franklin Gothic", -16, 500};
    underlinedFont_ = mainFont_;
    underlinedFont_.underline = true;
    auto make = [this](int id, int stringId, int top) {
        auto* b = new CK73Button(this);
        // The string is loaded directly when there is no context, so that constructing a view does
        // not yet call for the process's services.
        b->setText(QString::fromStdU16String(context_ ? context_->String(stringId) : LoadStringById(stringId)));
        b->SetCheckStyle(true);
        b->SetChecked(false);
        b->setGeometry(200, top, 66, 25);
        b->hide();
        SetControlId(b, id);
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        return b;
    };
    showInfoButton_ = make(kShowInfoId, 663, 0);
    showAllButton_ = make(kShowAllId, 442, 29);
    gradeList_ = new QListWidget(this);
    // Grade names appear sorted, whatever order the matcher delivers them in.
    gradeList_->setSortingEnabled(true);
    gradeList_->setGeometry(200, 29, 66, 25);
    gradeList_->hide();
    SetControlId(gradeList_, 729);
    connect(gradeList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnGradeListSelect(item ? item->text().toStdU16String() : u""); });
}

// Takes ownership of the matcher and refills the grade list from it. The list is emptied before
// the null test, so passing null leaves no names of the former matcher behind.
void CResultsView::SetGradeMatch(std::unique_ptr<CGradeMatch> matcher) {
    matcher_ = std::move(matcher);
    gradeList_->clear();
    if (!matcher_) return;
    std::vector<std::u16string> names;
    matcher_->GetGradeNames(names);
    for (const auto& name : names) gradeList_->addItem(QString::fromStdU16String(name));
}

void CResultsView::OnGradeColumnClick(int column) {
    // While this flag is set PaintTo draws no text and adds no click regions, which leaves the
    // page blank around the list.
    gradeListVisible_ = true;
    showAllButton_->SetChecked(false);
    showAllButton_->hide();
    showInfoButton_->hide();
    update();
    // OnGradeListSelect accepts a choice only while this is 0 or more; ShowResult sets it back to
    // -1.
    chosenColumn_ = column;
    // Over the part of the page in sight (the page may be taller than its scroll area).
    QRect client = visibleRegion().boundingRect();
    if (client.isEmpty()) client = rect();
    // A margin of 10 on each side: a visible part of 300 by 200 gives a list of 280 by 180. The
    // margin also leaves room to click beside the list, which closes it in OnLButtonUp. A part
    // smaller than the margins is held at a size of 1 below.
    client.adjust(10, 10, -10, -10);
    gradeList_->setGeometry(client.left(), client.top(), std::max(1, client.width()), std::max(1, client.height()));
    gradeList_->show();
}

// Ends what OnGradeColumnClick began: the list goes, the buttons return, and the next pass
// compares with the chosen grade instead of the selected match line.
void CResultsView::OnGradeListSelect(const std::u16string& grade) {
    if (chosenColumn_ < 0) return;
    gradeList_->hide();
    showInfoButton_->show();
    showAllButton_->show();
    gradeListVisible_ = false;
    fixedGrade_ = grade;
    // The grade stays fixed until a new result resets it, a match line is clicked, or the matcher
    // can make no result for it.
    fixedGradeOn_ = true;
    update();
}

CResultsView::~CResultsView() = default;

const PageContext& CResultsView::Services() const {
    // A view given no context reaches the process's services once it first needs one.
    if (!context_) {
        // Both members change inside a const method because the lookup is put off until first use.
        // A set ownContext_ also records that the view was given no context, which
        // DrawResultsTable tests before it asks for an engine.
        ownContext_ = std::make_unique<PageContext>(StoredResultsContext());
        context_ = ownContext_.get();
    }
    return *context_;
}

// Takes a snapshot of the system's settings into system_, so that one pass works with one set of
// values. Without a system the previous values stay as they are.
void CResultsView::ReadSystemValues() {
    QelSystem* system = Services().system;
    if (!system) return;
    system_.showError = system->GetSystemValue(keys::SystemShowError) != 0;
    system_.goldKarat = system->GetSystemValue(keys::SystemGoldKarat) != 0;
    system_.fineness = system->GetSystemValue(keys::SystemGoldFineness) != 0;
    system_.goldPlating = system->GetSystemValue(keys::SystemGoldPlatingWarning) != 0;
    system_.alwaysCompare = system->GetSystemValue(keys::SystemAlwaysCompareGrades) != 0;
    system_.suggestedGrade = system->GetSystemValue(keys::SystemPassFailSuggestedGrade) != 0;
    system_.leadPaintError = system->GetSystemValue(keys::SystemLeadPaintError) != 0;
    system_.surfaceInCoating = system->GetSystemValue(keys::SystemPbInCoating) != 0;
    system_.passFailEnabled = system->IsPassFailEnabled();
    system->GetSelectedGrade(system_.selectedLibrary, system_.selectedGrade);
    system_.elementOrderMode = system->GetElementOrder();
    system->GetCustomElementOrder(system_.elementOrder);
    system_.miningToggle = system->GetSettingInt(u"user", u"MiscSettings", u"MiningToggle", 0) != 0;
    // The label is asked for only when the toggle is on; otherwise it is emptied, so no label from
    // an earlier read survives.
    system_.miningLabel = system_.miningToggle ? system->GetInfoFieldLabel(1) : std::u16string();
    std::u16string size;
    system_.fontSize = system->GetSettingText(u"General", u"User1", u"FontSize", size) ? size : u"Small";
}

// Returns an empty list both when there is no manager and when the libraries cannot be read;
// callers cannot tell the two apart.
std::vector<std::u16string> CResultsView::GetGradeLibraryNames() const {
    std::vector<std::u16string> names;
    QelGradeLibraryManager* manager = Services().gradeLibraries;
    if (!manager) return names;
    QelPtr<QelGradeLibraryList> list;
    if (SUCCEEDED(manager->GetGradeLibraries(list.Out())) && list)
        list->GetLibraryNames(names, kLibrariesInUse, kAlloyGradeLibraries);
    return names;
}

// Runs on each paint pass, so it compares the library names first and builds a new matcher only
// when they differ from the last ones used. A view that is not live keeps the matcher it was given
// through SetGradeMatch.
void CResultsView::RebuildGradeMatch() {
    if (!live_) return;
    std::vector<std::u16string> names = GetGradeLibraryNames();
    if (names == libraryNames_) return;
    libraryNames_ = std::move(names);
    // The system's pass/fail choices as the last read of its values left them.
    SetGradeMatch(std::make_unique<CGradeMatch>(Services().settingsFolder, libraryNames_, system_.passFailEnabled,
                                                system_.selectedLibrary, system_.selectedGrade,
                                                system_.suggestedGrade));
}

QWidget* CResultsView::GradeList() const { return gradeList_; }

// Resets what belonged to the previous result, then measures the new one before it is painted. The
// settings are read first because both the matcher and the compared grade depend on them. A null
// result empties the view and hides both buttons.
void CResultsView::ShowResult(QelAnalysisResult* result) {
    showAllButton_->SetChecked(false);
    showAllButton_->hide();
    chosenColumn_ = -1;
    if (live_) ReadSystemValues();
    RebuildGradeMatch();
    // PaintTo prefers a calibration check over a result, so a leftover one would hide the new
    // result.
    calCheck_.Reset();
    result_ = QelPtr<QelAnalysisResult>::Share(result);
    passFailGrade_ = result_ && result_->HasPassFailResult() ? result_->GetPassFailGradeName() : std::u16string();
    // Always compare: the chosen pass/fail grade is the compared grade.
    fixedGradeOn_ = system_.alwaysCompare;
    fixedGrade_ = system_.alwaysCompare ? system_.selectedGrade : std::u16string();
    update();
    if (result_) {
        // Measure at once so that the running height and scroll sizes are current.
        RecordingDc measure(Rect{0, 0, width(), height()});
        // A full pass into a recording device. As it is not a print pass, it also rebuilds the
        // click regions and may change the view's minimum size.
        PaintTo(measure, Rect{0, 0, width(), height()});
        showInfoButton_->show();
        QelPtr<QelMode> mode;
        // The button needs a mode that can be found; within such a mode, a missing ShowGradeComp
        // counts as true here.
        const bool gradeComp =
            SUCCEEDED(ModeOf(result_.Get(), mode.Out())) && ModeBool(mode.Get(), u"ShowGradeComp", true);
        if (gradeComp) {
            showAllButton_->show();
        } else {
            showAllButton_->SetChecked(false);
            showAllButton_->hide();
        }
    } else {
        showInfoButton_->hide();
    }
}

// Leaves result_ in place: the check is only drawn in front of it until the next ShowResult. A
// null check makes the analysis result show again.
void CResultsView::ShowReferenceResult(QelCalCheckResult* result) {
    showAllButton_->hide();
    calCheck_ = QelPtr<QelCalCheckResult>::Share(result);
    update();
}

// Arms a single print pass. PaintTo clears the printing flags when it ends, so this must be called
// again before each printed pass, directly ahead of PaintTo.
void CResultsView::BeginPrint(int top, int left) {
    printTop_ = top;
    printLeft_ = left;
    printing_ = true;
}

void CResultsView::BeginMultiPrint(int top, int left) {
    BeginPrint(top, left);
    multiPrinting_ = true;
}

// The font name depends on the printing flags as well as the size setting, so this runs in each
// pass and switches between screen and paper fonts. An unchanged name returns early and leaves the
// fonts alone.
void CResultsView::UpdateFonts() {
    const std::u16string name = ResultsViewLayout::FontName(printing_, multiPrinting_, system_.fontSize);
    if (plat::EqualsNoCase(name, fontName_)) return;
    fontName_ = name;
    // The former step is passed in along with the name, and the step that comes back is kept for
    // the column positions in DrawResultsTable.
    const auto choice = ResultsViewLayout::FontForName(name, fontStep_);
    fontStep_ = choice.step;
    mainFont_.height = -choice.height;
    // The underlined font is a copy, so it has to be made again after the height changes, or
    // underlined text would keep the old size.
    underlinedFont_ = mainFont_;
    underlinedFont_.underline = true;
}

void CResultsView::DrawTexts(DeviceContext& dc, const std::vector<TableText>& texts) {
    // The colour set here is only a way to learn the previous one, which is put back at the end;
    // each text then sets its own.
    const COLORREF previous = dc.SetTextColor(0);
    for (const TableText& t : texts) {
        dc.SetTextColor(t.colour);
        const Font before = t.underlined ? dc.SelectFont(underlinedFont_) : Font{};
        // A right edge above 0 means the text is laid out in a box with its format flags;
        // otherwise it is written from a single point. The box is 16384 high, so its bottom does
        // not get in the way of wrapped text.
        if (t.right > 0) {
            Rect r{t.x, t.y, t.right, t.y + (1 << 14)};
            dc.DrawText(t.text, &r, t.format);
        } else {
            dc.TextOut(t.x, t.y, t.text);
        }
        if (t.underlined) dc.SelectFont(before);
    }
    dc.SetTextColor(previous);
}

// A live view prefers the current mode with the result's mode id and falls back to the mode stored
// with the result. On failure the out pointer is null, so a caller may test the pointer instead of
// the return code, as DrawResultsTable does.
plat::HRESULT CResultsView::ModeOf(QelAnalysisResult* result, QelMode** out) const {
    *out = nullptr;
    if (!result) return plat::E_POINTER;
    if (live_)
        if (QelPtr<QelMode> mode = Services().Mode(result->GetModeId())) {
            *out = mode.Detach();
            return plat::S_OK;
        }
    *out = nullptr;
    const plat::HRESULT hr = result->GetMode(out);
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

// One pass for screen, paper and measuring alike. Settings, matcher and fonts are brought up to
// date before anything is measured, since the line height and column positions follow from the
// font. The device gets its old font back, and the printing flags end with the pass.
void CResultsView::PaintTo(DeviceContext& dc, const Rect& client) {
    if (live_) ReadSystemValues();
    RebuildGradeMatch();
    const bool printing = printing_;
    // The regions describe what is on the screen, so a screen pass starts them afresh while a
    // print pass leaves them alone.
    if (!printing) regions_.Clear();
    UpdateFonts();
    const Font old = dc.SelectFont(mainFont_);
    dc.SetBkMode(TRANSPARENT);
    // The measured sizes are held at 1 or more, so a device that reports no text extent cannot
    // give a line height or character width of zero.
    const int h = std::max(1, dc.GetTextExtent(u"X").cy);
    const int a = std::max(1, dc.GetTextExtent(u"x").cx);
    const int w = std::max(1, dc.GetTextExtent(u"W").cx);
    int x = a, y = a;
    if (printing) {
        x += printLeft_;
        y += printTop_;
    }
    // Only the element table sets a width, so the other kinds of page keep 0.
    contentWidth_ = 0;
    if (gradeListVisible_) {
        // Nothing is painted under the grade list.
    } else if (calCheck_) {
        ResultsViewLayout::CalCheck c;
        plat::BSTR id = nullptr;
        calCheck_->GetTestId(&id);
        c.testId = TakeBstr(id);
        c.status = calCheck_->GetStatus();
        c.countRate = calCheck_->GetCountRate();
        c.resolution = calCheck_->GetResolution();
        DrawTexts(dc, ResultsViewLayout::CalCheckLines(c, x, y, h, a, &runningHeight_));
    } else if (result_) {
        DrawResultsTable(dc, client, x, y, h, a);
    } else {
        DrawTexts(dc, ResultsViewLayout::NoResultLines(x, y));
        runningHeight_ = h;
    }
    const Size scroll = ResultsViewLayout::ScrollSize(scroll_, runningHeight_, contentWidth_, h, w);
    // Printing must not resize the widget. The comparison keeps a repaint from setting the same
    // minimum size over and over, as a size change can itself lead to another paint.
    if (!printing && !(scroll == scroll_)) {
        // A scroll area around the view scrolls over the page's size.
        scroll_ = scroll;
        setMinimumSize(scroll_.cx, scroll_.cy);
    }
    dc.SelectFont(old);
    printing_ = false;
    multiPrinting_ = false;
}

// Fills the header input from the result, mode and settings, lets ResultHeader lay it out, then
// does the same for the element table below it. The layout code only returns texts and regions;
// drawing and registering clicks happen here.
void CResultsView::DrawResultsTable(DeviceContext& dc, const Rect& client, int x, int y, int h, int a) {
    const bool printing = printing_;
    QelPtr<QelMode> modeRef;
    ModeOf(result_.Get(), modeRef.Out());
    QelMode* mode = modeRef.Get();
    // Paired with EndResultDisplay at the end, so the method must not return in between.
    if (mode) mode->BeginResultDisplay(result_.Get(), 0);
    const int modeId = result_->GetModeId();
    ResultHeaderInput in;
    in.modeId = modeId;
    in.passFailScaleGrade = passFailGrade_;
    in.matchLimit = result_->GetMatchLimit();
    in.analysisTimeMs = result_->GetAnalysisTimeMs();
    in.detailFlag = detail_;
    in.detailed = result_->IsDetailed();
    in.miningToggle = system_.miningToggle;
    in.miningLabel = system_.miningLabel;
    in.infoValue0 = result_->GetInfoFieldValue(0);
    in.testId = Bstr([&](plat::BSTR* o) { return result_->GetTestId(o); });
    in.testIdFlag = result_->GetTestIdFlag();
    in.testTime = result_->GetTestTime();
    in.status = result_->GetStatus();
    in.statusText = result_->GetStatusText();
    in.methodName = Bstr([&](plat::BSTR* o) { return result_->GetMethodName(o); });
    in.modeTitle = mode ? mode->GetTitle() : std::u16string();
    if (modeId == 4 || modeId == 16) {
        CMoistureCorrection* moisture = CMoistureCorrection::GetInstance();
        // A factor of 0.001 or less counts as no correction, and no moisture text is shown.
        if (moisture && moisture->GetCorrectionFactor() > 0.001)
            in.moistureText = moisture->GetMoistureFactorText(414, result_->GetMoistureValue());
    }
    in.hasPassFail = result_->HasPassFailResult();
    in.passFailPassed = result_->IsPassFailPassed();
    in.passFailValue = result_->GetPassFailValue();
    in.passFailGradeName = result_->GetPassFailGradeName();
    in.hasCertificate = result_->HasCertificateMatch();
    in.certificatePassed = result_->IsCertificateMatchPassed();
    in.hasGradeMatch = result_->HasGradeMatch();
    if ((in.hasCertificate || in.hasGradeMatch || in.hasPassFail) && system_.passFailEnabled &&
        !system_.suggestedGrade && !system_.alwaysCompare) {
        // Plain pass/fail shows no match lines.
        for (int i = 0; i < 3; ++i) {
            // This writes into the result itself, not into a copy, so the names stay empty for
            // later reads as well, including those a few lines below.
            result_->SetMatchGradeName(i, u"");
            result_->SetMatchValue(i, 0.0);
        }
    }
    if (in.hasCertificate || in.hasGradeMatch || in.hasPassFail)
        for (int i = 0; i < 3; ++i) {
            in.matchNames[i] = result_->GetMatchGradeName(i);
            in.matchValues[i] = result_->GetMatchValue(i);
        }
    in.selectedLine = SelectedLine();
    in.gradeAlerts = ModeInt(mode, u"EnableGradeAlerts", 1) != 0;
    in.compositionShown = CompositionShown();
    // The selected line can lie outside the three match names, so it is checked before it is used
    // as an index.
    if (SelectedLine() >= 0 && SelectedLine() < 3) in.compositionText = CompositionText(in.matchNames[SelectedLine()]);
    in.goldKaratSupported = mode && mode->GetModeValue(keys::ModeGoldKaratSupported) != 0;
    in.goldKaratOption = system_.goldKarat;
    in.displayAuKarat = mode ? GetDisplayAuKaratSetting(mode) : true;
    in.finenessOption = system_.fineness;
    in.karatDecimals = ModeInt(mode, u"DisplayAuKaratDecimalOption", 0);
    QelPtr<QelElementList> listRef;
    // After a failed call the pointer is dropped, so RowsOf sees null and gives no rows.
    if (FAILED(result_->GetElementList(listRef.Out()))) listRef.Reset();
    QelElementList* list = listRef.Get();
    std::vector<double> limits;
    in.rows = RowsOf(list, &limits);
    // A result without gold (a steel in a karat mode) has no karat to show.
    in.goldKaratSupported = in.goldKaratSupported && GoldKarat::HasGold(in.rows.data(), static_cast<int>(in.rows.size()));
    in.beamName = result_->GetBeamName();
    in.beamMode = mode ? mode->GetBeamMode() : 0;
    in.area = result_->GetArea();
    in.unitIndex = mode ? mode->GetUnitIndex() : 0;
    in.hasMaterialClass = result_->HasMaterialClassification();
    in.materialClass = result_->GetMaterialClass();
    in.classificationStatus = result_->GetClassificationStatus();
    in.possibleGoldPlating = result_->IsPossibleGoldPlating();
    in.hasScreening = result_->HasScreeningResult();
    in.hasLeadPaint = result_->HasLeadPaintResult();
    in.leadPaintClass = result_->GetLeadPaintClass();
    in.leadPaintValue = result_->GetLeadPaintValue();
    in.leadPaintError = result_->GetLeadPaintError();
    if (in.hasLeadPaint && mode) in.leadPaintClassText = mode->GetLeadPaintClassText(in.leadPaintClass, 0);
    in.leadPaintErrorOption = system_.leadPaintError;
    in.showError = system_.showError;
    in.goldPlatingOption = system_.goldPlating;
    // -1 marks a sum that was not delivered. With -1, -1, 40, -1 the packaging values count as
    // available, because one sum is enough; with four times -1 they do not.
    int summed[4] = {-1, -1, -1, -1};
    result_->GetSummedValues(&summed[0], &summed[1], &summed[2], &summed[3]);
    in.packagingDirective = ModeInt(mode, u"EnablePackagingDirective", 0) != 0;
    in.packagingValuesAvailable = summed[0] != -1 || summed[1] != -1 || summed[2] != -1 || summed[3] != -1;
    if (in.packagingDirective && in.packagingValuesAvailable && mode) {
        std::u16string t1, t2;
        mode->GetPackagingDirectiveTexts(summed[0], summed[1], summed[2], summed[3], t1, t2, in.packagingSumText);
    }
    // The surface layer of a classified coating, when the calculation's surface/bulk setting is in
    // force: the engine of the analysis page's context (a view without one has no engine).
    const CCalcRCSurfaceBulkClassification* surface = nullptr;
    if (result_->GetElementCount() > 0 && in.hasMaterialClass && context_ && !ownContext_)
        if (QelEngine* engine = Services().Engine())
            if (auto* module = static_cast<CCalculationModule*>(engine->GetCalculationModule()))
                surface = module->GetSurfaceBulkSetting();
    // Classification mode 1 shows no surface layer; mode 2 shows the surface only.
    if (surface && system_.surfaceInCoating && surface->m_ClassificationMode != 1) {
        in.surfaceLayer = true;
        in.surfaceElement = surface->GetSurfaceElement();
        // Three sigma unless the mode's NSigmaLOD overrides it. An error of 0.02 then gives GetLOD
        // a value of 0.02 * 3 = 0.06.
        double n = 3.0;
        if (mode) GetDoubleProperty(mode, u"NSigmaLOD", n);
        in.surfaceNSigma = n;
        in.surfaceMinLod = CCalcRCSurfaceBulkClassification::m_MinLOD;
        in.surfaceLimitText = surface->GetLOD(in.leadPaintError * n);
        in.surfaceBulkState = result_->GetSurfaceBulkState();
        in.surfaceOnly = surface->m_ClassificationMode == 2;
    }
    in.showInfo = showInfo_;
    for (int j = 0; j < 16; ++j) {
        in.infoNames[j] = Bstr([&](plat::BSTR* o) { return result_->GetInfoFieldName(j, o); });
        in.infoValues[j] = result_->GetInfoFieldValue(j);
    }
    in.x = x;
    in.y = y;
    in.lineHeight = h;
    in.charWidth = a;
    in.clientBottom = client.bottom;
    in.columns = ResultsViewLayout::Columns(printing, fontStep_, a);
    // Lets the layout ask for the height of wrapped text without knowing the device. DT_CALCRECT
    // measures and draws nothing, and the font in use is put back, so a call in the middle of a
    // layout changes nothing in the pass.
    in.wrappedHeight = [&](const std::u16string& text, int width, bool underlined) {
        const Font before = dc.SelectFont(underlined ? underlinedFont_ : mainFont_);
        Rect r{0, 0, std::max(1, width), 0};
        const int height = dc.DrawText(text, &r, DT_CALCRECT | DT_WORDBREAK);
        dc.SelectFont(before);
        return std::max(height, 0);
    };
    // On paper the lines run across the page's width at the print font's scale.
    const int fontHeight = std::abs(mainFont_.height);
    // The division is a whole-number one: font heights 16 and 24 both give a factor of 3, height
    // 32 gives 4. A client 200 wide at height 16 therefore lets lines run 600 to the right of its
    // left edge.
    const int right = printing ? client.left + client.Width() * (fontHeight / 16 + 2) : client.right;
    const ResultHeaderLayout header = ResultHeader::Layout(in, right);
    DrawTexts(dc, header.texts);
    if (!printing)
        for (const TableHitRegion& r : header.matchLineRegions)
            regions_.Add(r.rect, [this](int line) { OnGradeLineClick(line); }, r.argument);
    runningHeight_ = header.height;

    // When the karat display is in force the chemistry table is left out, unless the mode's own
    // option asks for it.
    bool showChemistry = true;
    if (in.goldKaratSupported && in.goldKaratOption && in.displayAuKarat)
        showChemistry = ModeBool(mode, u"DisplayAuKaratChemistryOption", false);
    if (!header.endsPass && result_->GetElementCount() != 0 && showChemistry) {
        ElementTableSettings s;
        s.modeId = modeId;
        if (mode) {
            s.percentThreshold = mode->GetModeValue(keys::ModePercentThreshold);
            s.percentCap = mode->GetModeValue(keys::ModePercentCap);
            s.errorScaledPrecision = mode->GetModeValue(keys::ModeErrorScaledPrecision) != 0;
            s.magnitudeScaledPrecision = mode->GetModeValue(keys::ModeMagnitudeScaledPrecision) != 0;
            s.unitIndex = mode->GetUnitIndex();
            for (int i : {1, 4, 5, 6, 11}) s.modeStrings[i] = mode->GetModeString(i);
            const int lodDisplay = mode->GetModeValue(keys::ModeDetectionLimitDisplay);
            // A setting of 1 shows detection limits regardless, a higher one leaves it to the
            // mode's ShowLOD property, and 0 or less hides them.
            s.showLod = lodDisplay == 1 || (lodDisplay > 1 && ModeBool(mode, u"ShowLOD", false));
            s.modeUnitText = mode->GetUnitText();
        } else {
            s.modeUnitText = u"%";
        }
        s.resultUnitText = Bstr([&](plat::BSTR* o) { return result_->GetUnitText(o); });
        s.showError = system_.showError;
        s.printing = printing;
        s.columnWrap = columnWrap_;
        s.allowPercentCap = header.allowPercentCap;
        s.surfaceOnly = header.surfaceOnly;
        s.surfaceElementName = header.surfaceElementName;
        s.surfaceBulkState = result_->GetSurfaceBulkState();
        s.x = x;
        s.y = header.bottom;
        s.lineHeight = h;
        s.clientBottom = client.bottom;
        // Columns are offsets from s.x, on paper as on the screen: a block printed in the second
        // or third column of a page keeps its table under its own heading.
        s.columns = in.columns;
        // Grade columns in the alloy modes when the mode asks for them; without a matcher or a
        // match they stay, with no grade result behind them.
        std::array<GradeResult, 3> grades;
        s.showGradeComparison = (s.modeId == 5 || s.modeId == 15) && mode &&
                                mode->GetModeValue(keys::ModeGradeComparisonSupported) != 0 &&
                                ModeBool(mode, u"ShowGradeComp", false);
        if (s.showGradeComparison) {
            s.showAllGrades = showAllButton_->IsChecked();
            s.matchLineCount = header.matchLineCount;
            s.gradeColumnWidth = printing ? 20 * a : 100;
            // Plain pass/fail shows no match lines: its columns compare with the grade judged against.
            const std::u16string& lineName = in.matchNames[std::clamp(SelectedLine(), 0, 2)];
            // With no line selected, -1 is clamped to 0 and the first match line is used.
            const std::u16string selectedName = lineName.empty() && in.hasPassFail ? in.passFailGradeName : lineName;
            if (matcher_ && (in.hasGradeMatch || in.hasPassFail)) {
                const bool nominal = ModeBool(mode, u"ShowNominalChemistry", false);
                const std::u16string compare = Bstr([&](plat::BSTR* o) { return result_->GetGradeCompareText(o); });
                if (s.showAllGrades) {
                    for (int m = 0; m < 3; ++m)
                        if (matcher_->CreateGradeResult(in.matchNames[m], result_.Get(), nominal, grades[m], compare))
                            s.grades[m] = &grades[m];
                } else {
                    // The fixed grade is tried first. If it cannot be compared it is given up for
                    // later passes too, and the selected line's grade takes its place.
                    bool ok = fixedGradeOn_ && matcher_->CreateGradeResult(fixedGrade_, result_.Get(), nominal,
                                                                           grades[0], compare);
                    if (!ok) {
                        fixedGradeOn_ = false;
                        ok = matcher_->CreateGradeResult(selectedName, result_.Get(), nominal, grades[0], compare);
                    }
                    if (ok) {
                        s.grades[0] = &grades[0];
                    } else {
                        // The grade is unknown: say so in red and show no grade columns.
                        DrawTexts(dc, {{plat::Format(Services().String(426).c_str(), selectedName.c_str()), Rgb(255, 0, 0), x, s.y}});
                        // The message takes one line, so the table start and the running height
                        // both move down by h.
                        s.y += h;
                        runningHeight_ += h;
                        s.showGradeComparison = false;
                    }
                }
            }
            for (int m = 0; m < 3; ++m) s.gradeColumnNames[m] = in.matchNames[m];
            // With a single column, its heading must name the grade that was really compared,
            // which need not be the first match line.
            if (!s.showAllGrades) s.gradeColumnNames[0] = fixedGradeOn_ ? fixedGrade_ : selectedName;
        }
        // The rows: the comparison's own element list when the grade comparison has one. The mode
        // prepares them and the mining modes merge "Cl+Br" before they are sorted, so every row
        // sorts by what it shows.
        PassRows pass;
        pass.rows = in.rows;
        pass.limits = limits;
        if (s.showGradeComparison && s.grades[0] && s.grades[0]->elements) {
            // RowsOf appends, so the result's own limits have to go before those of the
            // comparison's list are read.
            pass.limits.clear();
            pass.rows = RowsOf(s.grades[0]->elements, &pass.limits);
        }
        // The mode works on the pass's copy; in.rows and the result's list keep their content.
        if (mode) mode->PrepareElementList(&pass);
        if (s.modeId == kModeMining) {
            int sa = -1, sb = -1, sc = -1, sd = -1;
            result_->GetSummedValues(&sa, &sb, &sc, &sd);
            CElementTable::MergeChlorineBromine(pass.rows, sa, sc, sd);
        }
        SortPassRows(pass, sort_.mode, sort_.reversed, system_.elementOrderMode, system_.elementOrder);
        // Only comparisons that succeeded are passed on; the rest stay null for the row builder.
        GradeResult* compared[3] = {nullptr, nullptr, nullptr};
        for (int m = 0; m < 3; ++m)
            if (s.grades[m]) compared[m] = &grades[m];
        const std::vector<ResultRowRecord> records = BuildRecords(pass, mode, compared);
        // Has to come before Layout, which places its texts and click regions by these column
        // positions.
        FitNameColumn(dc, records, s.columns);
        const ElementTableLayout table = CElementTable::Layout(s, records);
        DrawTexts(dc, table.texts);
        if (!printing)
            for (const TableHitRegion& r : table.regions) {
                if (r.kind == TableHitRegion::Kind::GradeColumn) {
                    regions_.Add(r.rect, [this](int column) { OnGradeColumnClick(column); }, r.argument);
                    continue;
                }
                // Turns the region kind into the key number OnSortHeader expects: element 1,
                // concentration 2, the remaining kind 3.
                const int k = r.kind == TableHitRegion::Kind::SortByElement ? 1
                              : r.kind == TableHitRegion::Kind::SortByConcentration ? 2 : 3;
                regions_.Add(r.rect, [this, k](int) { OnSortHeader(k); }, 0);
            }
        // Adds only the table's own part. A table that starts at 120 and ends at 300 adds 180 to
        // the header height already counted.
        runningHeight_ += table.bottom - s.y;
        contentWidth_ = table.contentWidth;
    }
    if (columnWrap_) runningHeight_ = 0;
    if (mode) mode->EndResultDisplay();
}

// Turns the prepared rows into display records through the row builder, in the order of rows. If
// the builder cannot be created or fails, the list is empty and the table has no rows.
std::vector<ResultRowRecord> CResultsView::BuildRecords(QelElementList& rows, QelMode* mode,
                                                        GradeResult* const grades[3]) {
    std::vector<ResultRowRecord> records;
    QelPtr<QelResultRowBuilder> builder;
    if (FAILED(CreateResultRowBuilder(builder.Out())) || !builder)
        return records; // no rows without a builder
    // The display option is read only for results that are not detailed and stays 0 when the value
    // is missing or is no integer.
    int option = 0;
    if (!result_->IsDetailed()) {
        plat::Variant value = plat::Variant::FromInt(0);
        std::int32_t read = 0;
        if (SUCCEEDED(result_->GetResultValue(2, &value)) && value.ToInt(read)) option = read;
    }
    QelPtr<QelResultRowList> list;
    if (SUCCEEDED(builder->BuildRows(&rows, result_.Get(), grades, list.Out())) && list) {
        int n = 0;
        list->GetCount(&n);
        for (int i = 0; i < n; ++i) {
            plat::IUnknown* object = nullptr;
            // An entry without an object is skipped, so there can be fewer records than the list's
            // count.
            if (FAILED(GetItemObject(list.Get(), i, &object)) || !object) continue;
            // Adopt takes over the reference GetItemObject handed out, which is released at the
            // end of each round. The cast relies on the list holding only QelResultRowItem
            // objects.
            auto item = QelPtr<QelResultRowItem>::Adopt(static_cast<QelResultRowItem*>(object));
            ResultRowRecord record;
            record.displayOption = option;
            const plat::HRESULT filled = item->FillRecord(0, &record);
            // The mode is told of a failed fill and decides about the row itself. Without a mode a
            // failed row is hidden, which also keeps its name out of FitNameColumn.
            if (mode) mode->PrepareRow(filled, &record);
            else if (FAILED(filled)) record.visible = false, record.hidden = true;
            record.status = item->GetStatus();
            records.push_back(std::move(record));
        }
    }
    return records;
}

// Gives an empty text when the grade has no name, the lookup service is not there or the grade is
// not found, so the header needs no error case.
std::u16string CResultsView::CompositionText(const std::u16string& grade) const {
    if (grade.empty()) return {};
    const QelPtr<QelLookupService> lookup = Services().GradeLookup();
    if (!lookup) return {};
    const QelGradeRecord* record = lookup->FindGrade(grade.c_str());
    return record ? record->nominalComposition : std::u16string();
}

void CResultsView::OnLButtonDown(Point p) { regions_.OnButtonDown(p); }

// A release over a region belongs to that region, even if the press began elsewhere. While the
// grade list is open a repaint has cleared the regions, so a click beside the list ends up below
// and closes it with the compared grade unchanged.
void CResultsView::OnLButtonUp(Point p) {
    if (!result_) return;
    if (regions_.OnButtonUp(p) >= 0) return;
    if (gradeListVisible_) {
        gradeList_->hide();
        showInfoButton_->show();
        showAllButton_->show();
        gradeListVisible_ = false;
        update();
    }
}

// Only the info switch is kept in a member. The other button's state is read from the button while
// painting, so a repaint is enough for it.
void CResultsView::OnCommand(int id) {
    if (id == kShowInfoId) showInfo_ = !showInfo_;
    update();
}

void CResultsView::OnSortHeader(int k) {
    sort_ = ResultsViewLayout::OnSortHeader(sort_, k);
    update();
}

void CResultsView::OnGradeLineClick(int line) {
    SelectOrToggle(line);
    if (showAllButton_->IsChecked()) return;
    if (result_ && result_->HasGradeMatch() && !gradeListVisible_) {
        QelPtr<QelMode> mode;
        // The grade column follows the selected line again.
        if (SUCCEEDED(result_->GetMode(mode.Out())) && mode &&
            mode->GetModeValue(keys::ModeGradeComparisonSupported) != 0 &&
            ModeBool(mode.Get(), u"ShowGradeComp", false))
            fixedGradeOn_ = false;
    }
    update();
}

void CResultsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Rect client{0, 0, width(), height()};
    PainterDc dc(painter, client);
    // Covers the whole area, because Qt does not erase the background of this view.
    dc.FillSolidRect(client, Rgb(255, 255, 255));
    PaintTo(dc, client);
}

void CResultsView::mousePressEvent(QMouseEvent* event) {
    OnLButtonDown(Point{event->position().toPoint().x(), event->position().toPoint().y()});
}

void CResultsView::mouseReleaseEvent(QMouseEvent* event) {
    OnLButtonUp(Point{event->position().toPoint().x(), event->position().toPoint().y()});
}

void CResultsView::mouseMoveEvent(QMouseEvent* event) {
    // Moves go on to the page under the view (its splitter cursor follows the pointer).
    event->ignore();
}

void CResultsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 66 pixels wide, or as wide as the caption and tick need; 2 pixels from the right edge.
    const int w = std::max({66, showInfoButton_->sizeHint().width(), showAllButton_->sizeHint().width()});
    showInfoButton_->setGeometry(width() - 2 - w, 0, w, 25);
    showAllButton_->setGeometry(width() - 2 - w, 29, w, 25);
}
