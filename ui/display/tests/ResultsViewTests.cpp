// The results view on a scripted alloy result: header, element table, sort header clicks, the
// grade column, the empty view, and a screenshot of the page. The match-line selection, the
// selected grade's composition, the grade column's choice and the shown average are tested over
// real results of the stand-in too.
#include "pages/SettingKeys.h"
#include "display/ResultsView.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelResultRowBuilder.h"
#include "framework/TrivialBaseImpl.h"
#include "platform/Com.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/LayoutAuditTesting.h"
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include "testing/ScriptedMode.h"

using namespace plat::gui;

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The alloy mode of the shown results, with the grade composition on.
struct FakeMode : uitest::ScriptedMode {
    FakeMode() {
        id = kModeAlloy;
        title = u"Alloy";
        named[u"ShowGradeComp"] = plat::Variant::FromBool(true);
    }
};

// Reads the vector its pointer names and owns nothing. FakeResult sets that pointer in its
// constructor; a list without it must not be asked for rows or a count.
class FakeList : public TrivialBaseImpl<QelElementList> {
public:
    std::vector<ElementResultRow>* rows = nullptr;
    // An empty vector gives null here, so a caller has to go by GetRowCount before it touches a
    // row. The pointer goes stale when a test assigns new rows to the result.
    ElementResultRow* GetRows() override { return rows->empty() ? nullptr : rows->data(); }
    int GetRowCount() override { return static_cast<int>(rows->size()); }
    // The index is ignored and zero is the limit for any row; whether a row counts as below the
    // limit is decided by its value field in FakeRowItem::FillRecord.
    double GetDetectionLimit(int) override { return 0.0; }
};

// A result scripted through its public fields: the getters the tests care about read those fields
// at call time, so a change shows at the next paint. The others give a default value or E_NOTIMPL,
// and the setters for identity, status and measurement drop what they are given.
class FakeResult : public TrivialBaseImpl<QelAnalysisResult> {
public:
    int modeId = kModeAlloy;
    bool detailed = true;
    int status = kResultStatusOk;
    std::u16string statusText;
    std::u16string testId = u"117";
    std::vector<ElementResultRow> rows;
    FakeList list;
    FakeMode* mode = nullptr;
    std::u16string matchNames[3];
    std::u16string passFailGrade;  // empty: no pass/fail verdict
    bool passFailPassed = false;
    double matchValues[3] = {0, 0, 0};
    // Ties the list to this object's own rows. A copied FakeResult would carry a list that still
    // reads the rows of the one it was copied from.
    FakeResult() { list.rows = &rows; }
    plat::HRESULT GetProperty(const char16_t* name, plat::VARIANT* out) override { return plat::E_NOTIMPL; }
    plat::HRESULT SetProperty(const char16_t* name, const plat::VARIANT& value) override { return plat::E_NOTIMPL; }
    int GetRecordId() override { return {}; }
    void SetRecordId(int id) override {  }
    std::u16string GetName() override { return {}; }
    void SetName(int reserved, const char16_t* name) override {  }
    std::u16string GetDisplayName() override { return {}; }
    // SysAllocString makes a new string for each call, and it is the caller's to free.
    plat::HRESULT GetTestId(plat::BSTR* out) override { *out = plat::SysAllocString(testId.c_str()); return 0; }
    int GetTestIdFlag() override { return {}; }
    plat::SYSTEMTIME GetTestDate() override { return {}; }
    bool IsDetailed() override { return detailed; }
    int GetModeId() override { return modeId; }
    std::u16string GetModeName() override { return {}; }
    // Without a mode the call fails and leaves null in out. With one, the pointer goes out with no
    // reference added, as the mode belongs to the fixture and not to the receiver.
    plat::HRESULT GetMode(QelMode** out) override { *out = mode; return mode ? 0 : plat::E_FAIL; }
    plat::HRESULT GetMethodName(plat::BSTR* out) override { *out = plat::SysAllocString(u"Alloy FP"); return 0; }
    plat::HRESULT GetUnitText(plat::BSTR* out) override { return plat::E_NOTIMPL; }
    std::u16string GetBeamName() override { return {}; }
    float GetTestTime() override { return 10.0f; }
    int GetAnalysisTimeMs() override { return {}; }
    int GetStatus() override { return status; }
    std::u16string GetStatusText() override { return statusText; }
    int GetElementCount() override { return static_cast<int>(rows.size()); }
    plat::HRESULT GetElementList(QelElementList** out) override { *out = &list; return 0; }
    std::u16string GetInfoFieldValue(int index) override { return {}; }
    plat::HRESULT GetInfoFieldName(int index, plat::BSTR* out) override { return plat::E_NOTIMPL; }
    plat::HRESULT SetInfoField(int index, const char16_t* value, const char16_t* name) override { return plat::E_NOTIMPL; }
    // The first name alone decides: clearing matchNames[0] is how a test turns matching off,
    // whatever the other two lines hold.
    bool HasGradeMatch() override { return !matchNames[0].empty(); }
    double GetMatchValue(int line) override { return matchValues[line]; }
    std::u16string GetMatchGradeName(int line) override { return matchNames[line]; }
    void SetMatchValue(int line, double value) override { matchValues[line] = value; }
    // Null is stored as an empty name, which HasGradeMatch then reads as no match.
    // PlainPassFailEmptiesTheMatchLines looks at the stored name to see that the view has emptied
    // it.
    void SetMatchGradeName(int line, const char16_t* name) override { matchNames[line] = name ? name : u""; }
    float GetMatchLimit() override { return {}; }
    plat::HRESULT GetGradeCompareText(plat::BSTR* out) override { return plat::E_NOTIMPL; }
    bool HasCertificateMatch() override { return {}; }
    bool IsCertificateMatchPassed() override { return {}; }
    // The verdict exists exactly when a grade to judge against is set; passFailPassed alone has no
    // effect on it.
    bool HasPassFailResult() override { return !passFailGrade.empty(); }
    bool IsPassFailPassed() override { return passFailPassed; }
    std::u16string GetPassFailGradeName() override { return passFailGrade; }
    double GetPassFailValue() override { return {}; }
    bool HasMaterialClassification() override { return {}; }
    int GetMaterialClass() override { return {}; }
    int GetClassificationStatus() override { return {}; }
    bool HasScreeningResult() override { return {}; }
    bool IsPossibleGoldPlating() override { return {}; }
    bool HasLeadPaintResult() override { return {}; }
    int GetLeadPaintClass() override { return {}; }
    float GetLeadPaintValue() override { return {}; }
    float GetLeadPaintError() override { return {}; }
    int GetSurfaceBulkState() override { return {}; }
    float GetArea() override { return -1.0f; }
    double GetMoistureValue() override { return {}; }
    // The merged row's value 0: the row builder below shows it as detected.
    plat::HRESULT GetSummedValues(int* a, int* b, int* c, int* d) override { *a = 900; *b = 0; *c = 12; *d = 0; return 0; }
    plat::HRESULT GetResultValue(int index, plat::VARIANT* inOut) override { return plat::E_NOTIMPL; }
    int GetSpectrumCount() override { return {}; }
    plat::HRESULT GetSpectrum(int index, QelSpectrumData** out) override { return plat::E_NOTIMPL; }
    void SetIdentity(int modeId, const char16_t* modeName, const char16_t* methodName, const char16_t* testId, int testIdFlag, const plat::SYSTEMTIME& testDate) override {  }
    void SetStatus(int status, const char16_t* text) override {  }
    void SetMeasurement(const char16_t* beamName, float testSeconds, int analysisMs, bool detailed) override {  }
    plat::HRESULT SetElements(const ElementResultRow* rows, int count, const double* detectionLimits) override { return plat::E_NOTIMPL; }
    plat::HRESULT AddSpectrum(QelSpectrumData* spectrum) override { return plat::E_NOTIMPL; }
};

// A calibration check with fixed answers, matched to the exact texts in
// CalibrationCheckIsPreferredUntilTheNextResult: status 3 reads as failed there, and changing a
// value here means changing that list.
class FakeCalCheck : public TrivialBaseImpl<QelCalCheckResult> {
public:
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_NOTIMPL; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::E_NOTIMPL; }
    int GetStatus() override { return 3; }
    // The fraction is there to show rounding to whole counts: 20400.4 is expected on screen as
    // 20400.
    double GetCountRate() override { return 20400.4; }
    std::int16_t GetResolution() override { return 175; }
    plat::HRESULT GetTestId(plat::BSTR* out) override { *out = plat::SysAllocString(u"C12"); return 0; }
    std::u16string GetName() override { return {}; }
    plat::SYSTEMTIME GetTestDate() override { return {}; }
    void SetValues(int, double, std::int16_t, const char16_t*, const char16_t*, const plat::SYSTEMTIME&) override {}
};


// The row builder as the measuring system gives it: one item per row, below the limit when the
// row's value is 1, with the status a test sets per element.
std::map<std::u16string, int>& RowStatuses() {
    // One map for the whole process, since the row items are made deep inside the builder where a
    // test cannot reach them. SetUp clears it, or statuses would leak from one test into the next.
    static std::map<std::u16string, int> statuses;
    return statuses;
}

// A row item on the heap that counts its own references and deletes itself at zero. It keeps a
// copy of the row, so it stays valid when the result's rows are replaced.
class FakeRowItem : public TrivialBaseImpl<QelResultRowItem> {
public:
    FakeRowItem(const ElementResultRow& row, double limit) : row_(row), limit_(limit) {}
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override {
        // The count is taken into a local because the member no longer exists once the object has
        // deleted itself.
        const plat::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    plat::HRESULT FillRecord(int, ResultRowRecord* r) override {
        if (!r) return plat::E_POINTER;
        r->name = row_.name;
        r->concentration = row_.concentration;
        r->error = row_.error;
        r->detectionLimit = limit_;
        // The value field serves as the flag: 1 means below the limit and hidden, anything else
        // detected and visible. Row() leaves it 0, so rows made by the tests are visible unless
        // they set it.
        r->belowLimit = row_.value == 1;
        r->visible = !r->belowLimit;
        return plat::S_OK;
    }
    int GetStatus() override {
        const auto it = RowStatuses().find(row_.name);
        // An element with no entry reports -1, meaning no status. StatusColumnFollowsTheRowItems
        // relies on this for Br, which it leaves out of the map.
        return it == RowStatuses().end() ? -1 : it->second;
    }

private:
    ElementResultRow row_;
    double limit_;
    // Starts at one for whoever creates the item; in BuildRows that reference passes to the list.
    plat::ULONG refs_ = 1;
};

// Owns one reference to each of its items. GetItem adds another for the receiver, so an item
// fetched from the list may outlive it.
class FakeRowList : public TrivialBaseImpl<QelResultRowList> {
public:
    std::vector<QelResultRowItem*> items;
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override {
        const plat::ULONG left = --refs_;
        if (left == 0) {
            // Gives back the reference each item was created with; an item that somebody else
            // still holds lives on.
            for (auto* item : items) item->Release();
            delete this;
        }
        return left;
    }
    plat::HRESULT GetCount(int* out) override {
        *out = static_cast<int>(items.size());
        return plat::S_OK;
    }
    plat::HRESULT GetItem(int index, plat::VARIANT* out) override {
        if (index < 0 || index >= static_cast<int>(items.size())) return plat::E_INVALIDARG;
        // The reference travels inside the variant: by the COM rule for VT_UNKNOWN the receiver
        // releases it, usually by clearing the variant. Without this call that release would take
        // away the list's own reference.
        items[index]->AddRef();
        out->vt = plat::VT_UNKNOWN;
        out->punkVal = items[index];
        return plat::S_OK;
    }

private:
    plat::ULONG refs_ = 1;
};

class FakeRowBuilder : public TrivialBaseImpl<QelResultRowBuilder> {
public:
    // Nothing is counted: the first Release deletes the builder. That fits the creator below,
    // which makes a new builder per request, but it allows one owner at a time. The lists it built
    // do not refer to it and stay valid.
    plat::ULONG Release() override {
        delete this;
        return 0;
    }
    // Makes one item per list row in the order of the list, so any sorting has to be done on the
    // list before it comes here. The result and the grades are ignored.
    plat::HRESULT BuildRows(QelElementList* list, QelAnalysisResult*, GradeResult* const*, QelResultRowList** out) override {
        if (!list || !out) return plat::E_POINTER;
        // Created with a count of one, which passes to the caller through out.
        auto* rows = new FakeRowList();
        for (int i = 0; i < list->GetRowCount(); ++i)
            rows->items.push_back(new FakeRowItem(list->GetRows()[i], list->GetDetectionLimit(i)));
        *out = rows;
        return plat::S_OK;
    }
};

// Knows the single grade 304 and answers null for any other, so 321 and 316 have no composition in
// these tests.
class FakeLookup : public TrivialBaseImpl<QelLookupService> {
public:
    const QelGradeRecord* FindGrade(const char16_t* name) override {
        // Static, so the returned pointer stays valid for the whole run and the caller has nothing
        // to free.
        static const QelGradeRecord r304{u"304", u"GradeLibraries/Stainless", u"", u"Cr 18.00-20.00  Ni 8.00-10.50  Fe Ост."};
        // The string view compares the characters; comparing the two pointers would not find equal
        // names. The name must not be null.
        return std::u16string_view(name) == u"304" ? &r304 : nullptr;
    }
    plat::HRESULT Reload() override { return plat::S_OK; }
};

void RegisterResultFakes() {
    // The initialiser of a local static runs once per process, so the fakes are registered a
    // single time even if the suite is set up again.
    static const bool once = [] {
        QelRegisterInterfaceClient(kQelResultRowBuilderId, kQelRegisterCreator, [](QelObject** out) {
            *out = new FakeRowBuilder();
            return plat::S_OK;
        });
        QelRegisterInterfaceClient(kQelLookupServiceId, kQelRegisterCreator | kQelRegisterSingleton,
                                   [](QelObject** out) {
                                       // The one lookup is a static object, not a heap one, which
                                       // suits the singleton flag: whoever asks gets the same
                                       // instance.
                                       static FakeLookup lookup;
                                       *out = &lookup;
                                       return plat::S_OK;
                                   });
        QelObject* lookup = nullptr;
        QelCreateObjectClient(kQelLookupServiceId, &lookup);  // the view only finds an existing one
        return true;
    }();
    (void)once;
}

#pragma GCC diagnostic pop

// Builds a row whose name equals its symbol. The copies are not checked for length, so the symbol
// must be shorter than both arrays to leave room for the closing zero.
ElementResultRow Row(const char16_t* symbol, int z, double conc, double err) {
    ElementResultRow row;
    // Clearing the whole row first ends both texts with zeros and sets the value field to 0, which
    // FakeRowItem treats as detected.
    std::memset(&row, 0, sizeof row);
    std::u16string_view s(symbol);
    std::copy(s.begin(), s.end(), row.symbol);
    std::copy(s.begin(), s.end(), row.name);
    row.atomicNumber = static_cast<std::int16_t>(z);
    row.concentration = conc;
    row.error = err;
    return row;
}

// Each test gets a new view, result and mode. Settings, matcher and rows are scripted first, then
// ShowResult and Paint are called and the recorded texts are examined.
class ResultsViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application object has to exist before a widget is made, and the view is a member of
        // the fixture. gtest runs this before it constructs the first fixture, so the order holds.
        TestApplication();
        ASSERT_TRUE(StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        RegisterResultFakes();
    }
    void SetUp() override {
        RowStatuses().clear();
        view.SetSystemValues(CResultsView::SystemValues{});
        result.mode = &mode;
        // The given order differs from all the orders the tests expect: Cr Fe Ni Mo by atomic
        // number, Fe Cr Ni Mo by falling and Mo Ni Cr Fe by rising concentration. A sort that did
        // nothing would therefore be noticed.
        result.rows = {Row(u"Ni", 28, 9.1, 0.12), Row(u"Fe", 26, 70.25, 0.3), Row(u"Cr", 24, 18.3, 0.2),
                       Row(u"Mo", 42, 0.02, 0.0005)};
        result.matchNames[0] = u"304";
        result.matchNames[1] = u"321";
        // The first line keeps the value 0 and is shown as an exact match; 1.26 on the second is
        // shown rounded, as 1.3.
        result.matchValues[1] = 1.26;
        view.resize(480, 360);
    }
    // Paints into a recorder instead of a screen and replaces the contents of last. Pointers
    // obtained from Find are invalid after the next call, so copy out any position needed later.
    std::vector<std::u16string> Paint() {
        RecordingDc dc(Rect{0, 0, 480, 360});
        view.PaintTo(dc, Rect{0, 0, 480, 360});
        last = dc.OpsOf(RecordingDc::Kind::Text);
        return dc.Texts();
    }
    // Compares whole texts and returns the first hit in paint order: "304" finds the column header
    // but not the line "304 - …". The pointer leads into last and lives until the next Paint.
    const RecordingDc::Op* Find(std::u16string_view text) const {
        for (const auto& op : last)
            if (op.text == text) return &op;
        return nullptr;
    }
    // Repaints on each call and so also invalidates pointers from Find. Only texts that equal a
    // symbol count, so a composition line that mentions Cr or Ni does not disturb the order.
    std::vector<std::u16string> ElementOrder() {
        std::vector<std::u16string> order;
        for (const auto& t : Paint())
            if (t == u"Fe" || t == u"Cr" || t == u"Ni" || t == u"Mo") order.push_back(t);
        return order;
    }
    FakeMode mode;
    FakeResult result;
    // Declared after the mode and the result, so it is destroyed before them and never holds a
    // result that is already gone.
    CResultsView view;
    std::vector<RecordingDc::Op> last;
};

TEST_F(ResultsViewTest, EmptyViewSaysNoResults) {
    EXPECT_EQ(Paint(), std::vector<std::u16string>{u"Рез-тов нет"});
    EXPECT_GT(view.GetTotalHeight(), 0);
}

TEST_F(ResultsViewTest, ShowsHeaderMatchLinesAndTable) {
    view.ShowResult(&result);
    const auto texts = Paint();
    ASSERT_NE(Find(u"117"), nullptr);
    ASSERT_NE(Find(u"304 - Точное совпадение"), nullptr);
    EXPECT_EQ(Find(u"304 - Точное совпадение")->color, Rgb(0, 0, 255));  // the selected line
    ASSERT_NE(Find(u"321 - Кол-во совпад.: 1.3"), nullptr);
    EXPECT_EQ(Find(u"321 - Кол-во совпад.: 1.3")->color, 0u);
    ASSERT_NE(Find(u"70.25"), nullptr);
    ASSERT_NE(Find(u"0.0200"), nullptr);  // a tiny error gives four decimals
    EXPECT_GT(view.GetTotalHeight(), 0);
    EXPECT_EQ(view.minimumHeight(), view.ScrollSize().cy);
    // The scroll height leaves one text line of room below the content. Font heights are negative
    // when they give the character height, so -24 adds 24; a height that is not negative adds 16.
    EXPECT_EQ(view.ScrollSize().cy, view.GetTotalHeight() + (view.MainFont().height < 0 ? -view.MainFont().height : 16));
    // The default order is by atomic number; the result's own list keeps its order.
    EXPECT_EQ(ElementOrder(), (std::vector<std::u16string>{u"Cr", u"Fe", u"Ni", u"Mo"}));
    // Sorting has to work on a copy: Ni, first in the script, must still be first in the result
    // after the table was painted in another order.
    EXPECT_EQ(std::u16string(result.rows[0].name), u"Ni");
}

TEST_F(ResultsViewTest, ConcentrationHeaderClicksCycleTheSort) {
    view.ShowResult(&result);
    Paint();
    const RecordingDc::Op* header = Find(u"%");
    ASSERT_NE(header, nullptr);
    // Two pixels inside the corner, since a hit on the region is what counts. The point is copied
    // because ElementOrder repaints and the header pointer does not survive that.
    const Point at{header->rect.left + 2, header->rect.top + 2};
    const std::vector<std::vector<std::u16string>> expected = {
        {u"Fe", u"Cr", u"Ni", u"Mo"}, {u"Mo", u"Ni", u"Cr", u"Fe"}, {u"Cr", u"Fe", u"Ni", u"Mo"}};
    // The clicks build on one another: the first sorts by falling concentration, the second
    // reverses it, the third returns to atomic number. Changing the order of the cases would break
    // the test.
    for (const auto& order : expected) {
        view.OnLButtonDown(at);
        view.OnLButtonUp(at);
        EXPECT_EQ(ElementOrder(), order);
    }
    // Down on the header, up elsewhere: no sort.
    view.OnLButtonDown(at);
    // The cycle above ended in mode 0, so a sort started by this mismatched press and release
    // would show as another mode.
    view.OnLButtonUp(Point{at.x, at.y + 200});
    EXPECT_EQ(view.Sort().mode, 0);
}

GradeElementRange Range(int z, double minimum, double maximum) {
    GradeElementRange r{};
    r.atomicNumber = static_cast<std::int16_t>(z);
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// Two grades whose chromium ranges do not coincide, 18 to 20 and 16 to 18, so the chromium cell
// alone tells which one the column compares with. A new matcher is made per call because the view
// takes ownership of it.
std::unique_ptr<CGradeMatch> Grades() {
    std::vector<CGradeMatch::Grade> grades = {
        {u"304", u"Stainless", {Range(24, 18, 20), Range(28, 8, 10.5), Range(26, 60, 75)}},
        {u"316", u"Stainless", {Range(24, 16, 18), Range(28, 10, 14), Range(42, 2, 3), Range(26, 60, 72)}},
    };
    return std::make_unique<CGradeMatch>(std::move(grades));
}

TEST_F(ResultsViewTest, GradeColumnFollowsTheMatchLineOrTheChosenGrade) {
    mode.values[keys::ModeGradeComparisonSupported] = 1;
    view.SetGradeMatch(Grades());
    view.ShowResult(&result);
    Paint();
    // The exact text "304" is the column header; the match line has more text after the grade and
    // is not found by it.
    const RecordingDc::Op* column = Find(u"304");
    ASSERT_NE(column, nullptr);
    EXPECT_NE(Find(u"[18.00-20.00]"), nullptr);

    // The column header opens the grade list; nothing is painted under it.
    const Point at{column->rect.left + 2, column->rect.top + 2};
    view.OnLButtonDown(at);
    view.OnLButtonUp(at);
    EXPECT_TRUE(view.IsGradeListVisible());
    // This paint empties last, so column must not be used from here on; the click position was
    // copied beforehand.
    EXPECT_TRUE(Paint().empty());
    view.OnGradeListSelect(u"316");
    EXPECT_FALSE(view.IsGradeListVisible());
    Paint();
    EXPECT_NE(Find(u"316"), nullptr);
    EXPECT_NE(Find(u"[16.00-18.00]"), nullptr);
    EXPECT_TRUE(view.IsFixedGrade());

    // A click on a match line returns the column to the selected line.
    const RecordingDc::Op* line = Find(u"304 - Точное совпадение");
    ASSERT_NE(line, nullptr);
    const Point lineAt{line->rect.left + 2, line->rect.top + 2};
    view.OnLButtonDown(lineAt);
    view.OnLButtonUp(lineAt);
    EXPECT_FALSE(view.IsFixedGrade());
    Paint();
    EXPECT_NE(Find(u"[18.00-20.00]"), nullptr);

    // A match-line grade the matcher does not know: a red line and no grade column.
    result.matchNames[0] = u"XYZ";
    // No ShowResult is needed after the name was changed: the view asks the result for the grade
    // name again while painting.
    Paint();
    const RecordingDc::Op* error = Find(u"Ошибка поиска XYZ");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->color, Rgb(255, 0, 0));
    EXPECT_EQ(Find(u"[18.00-20.00]"), nullptr);
}

// Plain pass/fail shows no match lines; its grade columns compare with the grade judged against,
// with no red lookup error.
TEST_F(ResultsViewTest, PlainPassFailComparesWithItsOwnGrade) {
    mode.values[keys::ModeGradeComparisonSupported] = 1;
    view.SetGradeMatch(Grades());
    // The match names from SetUp are still 304 and 321 while the verdict is against 316, so a
    // column built from the wrong source would show 18.00-20.00 and not 16.00-18.00.
    CResultsView::SystemValues values;
    values.passFailEnabled = true;
    view.SetSystemValues(values);
    result.passFailGrade = u"316";
    result.passFailPassed = true;
    view.ShowResult(&result);
    Paint();
    EXPECT_EQ(Find(u"304 - Точное совпадение"), nullptr) << "no match lines";
    EXPECT_NE(Find(u"[16.00-18.00]"), nullptr) << "the pass/fail grade's column";
    // Find wants the whole text, so the error is looked for in two forms: with an empty grade name
    // and with the judged grade.
    for (const char16_t* error : {u"Ошибка поиска ", u"Ошибка поиска 316"}) EXPECT_EQ(Find(error), nullptr);
}

// Without a matcher, or without a match for the matcher to compare, the grade column stays and
// reads "Не указано" on every row.
TEST_F(ResultsViewTest, GradeColumnsReadNotGivenWithoutAMatcherOrAMatch) {
    mode.values[keys::ModeGradeComparisonSupported] = 1;
    // First pass: a match on 304 but no matcher. Second pass: a matcher but no match name. Either
    // way there are four rows, hence four cells with the text.
    for (const bool withMatcher : {false, true}) {
        // The result outlives the view, which holds a reference to it.
        FakeResult shown;
        // A new view per pass, so that nothing set in one pass can carry over into the other.
        CResultsView fresh;
        fresh.SetSystemValues(CResultsView::SystemValues{});
        fresh.resize(480, 360);
        if (withMatcher) fresh.SetGradeMatch(Grades());
        shown.mode = &mode;
        shown.rows = result.rows;
        if (!withMatcher) shown.matchNames[0] = u"304";
        fresh.ShowResult(&shown);
        RecordingDc dc(Rect{0, 0, 480, 360});
        fresh.PaintTo(dc, Rect{0, 0, 480, 360});
        const auto texts = dc.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), u"Не указано"), 4) << "matcher " << withMatcher;
        if (!withMatcher) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), u"304"), texts.end()) << "the column is named";
        }
    }
}

// The mining mode merges "Cl+Br" into one row of the summed values before the rows are sorted, so
// the merged row takes the place of what it shows.
TEST_F(ResultsViewTest, TheMergedChlorineBromineRowSortsByItsMergedValues) {
    result.modeId = kModeMining;
    result.matchNames[0].clear();
    result.matchNames[1].clear();
    ElementResultRow merged = Row(u"Cl", 17, 5.0, 0.5);
    // Row() has already written "Cl" here. Clearing the array first makes sure that zeros follow
    // the five new characters.
    std::memset(merged.name, 0, sizeof merged.name);
    std::u16string_view name(u"cl+br");
    std::copy(name.begin(), name.end(), merged.name);
    result.rows = {Row(u"Fe", 26, 70.0, 0.3), merged, Row(u"Ni", 28, 9.0, 0.1)};
    struct Case {
        int orderMode;
        std::vector<std::u16string> order;
    };
    // Both orders fail if the row is placed by its own values: atomic number 17 would put it first
    // in the first case, and concentration 5.0 would put it last in the second, after 70 and 9.
    const Case cases[] = {
        {0, {u"Fe", u"Ni", u"Cl+Br"}},  // atomic number: the merged row is number 200
        {1, {u"Cl+Br", u"Fe", u"Ni"}},  // concentration: its summed 900 comes first
    };
    for (const Case& c : cases) {
        CResultsView::SystemValues values;
        values.elementOrderMode = c.orderMode;
        view.SetSystemValues(values);
        view.ShowResult(&result);
        std::vector<std::u16string> order;
        for (const auto& t : Paint())
            if (t == u"Fe" || t == u"Ni" || t == u"Cl+Br") order.push_back(t);
        EXPECT_EQ(order, c.order) << "order mode " << c.orderMode;
        EXPECT_NE(Find(u"900.00"), nullptr) << "the merged row shows the summed value";
    }
}

TEST_F(ResultsViewTest, PlainPassFailEmptiesTheMatchLines) {
    CResultsView::SystemValues values;
    values.passFailEnabled = true;
    // The pass with false empties the names in the result itself, which is why the first name is
    // written again at the start of each pass.
    for (const bool keep : {true, false}) {
        values.suggestedGrade = keep;
        view.SetSystemValues(values);
        result.matchNames[0] = u"304";
        view.ShowResult(&result);
        Paint();
        EXPECT_EQ(Find(u"304 - Точное совпадение") != nullptr, keep);
        // Looks at the result and not at the painted texts: without suggested grades the names are
        // removed from it, not merely left unpainted.
        EXPECT_EQ(result.matchNames[0].empty(), !keep);
    }
}

TEST_F(ResultsViewTest, AlwaysCompareFixesTheChosenGrade) {
    mode.values[keys::ModeGradeComparisonSupported] = 1;
    CResultsView::SystemValues values;
    values.alwaysCompare = true;
    // The match line says 304, so the range 16.00-18.00 can come only from this setting. The grade
    // is fixed although nobody chose it from the list.
    values.selectedGrade = u"316";
    view.SetSystemValues(values);
    view.SetGradeMatch(Grades());
    view.ShowResult(&result);
    Paint();
    EXPECT_TRUE(view.IsFixedGrade());
    EXPECT_NE(Find(u"[16.00-18.00]"), nullptr);
}

TEST_F(ResultsViewTest, ShowInfoCommandAndFontSizes) {
    view.ShowResult(&result);
    Paint();
    EXPECT_EQ(Find(u"ТестИнфо"), nullptr);
    view.OnCommand(CResultsView::kShowInfoId);
    Paint();
    EXPECT_NE(Find(u"ТестИнфо"), nullptr);
    // FakeResult has empty info values and answers E_NOTIMPL for their names, so the section
    // consists of its heading and this placeholder.
    EXPECT_NE(Find(u"<нет ТестИнфо>"), nullptr);

    CResultsView::SystemValues values;
    values.fontSize = u"Large";
    view.SetSystemValues(values);
    Paint();
    EXPECT_EQ(view.MainFont().height, -24);
    // Checks that the first text was really painted in the new font, beyond what the view reports
    // about itself.
    EXPECT_EQ(last.front().font.height, -24);
    // Marks the next paint as a print pass with its own font of 90, whatever size the setting
    // names.
    view.BeginPrint(0, 0);
    Paint();
    EXPECT_EQ(view.MainFont().height, -90);
    Paint();  // the next screen pass returns to the setting's font
    EXPECT_EQ(view.MainFont().height, -24);
    view.BeginMultiPrint(0, 0);
    Paint();
    EXPECT_EQ(view.MainFont().height, -75);
}

TEST_F(ResultsViewTest, CalibrationCheckIsPreferredUntilTheNextResult) {
    FakeCalCheck check;
    view.ShowResult(&result);
    view.ShowReferenceResult(&check);
    // Compares the complete list of texts in paint order, so a leftover match line or table cell
    // of the alloy result would fail here.
    EXPECT_EQ(Paint(), (std::vector<std::u16string>{u"ID теста:", u"C12", u"Cal Check - Неуд.", u"Скорость(отсч./сек)",
                                                    u"20400", u"Разрешение (эВ)", u"175"}));
    view.ShowResult(&result);
    Paint();
    EXPECT_NE(Find(u"117"), nullptr);
}

TEST_F(ResultsViewTest, ClickOutsideClosesTheGradeList) {
    mode.values[keys::ModeGradeComparisonSupported] = 1;
    view.SetGradeMatch(Grades());
    view.ShowResult(&result);
    Paint();
    view.OnGradeColumnClick(0);
    ASSERT_TRUE(view.IsGradeListVisible());
    // The list is inset by 10 pixels on each side: in a view of 480 by 360 it covers x 10 to 469
    // and y 10 to 349. The click at 470, 350 is thus the first pixel beyond its lower right
    // corner.
    EXPECT_EQ(view.GradeList()->geometry(), view.rect().adjusted(10, 10, -10, -10));
    view.OnLButtonDown(Point{470, 350});
    view.OnLButtonUp(Point{470, 350});
    EXPECT_FALSE(view.IsGradeListVisible());
}

// RoHS rows take their status column from the row items, in the status colours.
TEST_F(ResultsViewTest, StatusColumnFollowsTheRowItems) {
    result.modeId = 22;
    result.matchNames[0].clear();
    result.matchNames[1].clear();
    result.rows = {Row(u"Pb", 82, 1450, 60), Row(u"Cd", 48, 20, 4), Row(u"Hg", 80, 980, 40), Row(u"Br", 35, 50, 5)};
    // Status 2 is expected as failed, 0 as passed and 3 as undecided. Br is left out on purpose
    // and gets -1 from the row item.
    RowStatuses() = {{u"Pb", 2}, {u"Cd", 0}, {u"Hg", 3}};
    view.ShowResult(&result);
    Paint();
    ASSERT_NE(Find(u"PPM\\%"), nullptr);
    const struct {
        const char16_t* text;
        COLORREF colour;
    } expected[] = {{u"Неуд.", Rgb(255, 0, 0)}, {u"Успеш.", Rgb(50, 150, 50)}, {u"Неопр.", 0}};
    for (const auto& e : expected) {
        const RecordingDc::Op* cell = Find(e.text);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->color, e.colour);
    }
    // Br has no status: its row holds its name, value and error only.
    const RecordingDc::Op* br = Find(u"Br");
    ASSERT_NE(br, nullptr);
    int cellsOnBrRow = 0;
    for (const auto& op : last)
        if (op.rect.top == br->rect.top) ++cellsOnBrRow;
    // Cells of one table row share the same top, so this counts them: name, value and error, with
    // a fourth if a status were painted.
    EXPECT_EQ(cellsOnBrRow, 3);
}

TEST_F(ResultsViewTest, ScreenshotOfTheAnalysisPage) {
    mode.values[keys::ModeGradeComparisonSupported] = 1;
    view.SetGradeMatch(Grades());
    result.statusText = u"OK";
    view.ShowResult(&result);
    QImage image(480, 360, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background is filled before anything is drawn on
    // it.
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved; the device context, declared
        // later, goes first while its painter still exists.
        QPainter painter(&image);
        PainterDc dc(painter, Rect{0, 0, 480, 360});
        view.PaintTo(dc, Rect{0, 0, 480, 360});
    }
    // The directory may not exist yet, and QImage::save does not create it. An existing one is no
    // error for mkpath.
    QDir().mkpath(QStringLiteral(QUELVA_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(QUELVA_SCREENSHOT_DIR "/results-view.png")));
    // Passing null takes the result away, and the view falls back to the same single line as
    // before any result was shown.
    view.ShowResult(nullptr);
    EXPECT_EQ(Paint(), std::vector<std::u16string>{u"Рез-тов нет"});
}

// With a result its two toggles are in sight, their captions whole, at either window size.
TEST_F(ResultsViewTest, TheViewWithAResultLaysOutCleanlyAtBothWindowSizes) {
    mode.values[21] = 1;
    view.SetGradeMatch(Grades());
    view.ShowResult(&result);
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
        EXPECT_TRUE(plat::gui::LaysOutCleanly(view, size));
        EXPECT_TRUE(plat::gui::FindControl<QWidget>(&view, 41)->isVisible());
    }
    view.ShowResult(nullptr);
}

} // namespace
