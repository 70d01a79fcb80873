// A whole test through the hub, as the UI module drives it: the start command, status with
// progress, the beams' spectra, the result (stored first), idle; a stop leaves nothing stored;
// a calibration check gives its own result.
#include "AnalysisResultObject.h"
#include "CalCheckResultObject.h"
#include "MeasurementEngine.h"
#include "SpectrumObject.h"
#include "TestContext.h"
#include "UserMessage.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelMeasurementEngine.h"
#include <chrono>
#include <thread>

namespace {

// Everything the UI would receive, in arrival order.
struct Recorder {
    // One entry shape serves all four kinds: a status event fills status, progress and source and
    // leaves object empty, the other kinds fill only object.
    struct Entry {
        char kind;  // 's' status, 'p' spectrum, 'r' result, 'c' calibration check
        unsigned status = 0;
        int progress = 0;
        std::u16string source;
        QelPtr<QelObject> object;
    };
    // Guards entries: the hub's callbacks append while the test thread may be polling Saw, as the
    // stop test does.
    std::mutex lock;
    std::vector<Entry> entries;

    // Copies the values out of the event instead of keeping it, and reads them before taking the
    // lock, so the lock covers only the append.
    static void OnStatus(void* owner, QelObject* e) {
        auto* r = static_cast<Recorder*>(owner);
        auto* status = static_cast<QelSystemStatusEvent*>(e);
        plat::Variant source;
        status->GetProperty(u"SourceId", &source);
        std::u16string text;
        source.ToString(text);
        std::lock_guard g(r->lock);
        r->entries.push_back({'s', status->GetStatusWord(), status->GetProgress(), text, {}});
    }
    // AddRef pairs with Adopt: the entry owns one reference of its own, so the object can still be
    // examined after the callback has returned.
    static void Keep(void* owner, QelObject* e, char kind) {
        auto* r = static_cast<Recorder*>(owner);
        e->AddRef();
        std::lock_guard g(r->lock);
        r->entries.push_back({kind, 0, 0, {}, QelPtr<QelObject>::Adopt(e)});
    }
    static void OnSpectrum(void* owner, QelObject* e) { Keep(owner, e, 'p'); }
    static void OnResult(void* owner, QelObject* e) { Keep(owner, e, 'r'); }
    static void OnCalCheck(void* owner, QelObject* e) { Keep(owner, e, 'c'); }

    // Runs of one kind collapse to a single letter, because the number of status events per beam
    // is not fixed. Arrivals s s s p s p s r s read as "spspsrs".
    std::string Kinds() {
        std::lock_guard g(lock);
        std::string s;
        for (const Entry& e : entries)
            if (s.empty() || s.back() != e.kind) s += e.kind;
        return s;
    }
    // Counts single entries, not runs as Kinds does, so two spectra in a row count as 2.
    int Count(char kind) {
        std::lock_guard g(lock);
        return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind == kind; }));
    }
    // True when at least one status event had at least one of the given bits set; the other bits
    // of its word do not matter.
    bool Saw(unsigned bits) {
        std::lock_guard g(lock);
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind == 's' && (e.status & bits); });
    }
};

// Runs a real engine against the simulated instrument. Tests post commands to the hub, wait with
// Finish, then compare what recorder_ collected with what the database holds.
class MeasurementRunTest : public ServicesTest {
protected:
    // The order matters: simulation settings, subscriptions and the current mode are all in place
    // before the engine starts, so the first command finds them ready and no event goes
    // unrecorded.
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_->IsDatabaseReady());
        // The scale multiplies the beam times: at 0.05 a 10 s beam takes half a second, at 0 there
        // is no waiting at all.
        SetSimulation(u"TimeScale", u"0");
        // A fixed seed makes repeated runs of one sample measure the same, which the user factor
        // test relies on when it compares runs to within 1e-9.
        SetSimulation(u"Seed", u"11");
        hub_ = Get<QelEventHub>(kQelEventHubId);
        // The address of recorder_ is both the owner handed back to the callbacks and the key by
        // which UnsubscribeAll finds all four subscriptions.
        hub_->Subscribe(kSystemStatusEventId, &recorder_, &Recorder::OnStatus, 1);
        hub_->Subscribe(kSpectrumEventId, &recorder_, &Recorder::OnSpectrum, 1);
        hub_->Subscribe(kAnalysisResultEventId, &recorder_, &Recorder::OnResult, 1);
        hub_->Subscribe(kCalCheckResultEventId, &recorder_, &Recorder::OnCalCheck, 1);
        auto modes = Get<QelModeManager>(kQelModeManagerId);
        ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)));
        engine_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        ASSERT_TRUE(engine_);
        ASSERT_EQ(engine_->Start(), plat::S_OK);
    }
    // The engine stops before its listener goes, and the subscriptions end before recorder_ is
    // destroyed, since the hub holds a bare pointer to it. The service references are dropped
    // before the base class tears down what they came from.
    void TearDown() override {
        engine_->Stop();
        hub_->UnsubscribeAll(&recorder_);
        engine_.Reset();
        hub_.Reset();
        system_.Reset();
        ServicesTest::TearDown();
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on with the old
    // setting.
    void SetSimulation(const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(plat::Succeeded(system_->SetSetting(u"Simulation", u"User1", key, value, true)));
    }
    // The test command as the UI component posts it.
    void Command(int code, const char16_t* text) {
        // The message is created with a reference that belongs to this function; Release gives it
        // up after posting, so the message must not be touched afterwards.
        auto* message = new UserMessage();
        message->SetCode(code);
        message->SetText(text);
        hub_->Post(message, 1, 0);
        message->Release();
    }
    // All three waits are needed. The first flush hands the posted command to the engine, as
    // WaitIdle alone could find it idle before the test has begun. The second flush delivers the
    // events the run posted before it went idle.
    void Finish() {
        ASSERT_EQ(hub_->Flush(10000), plat::S_OK);
        ASSERT_EQ(engine_->WaitIdle(60000), plat::S_OK);
        ASSERT_EQ(hub_->Flush(10000), plat::S_OK);
    }
    long long StoredResults() {
        QelRecordSet* rows = nullptr;
        EXPECT_TRUE(system_->QueryDatabase(1, u"SELECT COUNT(*) AS N FROM AnalysisResults", &rows));
        plat::Variant n;
        rows->GetCell(0, u"N", &n);
        rows->Release();
        // Starts at -1 so that a count that was not read cannot pass for an empty table.
        std::int32_t v = -1;
        n.ToInt(v);
        return v;
    }

    Recorder recorder_;
    QelPtr<QelSystem> system_;
    QelPtr<QelEventHub> hub_;
    QelPtr<QelMeasurementEngine> engine_;
};

}  // namespace

TEST_F(MeasurementRunTest, AStartedTestAnnouncesStatusSpectraResultAndIdleAndIsStored) {
    Command(kTestCommandStart, u"Образец #1");
    Finish();
    auto mode = Get<QelModeManager>(kQelModeManagerId);
    QelMode* alloy = nullptr;
    ASSERT_TRUE(plat::Succeeded(mode->GetModeEx(&alloy, kModeAlloy, -1)));
    // The beam count comes from the mode itself, so the expected sequence follows the mode's
    // definition.
    const int beams = alloy->GetBeamCount();
    alloy->Release();
    ASSERT_GE(beams, 1);
    // For each beam: status with progress, then its spectrum; then done, the result, and idle.
    std::string expected;
    for (int b = 0; b < beams; ++b)
        expected += "sp";
    // With two beams this is "spsp" + "srs" = "spspsrs": the done status, the result, then the
    // idle status.
    EXPECT_EQ(recorder_.Kinds(), expected + "srs");
    std::vector<Recorder::Entry> entries;
    {
        // Copies the entries under the lock so that the checks below run without it. Each copied
        // entry holds its own reference, which keeps the raw result pointer taken from it valid.
        std::lock_guard g(recorder_.lock);
        entries = recorder_.entries;
    }
    ASSERT_FALSE(entries.empty());
    // Below any real progress, so that a first value of 0 passes. Progress may repeat but must not
    // fall, also from one beam to the next.
    int last = -1;
    for (const auto& e : entries)
        if (e.kind == 's' && (e.status & kStatusRunning)) {
            EXPECT_GE(e.progress, last);
            EXPECT_TRUE(e.status & kSystemStatusReady);
            last = e.progress;
        }
    EXPECT_GT(last, 50);
    EXPECT_EQ(entries.back().kind, 's');
    // Equality, not a bit test: the running, done and stopped bits must all be gone from the last
    // status.
    EXPECT_EQ(entries.back().status, kSystemStatusReady);  // idle
    EXPECT_TRUE(recorder_.Saw(kStatusDone));

    auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.kind == 'r'; });
    ASSERT_NE(it, entries.end());
    auto* result = static_cast<QelAnalysisResult*>(it->object.Get());
    EXPECT_EQ(result->GetModeId(), kModeAlloy);
    EXPECT_EQ(result->GetName(), u"Образец #1");
    EXPECT_EQ(result->GetStatus(), kResultStatusOk);
    EXPECT_TRUE(result->IsDetailed());
    const int id = result->GetRecordId();
    // The announced object already carries its record number, which shows that it was stored
    // before it was announced.
    ASSERT_GE(id, 1);
    ASSERT_GT(result->GetElementCount(), 0);

    // The stored result is the one announced.
    AnalysisResultObject loaded;
    ASSERT_TRUE(plat::Succeeded(system_->LoadResult(id, &loaded)));
    EXPECT_EQ(loaded.GetName(), result->GetName());
    EXPECT_EQ(loaded.GetDisplayName(), result->GetDisplayName());
    ASSERT_EQ(loaded.GetElementCount(), result->GetElementCount());
    // Each list arrives with a reference that is released by hand below, once the rows have been
    // compared.
    QelElementList* a = nullptr;
    QelElementList* b = nullptr;
    result->GetElementList(&a);
    loaded.GetElementList(&b);
    for (int i = 0; i < a->GetRowCount(); ++i) {
        EXPECT_EQ(std::u16string(a->GetRows()[i].symbol), std::u16string(b->GetRows()[i].symbol));
        EXPECT_DOUBLE_EQ(a->GetRows()[i].concentration, b->GetRows()[i].concentration);
    }
    // The default alloy sample is the 316 steel: iron leads.
    EXPECT_EQ(std::u16string(a->GetRows()[0].symbol), u"Fe");
    // The tolerance follows the result's own error: with an error of 0.2 the iron may lie between
    // 65.25 and 66.45.
    EXPECT_NEAR(a->GetRows()[0].concentration, 65.85, 3 * a->GetRows()[0].error);
    a->Release();
    b->Release();

    // The data pages' SQL finds it: the trend query as written, and every beam's spectrum.
    QelRecordSet* rows = nullptr;
    std::string trend = "Select * from ElementResults where AnalysisID = '" + std::to_string(id) + "' and name = 'Fe'";
    ASSERT_TRUE(system_->QueryDatabase(1, plat::FromUtf8(trend).c_str(), &rows));
    ASSERT_EQ(rows->GetRowCount(), 1);
    plat::Variant level;
    rows->GetCell(0, u"Level", &level);
    double v = 0;
    level.ToDouble(v);
    EXPECT_NEAR(v, 65.85, 2.0);
    rows->Release();
    for (int beam = 0; beam < recorder_.Count('p'); ++beam) {
        SpectrumObject spectrum;
        ASSERT_TRUE(system_->LoadResultSpectrum(result->GetDisplayName().c_str(), beam, &spectrum)) << beam;
        EXPECT_EQ(spectrum.GetChannelCount(), 2048);
        EXPECT_EQ(spectrum.GetBeamIndex(), beam);
        // Beam indices start at 0, so for two spectra the last index is 1.
        EXPECT_EQ(spectrum.GetLastBeamIndex(), recorder_.Count('p') - 1);
        EXPECT_GT(spectrum.GetLiveTime(), 0.0);
    }
    SpectrumObject none;
    EXPECT_FALSE(system_->LoadResultSpectrum(u"no such result", 0, &none));
    // This is the only test stored in this database, so id is the highest number in use and id +
    // 100 cannot exist.
    EXPECT_TRUE(plat::Failed(system_->LoadResult(id + 100, &loaded)));
    EXPECT_EQ(system_->GetMaxRecordId(1, u"AnalysisResults", nullptr), id);
}

// Covers two counting fields, one plain field and one switched off. The result gets the value as
// it stood at the start of the test; the mode is left holding the next one.
TEST_F(MeasurementRunTest, AStoredTestCarriesTheUsedFieldsAndCountsOnItsAutoIncrementFields) {
    QelPtr<QelMode> mode;
    ASSERT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->GetCurrentMode(mode.Out())));
    // Changes only the mode object, without Save; the run has to work from the current mode as it
    // stands in memory.
    const auto set = [&](const char16_t* key, const char16_t* text) {
        mode->SetSectionValue(u"res_test_info", key, plat::Variant::FromString(text));
    };
    set(u"Used1", u"1"), set(u"Type1", u"3"), set(u"Name1", u"Номер"), set(u"Data1", u"7");
    // Mind the numbering: step index 0 belongs to the keys ending in 1. GetInfoFieldValue and
    // GetTestInfoLabelText also count from 0, while GetInfoField counts from 1.
    mode->SetAutoIncrementStep(0, 5);
    set(u"Used2", u"1"), set(u"Type2", u"3"), set(u"Name2", u"Счёт"), set(u"Data2", u"9");  // step 0 counts by 1
    set(u"Used3", u"1"), set(u"Type3", u"0"), set(u"Name3", u"Плавка"), set(u"Data3", u"П-17");
    set(u"Used4", u"0"), set(u"Name4", u"Выкл"), set(u"Data4", u"old");
    Command(kTestCommandStart, u"Образец");
    Finish();
    AnalysisResultObject loaded;
    ASSERT_TRUE(plat::Succeeded(system_->LoadResult(system_->GetMaxRecordId(1, u"AnalysisResults", nullptr), &loaded)));
    EXPECT_EQ(loaded.GetInfoFieldValue(0), u"7");
    EXPECT_EQ(loaded.GetTestInfoLabelText(0), u"Номер");
    EXPECT_EQ(loaded.GetInfoFieldValue(2), u"П-17");
    EXPECT_EQ(loaded.GetTestInfoLabelText(2), u"Плавка");
    // The fourth field has data but is not in use, so "old" must not reach the result.
    EXPECT_EQ(loaded.GetInfoFieldValue(3), u"");
    std::u16string value, name;
    ASSERT_EQ(mode->GetInfoField(1, value, name), plat::S_OK);
    // 7 went into the result, and the step of 5 makes the next value 12. The second field goes
    // from 9 to 10 and the plain text of the third stays.
    EXPECT_EQ(value, u"12");
    ASSERT_EQ(mode->GetInfoField(2, value, name), plat::S_OK);
    EXPECT_EQ(value, u"10");
    ASSERT_EQ(mode->GetInfoField(3, value, name), plat::S_OK);
    EXPECT_EQ(value, u"П-17");
}

TEST_F(MeasurementRunTest, AStopMidRunLeavesNoStoredResult) {
    SetSimulation(u"TimeScale", u"0.05");  // 10 s beams take half a second each
    Command(kTestCommandStart, u"Образец #1");
    // Waits up to 400 times 5 ms, about two seconds, for the first running status, so that the
    // stop reaches a test under way and not one still to begin.
    for (int i = 0; i < 400 && !recorder_.Saw(kStatusRunning); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Without this a run that had already ended would make the checks below meaningless.
    ASSERT_TRUE(engine_->IsRunning());
    Command(kTestCommandStop, u"Образец #1");
    Finish();
    EXPECT_EQ(recorder_.Count('r'), 0);
    EXPECT_TRUE(recorder_.Saw(kStatusStopped));
    EXPECT_EQ(StoredResults(), 0);
    // Spectra have their own table, so an empty AnalysisResults alone would not show that the
    // stopped run left nothing behind.
    QelRecordSet* rows = nullptr;
    ASSERT_TRUE(system_->QueryDatabase(1, u"SELECT * FROM ResultSpectra", &rows));
    EXPECT_EQ(rows->GetRowCount(), 0);
    rows->Release();
    // The next test runs normally.
    SetSimulation(u"TimeScale", u"0");
    Command(kTestCommandStart, u"Образец #2");
    Finish();
    // The recorder was not cleared; the total is 1 because the stopped run added no result.
    EXPECT_EQ(recorder_.Count('r'), 1);
    EXPECT_EQ(StoredResults(), 1);
}

// At 0.01 a 10 s beam still lasts a tenth of a second, so B, posted right behind A, arrives while
// A is being measured. B is dropped, not queued: one result after both commands are handled.
TEST_F(MeasurementRunTest, AStartWhileATestRunsDoesNotStartASecond) {
    SetSimulation(u"TimeScale", u"0.01");
    Command(kTestCommandStart, u"A");
    Command(kTestCommandStart, u"B");
    Finish();
    EXPECT_EQ(recorder_.Count('r'), 1);
    EXPECT_EQ(StoredResults(), 1);
}

TEST_F(MeasurementRunTest, ACalibrationCheckGivesItsOwnResult) {
    Command(kTestCommandCalCheck, u"Cal Check");
    Finish();
    EXPECT_EQ(recorder_.Count('r'), 0);
    ASSERT_EQ(recorder_.Count('c'), 1);
    EXPECT_EQ(recorder_.Count('p'), 1) << "the check's spectrum";
    QelPtr<QelObject> object;
    {
        // Copying the pointer takes a reference, so the check result can be read after the lock is
        // released.
        std::lock_guard g(recorder_.lock);
        for (auto& e : recorder_.entries)
            if (e.kind == 'c') object = e.object;
        for (auto& e : recorder_.entries) {
            if (e.kind == 's' && (e.status & kStatusRunning)) {
                // Each running status must name the calibration check as its source; this is how a
                // listener tells it from a sample test.
                EXPECT_EQ(e.source, kCalCheckSourceId);
            }
        }
    }
    auto* check = static_cast<QelCalCheckResult*>(object.Get());
    EXPECT_EQ(check->GetStatus(), kResultStatusOk);
    EXPECT_GT(check->GetCountRate(), 1000.0);
    EXPECT_NEAR(check->GetResolution(), 150, 25);
    CalCheckResultObject loaded;
    // The check is stored under the text sent with the command and is fetched back by that name.
    ASSERT_TRUE(system_->LoadReferenceResult(u"Cal Check", 0, &loaded));
    EXPECT_EQ(loaded.GetResolution(), check->GetResolution());
    // Both strings are allocated for the caller and have to be freed with SysFreeString.
    plat::BSTR a = nullptr, b = nullptr;
    check->GetTestId(&a);
    loaded.GetTestId(&b);
    EXPECT_EQ(std::u16string(a), u"1");
    EXPECT_EQ(std::u16string(a), std::u16string(b));
    plat::SysFreeString(a);
    plat::SysFreeString(b);
    // A check also takes a row in AnalysisResults, marked by its mode. StoredResults counts every
    // row, so it would include checks too.
    QelRecordSet* rows = nullptr;
    ASSERT_TRUE(system_->QueryDatabase(1, u"SELECT ModeID FROM AnalysisResults", &rows));
    ASSERT_EQ(rows->GetRowCount(), 1);
    plat::Variant mode;
    rows->GetCell(0, u"ModeID", &mode);
    std::int32_t m = 0;
    mode.ToInt(m);
    EXPECT_EQ(m, kModeCalCheck);
    rows->Release();
}

TEST_F(MeasurementRunTest, SimulatedTestsAppearInTheSearchAndTheDayList) {
    Command(kTestCommandStart, u"Первый");
    Finish();
    Command(kTestCommandStart, u"Второй");
    Finish();
    ResultSearchFilter iron;
    iron.mode = kModeAlloy;
    // The lower-case symbol is deliberate: the search must still find Fe. The range of 50 to 80
    // percent encloses the steel's 65.85.
    iron.elements = {{u"fe", 50.0, 80.0}};
    ASSERT_EQ(system_->SearchResults(iron), plat::S_OK);
    std::vector<ResultListEntry> found;
    system_->GetSearchResults(found);
    ASSERT_EQ(found.size(), 2u);
    // Results come in ascending record order, so the second entry is the later test.
    EXPECT_LT(found[0].id, found[1].id);
    AnalysisResultObject second;
    ASSERT_GE(system_->LoadResult(found[1].id, &second), 0);
    EXPECT_EQ(second.GetName(), u"Второй");
    ResultSearchFilter noIron = iron;
    // The steel's 65.85 percent lies below the 90 percent minimum. The list still holds the two
    // earlier hits, so this also checks that GetSearchResults replaces its content.
    noIron.elements = {{u"Fe", 90.0, -1.0}};
    system_->SearchResults(noIron);
    system_->GetSearchResults(found);
    EXPECT_TRUE(found.empty());

    std::vector<ResultDay> days;
    ASSERT_EQ(system_->GetResultDays(days, 0), plat::S_OK);
    ASSERT_EQ(days.size(), 1u);
    plat::SYSTEMTIME today{};
    plat::GetLocalTime(&today);
    EXPECT_EQ(days[0].day.wDay, today.wDay);
    EXPECT_EQ(days[0].count, 2);
}

TEST_F(MeasurementRunTest, AQuantificationThatDoesNotConvergeGivesAFailedResultWithoutNumbers) {
    auto engine = Get<QelEngine>(kQelEngineId);
    ASSERT_TRUE(engine);
    // This is the module the running engine calculates with, so a changed limit takes effect in
    // the next test.
    auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule());
    ASSERT_NE(calc, nullptr);
    ASSERT_FALSE(calc->GetBeamConfig().empty());
    CCalcRCSherman* sherman = calc->GetBeamConfig()[0].GetShermanRoutine();
    ASSERT_NE(sherman, nullptr);
    const int shipped = sherman->GetMaxIterations();
    // A steel needs several iterations; one is not enough.
    sherman->SetMaxIterations(1);
    Command(kTestCommandStart, u"Сталь");
    Finish();
    // Put back only after Finish; earlier, the run could still pick up the full limit and
    // converge.
    sherman->SetMaxIterations(shipped);
    std::vector<Recorder::Entry> entries;
    {
        std::lock_guard g(recorder_.lock);
        entries = recorder_.entries;
    }
    auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.kind == 'r'; });
    ASSERT_NE(it, entries.end());
    auto* result = static_cast<QelAnalysisResult*>(it->object.Get());
    // A failed calculation is still announced as a result, but with the error status and no
    // element rows, so no half-finished numbers are shown.
    EXPECT_EQ(result->GetStatus(), kResultStatusError);
    EXPECT_EQ(result->GetElementCount(), 0);
    // With the routine's limit back, the same test gives numbers.
    recorder_.entries.clear();
    Command(kTestCommandStart, u"Сталь");
    Finish();
    it = std::find_if(recorder_.entries.begin(), recorder_.entries.end(), [](const auto& e) { return e.kind == 'r'; });
    ASSERT_NE(it, recorder_.entries.end());
    result = static_cast<QelAnalysisResult*>(it->object.Get());
    EXPECT_EQ(result->GetStatus(), kResultStatusOk);
    EXPECT_GT(result->GetElementCount(), 0);
}

namespace {
// Chromium of the last announced result: its concentration and error (percent).
std::pair<double, double> ChromiumOf(Recorder& recorder) {
    std::lock_guard g(recorder.lock);
    // Searches from the end because the factor test runs several tests without clearing the
    // recorder.
    for (auto e = recorder.entries.rbegin(); e != recorder.entries.rend(); ++e) {
        if (e->kind != 'r') continue;
        QelElementList* list = nullptr;
        static_cast<QelAnalysisResult*>(e->object.Get())->GetElementList(&list);
        // Takes over the reference from GetElementList, so it is released on the early return as
        // well.
        auto held = QelPtr<QelElementList>::Adopt(list);
        for (int i = 0; list && i < list->GetRowCount(); ++i)
            if (std::u16string(list->GetRows()[i].symbol) == u"Cr") return {list->GetRows()[i].concentration, list->GetRows()[i].error};
    }
    return {-1.0, -1.0};
}
}  // namespace

TEST_F(MeasurementRunTest, TheCurrentUserFactorSetCorrectsTheReportedResults) {
    Command(kTestCommandStart, u"без факторов");
    Finish();
    const auto [plain, plainError] = ChromiumOf(recorder_);
    ASSERT_GT(plain, 1.0) << "the 316 steel holds chromium";
    auto engine = Get<QelEngine>(kQelEngineId);
    auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule());
    ASSERT_TRUE(calc);
    struct Case {
        double slope, offsetPpm;
    };
    // The same seed gives the same spectrum, so the factors alone make the difference.
    for (const Case c : {Case{1.05, 0.0}, Case{1.0, 1000.0}, Case{0.5, -2000.0}}) {
        // The unnamed set is neutral and the set named "Cr" carries the factors, so a change in
        // the result shows that the current set was applied. "24Ka" is the K-alpha line of element
        // 24, chromium.
        const CalcUserFactorSets sets = {{u"", {{u"24Ka", {1.0, 0.0}}}}, {u"Cr", {{u"24Ka", {c.slope, c.offsetPpm}}}}};
        ASSERT_TRUE(calc->SetUserFactor(sets, u"Cr", -1));
        Command(kTestCommandStart, u"с факторами");
        Finish();
        const auto [corrected, error] = ChromiumOf(recorder_);
        // The offset is in ppm and the concentration in percent, hence the division by 10000. For
        // 17 percent, slope 0.5 and offset -2000 give 8.5 - 0.2 = 8.3.
        EXPECT_NEAR(corrected, plain * c.slope + c.offsetPpm / 1.0e4, 1e-9 * plain) << c.slope << " " << c.offsetPpm;
        // Only the slope scales the error; a constant offset adds no uncertainty.
        EXPECT_NEAR(error, plainError * c.slope, 1e-9 * plainError);
    }
    // A current set per beam is not the alloy mode's: the per-sample store decides.
    ASSERT_TRUE(calc->SetUserFactor({{u"", {{u"24Ka", {1.0, 0.0}}}}}, u"", -1));
    // Set for beam 0 only, with a slope that could not be overlooked: were it used, 17 percent
    // would read 51.
    ASSERT_TRUE(calc->SetUserFactor({{u"B", {{u"24Ka", {3.0, 0.0}}}}}, u"B", 0));
    Command(kTestCommandStart, u"фабричный");
    Finish();
    EXPECT_NEAR(ChromiumOf(recorder_).first, plain, 1e-9 * plain);
}

// The RoHS mode's first beam goes through its molybdenum filter into the simulated tube and the
// FP model alike: Cd, measured by its K-alpha line, reads well below the 100 ppm the mode checks.
TEST_F(MeasurementRunTest, TheRohsModesFilteredBeamDetectsCdWellBelowItsLimit) {
    auto modes = Get<QelModeManager>(kQelModeManagerId);
    ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeRohs, -1)));
    // Lets whatever the mode change posted be delivered before the start command goes out.
    ASSERT_EQ(hub_->Flush(10000), plat::S_OK);
    Command(kTestCommandStart, u"PE");
    Finish();
    std::lock_guard g(recorder_.lock);
    auto it = std::find_if(recorder_.entries.begin(), recorder_.entries.end(), [](const auto& e) { return e.kind == 'r'; });
    ASSERT_NE(it, recorder_.entries.end());
    auto* result = static_cast<QelAnalysisResult*>(it->object.Get());
    ASSERT_EQ(result->GetStatus(), kResultStatusOk);
    QelElementList* raw = nullptr;
    ASSERT_TRUE(plat::Succeeded(result->GetElementList(&raw)));
    auto list = QelPtr<QelElementList>::Adopt(raw);
    // The row is looked up by atomic number 48, cadmium, as its position is not fixed; -1 means
    // that it was not reported.
    int cd = -1;
    for (int i = 0; i < list->GetRowCount(); ++i)
        if (list->GetRows()[i].atomicNumber == 48) cd = i;
    ASSERT_GE(cd, 0);
    // ppm: the sample holds 150 ppm of Cd.
    EXPECT_LT(list->GetDetectionLimit(cd), 30.0);
    EXPECT_EQ(list->GetRows()[cd].value, 0);
    EXPECT_NEAR(list->GetRows()[cd].concentration, 150.0, 1.5 * list->GetRows()[cd].error);
}

// The counter must survive a restart although no one but the engine could have saved it: two tests
// run before the restart and two after it.
TEST_F(MeasurementRunTest, AutoIncrementNumbersGoOnAfterARestart) {
    const auto mode = [&] {
        QelPtr<QelMode> current;
        EXPECT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->GetCurrentMode(current.Out())));
        return current;
    };
    {
        // Held in its own block so that this reference to the mode is gone before the services are
        // reopened.
        QelPtr<QelMode> alloy = mode();
        for (const auto& [key, text] : {std::pair{u"Used1", u"1"}, {u"Type1", u"3"}, {u"Name1", u"Номер"}, {u"Data1", u"10"}})
            alloy->SetSectionValue(u"res_test_info", key, plat::Variant::FromString(text));
        alloy->SetAutoIncrementStep(0, 2);
        // Saves the starting state, 10 with a step of 2. The counts after that have to be saved by
        // the test runs themselves.
        ASSERT_EQ(alloy->Save(), plat::S_OK);
    }
    // Runs one test and gives the first info field of the newest stored record, that is, the
    // number the test was stored with.
    const auto run = [&] {
        Command(kTestCommandStart, u"Образец");
        Finish();
        AnalysisResultObject loaded;
        EXPECT_TRUE(plat::Succeeded(system_->LoadResult(system_->GetMaxRecordId(1, u"AnalysisResults", nullptr), &loaded)));
        return loaded.GetInfoFieldValue(0);
    };
    EXPECT_EQ(run(), u"10");
    EXPECT_EQ(run(), u"12");
    // The program ends without any page saving the mode, and starts again.
    engine_->Stop();
    hub_->UnsubscribeAll(&recorder_);
    engine_.Reset();
    hub_.Reset();
    system_.Reset();
    Reopen();
    system_ = Get<QelSystem>(kQelSystemId);
    ASSERT_TRUE(system_->IsDatabaseReady());
    SetSimulation(u"TimeScale", u"0");
    hub_ = Get<QelEventHub>(kQelEventHubId);
    // Only results are subscribed to this time; the remaining checks read the stored records, not
    // the event sequence.
    hub_->Subscribe(kAnalysisResultEventId, &recorder_, &Recorder::OnResult, 1);
    ASSERT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(kModeAlloy, -1)));
    engine_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    ASSERT_EQ(engine_->Start(), plat::S_OK);
    // 10 and 12 were used before the restart, so 14 comes next. Had the counter not been saved by
    // the runs, the numbering would begin again at 10.
    EXPECT_EQ(run(), u"14");
    EXPECT_EQ(run(), u"16");
}
