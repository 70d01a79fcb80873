// The measuring system's stand-in for these tests: fresh in the case's own folder at the first use
// of each case, loaded through the factory as the module loads it, with helpers that store fixture
// results and empty the tables.
#pragma once
#include "pages/SystemAccess.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelPtr.h"
#include "platform/Text.h"
#include "PageLayout.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "results/Reprocessing.h"
#include "results/Results.h"
#include "testing/StandIn.h"
#include "testing/Wait.h"
#include <QString>
#include <map>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace standin {

// The stand-in as a fresh installation has it, once per test case.
inline void Load() { uitest::FreshStandInForThisCase(); }

inline QelSystem* System() {
    Load();
    return GetSystem(true);
}

inline bool Sql(const std::u16string& sql) {
    QelPtr<QelRecordSet> rows;
    return System()->QueryDatabase(1, sql.c_str(), rows.Out());
}

// Every stored result and group gone.
inline void EmptyResults() {
    ASSERT_TRUE(System()->IsDatabaseReady());
    ASSERT_TRUE(Sql(u"DELETE FROM ResultAverageMembers; DELETE FROM ResultAverages; DELETE FROM ResultGroupMembers;"
                    u" DELETE FROM ResultGroups; DELETE FROM ElementResults; DELETE FROM AnalysisResults;"));
}

// A row with a chosen id (gaps and filters are the point of the fixtures).
inline void InsertRow(int id, int mode, int status, const char* date = "2026-12-21 09:00:00.000",
                      int sourceGroup = -1) {
    ASSERT_TRUE(Sql(plat::Format(u"INSERT INTO AnalysisResults(ID, TestID, TestDate, ModeID, Status, SourceGroupID)"
                                 u" VALUES(%d, 'T%d', '%hs', %d, %d, %d)",
                                 id, id, date, mode, status, sourceGroup)));
}

struct Element {
    const char16_t* symbol;
    double level;
};

inline QelPtr<QelAnalysisResult> NewResult() {
    QelObject* created = nullptr;
    CreateObjectById(kQelAnalysisResultId, &created);
    return QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(created));
}

// A stored result's concentrations by atomic number; empty when it cannot be loaded.
inline std::map<int, double> StoredConcentrations(int id) {
    auto r = NewResult();
    std::map<int, double> levels;
    if (!r || plat::Failed(System()->LoadResult(id, r.Get()))) return levels;
    QelPtr<QelElementList> list;
    if (plat::Failed(r->GetElementList(list.Out())) || !list) return levels;
    for (int i = 0; i < list->GetRowCount(); ++i) levels[list->GetRows()[i].atomicNumber] = list->GetRows()[i].concentration;
    return levels;
}

// A stored result through the system service; its record id.
inline int Store(int mode, const plat::SYSTEMTIME& when, std::vector<Element> elements = {},
                 int status = kResultStatusOk, const char16_t* info1 = u"") {
    auto r = NewResult();
    EXPECT_TRUE(r);
    if (!r) return -1;
    r->SetIdentity(mode, u"Сплавы", u"Основной", u"", 0, when);
    r->SetName(0, u"Sample");
    r->SetStatus(status, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    std::vector<ElementResultRow> rows(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        rows[i].symbol[0] = elements[i].symbol[0];
        rows[i].symbol[1] = elements[i].symbol[1];
        rows[i].concentration = elements[i].level;
        rows[i].error = 0.1;
    }
    r->SetElements(rows.data(), static_cast<int>(rows.size()), nullptr);
    r->SetInfoField(0, info1, u"Партия");
    return System()->StoreResult(r.Get());
}

// One simulated test of the current mode of the sample, measured and stored by the measuring
// system as the UI starts it; its record id.
inline int RunSimulatedTest(const char16_t* sample) {
    QelSystem* system = System();
    EXPECT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
    EXPECT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", u"Sample", sample, true)));
    QelObject* object = nullptr;
    EXPECT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelMeasurementEngineId, &object)));
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
    if (!engine) return -1;
    EXPECT_TRUE(plat::Succeeded(engine->Start()));
    QelEventHub* hub = GetEventHub(true);
    QelUserMessage* message = nullptr;
    EXPECT_TRUE(plat::Succeeded(CreateUserMessage(&message, kTestCommandStart, u"Проба")));
    hub->Post(message, 1, 0);
    message->Release();
    EXPECT_EQ(hub->Flush(10000), plat::S_OK);
    EXPECT_EQ(engine->WaitIdle(60000), plat::S_OK);
    EXPECT_EQ(hub->Flush(10000), plat::S_OK);
    engine->Stop();
    return static_cast<int>(system->GetMaxRecordId(1, u"AnalysisResults", nullptr));
}

// The re-run of stored test `stored` through the data page's "Пересчет": the new result's id.
inline int ReRun(const PageContext& context, int stored) {
    auto r = NewResult();
    EXPECT_TRUE(r && plat::Succeeded(System()->LoadResult(stored, r.Get())));
    std::u16string name = r ? r->GetDisplayName() : std::u16string();
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(RecalculateStoredTest(context, name));
    const int rerun = NewestRecordNamed(context, name);
    EXPECT_GT(rerun, stored);
    return rerun;
}

inline plat::SYSTEMTIME At(int day, int hour, int minute = 0) {
    plat::SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    t.wMinute = static_cast<plat::WORD>(minute);
    return t;
}

// The data page as the main dialog shows it, in a window of the touch size (kept in window), with
// the mode pictures when given.
inline std::unique_ptr<CResults> ShowDataPage(PageContext& context, MainDialogLink& link,
                                              std::unique_ptr<QWidget>& window,
                                              CResults::ModePictures pictures = nullptr) {
    window = std::make_unique<QWidget>();
    window->resize(plat::gui::kTouchWindowSize);
    auto page = std::make_unique<CResults>(context, window.get());
    page->SetMainDialog(&link);
    if (pictures) page->SetModePictures(std::move(pictures));
    page->setGeometry(pagelayout::PageAreaIn(plat::gui::kTouchWindowSize, false));
    page->OnInitialUpdate();
    window->show();
    page->UpdatePage();
    page->show();
    uitest::Pump();
    return page;
}

// A page test over the stand-in: the string table once per suite; each case starts with no stored
// results in the given mode.
class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Load();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    static void StartWithoutResults(int mode) {
        EmptyResults();
        GetModeManager(true)->SetCurrentMode(mode, 0);
    }
};

} // namespace standin
