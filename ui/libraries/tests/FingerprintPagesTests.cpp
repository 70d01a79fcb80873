// The fingerprint library manager and the fingerprint page over the stand-in: libraries added,
// renamed and deleted through the name entry page (names equal in any case refused, prefixes
// taken), a fingerprint measured from a simulated sample into its library, a stop mid-run that
// adds none, a later fingerprint-mode test matching it, the progress handler's table, and the
// layout of both pages at both sizes (the fingerprint page mid-measurement).
#include "LibraryPagesFixture.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "libraries/EditFPLibrary.h"
#include "libraries/FingerprintMgr.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include <QListWidget>
#include <QProgressBar>
#include <mutex>

namespace {

using namespace libpages;
using Manager = CEditFPLibrary;
using Prints = CFingerprintMgr;

class FingerprintPagesTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() {
        SetUpPages({{Manager::kPageIndex, CreateSetupPage<Manager>},
                    {Prints::kPageIndex, CreateSetupPage<Prints>},
                    {CLibInputDlg::kPageIndex, CreateSetupPage<CLibInputDlg>},
                    {CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>}});
    }
    static void TearDownTestSuite() { TearDownPages(); }
    void SetUp() override {
        LibraryPagesTest::SetUp();
        std::vector<std::u16string> names, flags;
        context_.system->GetFingerprintLibraryList(names, flags);
        for (const std::u16string& n : names) context_.system->DeleteFingerprintLibrary(n);
        context_.system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);
        context_.system->SetSetting(u"Simulation", u"User1", u"Sample", u"SS 316", true);
    }
    void TearDown() override {
        if (engine_) engine_->Stop();
        engine_.Reset();
        LibraryPagesTest::TearDown();
    }
    void StartEngine() {
        // The system running: a measurement may start.
        QelSystemControl* control = GetSystemControlWrapper(true);
        ASSERT_NE(control, nullptr);
        if (!control->IsSystemRunning()) {
            ASSERT_TRUE(SUCCEEDED(control->StartSystem(0)));
        }
        QelObject* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelMeasurementEngineId, &object)));
        engine_ = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
        engine_->Start();
    }
    // The name entry page shown by the page under test: the name typed and committed.
    void EnterName(const QString& name, bool commit = true) {
        auto* entry = dynamic_cast<CLibInputDlg*>(Settings()->Page(CLibInputDlg::kPageIndex));
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(Shown(), CLibInputDlg::kPageIndex);
        Type(entry, CLibInputDlg::kEdit, name);
        Click(entry, commit ? CLibInputDlg::kOk : CLibInputDlg::kCancel);
    }
    static std::vector<QString> Rows(QListWidget* list) {
        std::vector<QString> rows;
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text());
        return rows;
    }
    std::vector<std::u16string> Stored(const std::u16string& library) {
        std::vector<CFingerprint> records;
        context_.system->GetFingerprintRecords({library}, records);
        std::vector<std::u16string> names;
        for (const CFingerprint& r : records) names.push_back(r.GetName());
        return names;
    }
    // Delivers what the stand-in posted, then the queued hand-overs to the window thread.
    void Settle() {
        QelEventHub* hub = GetEventHub(true);
        for (int i = 0; i < 3; ++i) {
            if (engine_) engine_->WaitIdle(60000);
            hub->Flush(10000);
            QCoreApplication::processEvents();
        }
    }
    Prints* OpenPrints(const std::u16string& library) {
        int index = -1;
        EXPECT_TRUE(context_.system->SetFingerprintLibrarySelected(library, true, index));
        Manager* manager = Open<Manager>(Manager::kPageIndex);
        auto* list = manager->List();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdU16String() == library) list->setCurrentRow(i);
        Click(manager, Manager::kManage);
        EXPECT_EQ(Shown(), Prints::kPageIndex);
        return dynamic_cast<Prints*>(Settings()->Page(Prints::kPageIndex));
    }
    // A test of the sample in the current mode started as the run button does; its result.
    QelPtr<QelAnalysisResult> TestInFingerprintMode(const std::u16string& sample) {
        context_.system->SetSetting(u"Simulation", u"User1", u"Sample", sample.c_str(), true);
        struct Results {
            std::mutex lock;
            std::vector<QelPtr<QelAnalysisResult>> kept;
            static void Keep(void* owner, QelObject* e) {
                e->AddRef();
                auto* self = static_cast<Results*>(owner);
                std::lock_guard guard(self->lock);
                self->kept.push_back(QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(e)));
            }
        } results;
        QelEventHub* hub = GetEventHub(true);
        hub->Subscribe(kAnalysisResultEventId, &results, &Results::Keep, 1);
        QelObject* object = nullptr;
        EXPECT_TRUE(SUCCEEDED(QelCreateObjectClient(kUserMessageId, &object)));
        auto* message = static_cast<QelUserMessage*>(object);
        message->SetCode(kTestCommandStart);
        message->SetText(sample.c_str());
        hub->Post(message, 1, 0);
        message->Release();
        Settle();
        hub->UnsubscribeAll(&results);
        EXPECT_FALSE(results.kept.empty()) << "no result of the test of " << plat::ToUtf8(sample);
        return results.kept.empty() ? QelPtr<QelAnalysisResult>() : results.kept.back();
    }
    QelPtr<QelMeasurementEngine> engine_;
};

TEST_F(FingerprintPagesTest, LibrariesAreAddedRenamedAndDeletedThroughTheNameEntry) {
    Manager* page = Open<Manager>(Manager::kPageIndex);
    ASSERT_NE(page, nullptr);
    for (int id : {Manager::kOk, Manager::kCopy, Manager::kCreateStandard}) EXPECT_FALSE(Visible(page, id)) << id;
    const struct {
        const char* name;
        bool commit;
        bool refused;
        std::vector<QString> rows;
    } adds[] = {
        {"Сталь", true, false, {"Сталь"}},
        {"СТАЛЬ", true, true, {"Сталь"}},
        {"Ста", true, false, {"Сталь", "Ста"}},
        {"Латунь", false, false, {"Сталь", "Ста"}},
    };
    for (const auto& a : adds) {
        const std::size_t boxes = prompter_->Boxes().size();
        Click(page, Manager::kAdd);
        EnterName(QString::fromUtf8(a.name), a.commit);
        EXPECT_EQ(Shown(), Manager::kPageIndex);
        EXPECT_EQ(Rows(page->List()), a.rows) << a.name;
        EXPECT_EQ(prompter_->Boxes().size(), boxes + (a.refused ? 1 : 0)) << a.name;
        if (a.refused) {
            EXPECT_EQ(LastBox(), u"Это имя уже есть, выберите другое имя.");
        }
        if (a.commit && !a.refused) {
            EXPECT_EQ(page->List()->currentRow(), static_cast<int>(a.rows.size()) - 1);
        }
    }
    // Rename the second; a cancelled rename changes nothing.
    page->List()->setCurrentRow(1);
    Click(page, Manager::kRename);
    EnterName(QStringLiteral("Медь"));
    EXPECT_EQ(Rows(page->List()), (std::vector<QString>{"Сталь", "Медь"}));
    Click(page, Manager::kRename);
    EnterName(QStringLiteral("Другое"), false);
    EXPECT_EQ(Rows(page->List()), (std::vector<QString>{"Сталь", "Медь"}));
    // Deleting the first of two selects the remaining one; the only one leaves the list empty.
    page->List()->setCurrentRow(0);
    Click(page, Manager::kDelete);
    EXPECT_EQ(Rows(page->List()), (std::vector<QString>{"Медь"}));
    EXPECT_EQ(page->List()->currentRow(), 0);
    Click(page, Manager::kDelete);
    EXPECT_TRUE(Rows(page->List()).empty());
    Click(page, Manager::kDelete);  // no selection: nothing
    std::vector<std::u16string> names, flags;
    context_.system->GetFingerprintLibraryList(names, flags);
    EXPECT_TRUE(names.empty());
}

TEST_F(FingerprintPagesTest, TheStandardLibraryFromNoCalibrationShotsStoresNothing) {
    Manager* page = Open<Manager>(Manager::kPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->CreateStandardLibrary(), 0);
    EXPECT_TRUE(Stored(Manager::kStandardLibrary).empty());
}

// Every calibration shot but the pure-element ones and those without a kind becomes a fingerprint
// of library "Standard", with the region table's index and the library's group index; a shot
// without live time gives none.
TEST_F(FingerprintPagesTest, TheStandardLibraryTakesTheStandardsShotsOnly) {
    Manager* page = Open<Manager>(Manager::kPageIndex);
    ASSERT_NE(page, nullptr);
    auto* calibration = static_cast<CCalibrationModule*>(context_.Engine()->GetCalibrationModule());
    ASSERT_NE(calibration, nullptr);
    CCalibrationShotLibrary* shots = calibration->GetCalibrationShotLibrary();
    const struct {
        const char16_t* name;
        const char16_t* kind;
        double liveSeconds;
    } given[] = {{u"Brass C360", u"Standard", 10.0}, {u"Cu pure", u"pure", 10.0}, {u"Unknown", u"", 10.0},
                 {u"Dead", u"Standard", 0.0}, {u"SS 316", u"Check", 5.0}};
    std::vector<const CCalibrationShot*> added;
    for (const auto& g : given) {
        auto shot = std::make_unique<CCalibrationShot>();
        shot->m_name = g.name;
        shot->m_type = g.kind;
        shot->m_condition = CExposureCondition(40.0f, 10.0f, 0);
        shot->m_spectrum.counts.assign(2048, 25);
        shot->m_spectrum.gainKeV = 0.02;
        shot->m_spectrum.liveSeconds = shot->m_spectrum.realSeconds = g.liveSeconds;
        added.push_back(shots->AddCalibrationShot(std::move(shot)));
    }
    CRegionTable regions;
    ASSERT_TRUE(CalculationModuleOf(context_)->GetCurrentRegionTable(regions, 0));
    ASSERT_FALSE(regions.Regions().empty());
    EXPECT_EQ(page->CreateStandardLibrary(), 2);
    for (const CCalibrationShot* shot : added) shots->RemoveCalibrationShot(shot);
    EXPECT_EQ(Stored(Manager::kStandardLibrary), (std::vector<std::u16string>{u"Brass C360", u"SS 316"}));
    std::vector<CFingerprint> records;
    context_.system->GetFingerprintRecords({Manager::kStandardLibrary}, records);
    int library = -1;
    ASSERT_TRUE(context_.system->SetFingerprintLibrarySelected(Manager::kStandardLibrary, false, library));
    for (const CFingerprint& r : records) {
        EXPECT_EQ(r.GetGroupIndex(), library);
        EXPECT_GE(r.GetRegionTableIndex(), 0);
        EXPECT_EQ(r.GetRegionCount(), static_cast<int>(regions.Regions().size()));
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_DOUBLE_EQ(records[1].GetLiveTime(), 5.0);
    // 25 counts in each channel of 0.02 keV: a region's window of 0.3 keV holds 15 or 16 channels,
    // 375 or 400 counts in 5 s.
    for (double rate : records[1].GetRegionValues()) EXPECT_TRUE(rate == 75.0 || rate == 80.0) << rate;
}

TEST_F(FingerprintPagesTest, TheProgressHandlerFollowsTheStatusWordAndProgress) {
    Prints* page = OpenPrints(u"Тест");
    ASSERT_NE(page, nullptr);
    auto* bar = plat::gui::FindControl<QProgressBar>(page, Prints::kProgress);
    const QString add = QStringLiteral("Доб."), stop = QStringLiteral("Остан-ка");
    auto* button = plat::gui::FindControl<QAbstractButton>(page, Prints::kAdd);
    const struct {
        unsigned status;
        int progress;
        QString caption;  // after the event; the run began with "Остан-ка"
        QString text;
        bool barShown;
        int barValue;
        int rows;
    } steps[] = {
        {0x1040, 1, stop, "", true, 1, 0},
        {0x1040, 1, stop, "", true, 1, 0},               // the same values again: nothing
        {0x1040, 2, stop, "Получить отпечаток", true, 2, 0},
        {0x1040, 98, stop, "Получить отпечаток", true, 98, 0},
        {0x1041, 99, stop, "Получить отпечаток", true, 99, 0},  // 99 leaves the text
        {0x1002, 100, add, "Готов", true, 100, 1},
        {0x1012, 100, add, "Готов", true, 100, 1},       // 100 again: no second row
        {0x1000, 0, add, "Готов", true, 100, 1},          // 0 leaves the bar
        {0x1004, -1, add, "Готов", false, 100, 1},        // a plain stop: hidden bar
    };
    button->setText(stop);
    page->ApplyProgress(0, 0);
    plat::gui::FindControl<QLabel>(page, Prints::kStatus)->clear();
    // The pending name as a started measurement leaves it.
    const_cast<std::u16string&>(page->PendingName()) = u"Новый";
    for (const auto& s : steps) {
        page->ApplyProgress(s.status, s.progress);
        SCOPED_TRACE(testing::Message() << std::hex << s.status << std::dec << " " << s.progress);
        EXPECT_EQ(button->text(), s.caption);
        EXPECT_EQ(Text(page, Prints::kStatus), s.text);
        EXPECT_EQ(bar->isVisibleTo(page), s.barShown);
        EXPECT_EQ(bar->value(), s.barValue);
        EXPECT_EQ(page->List()->count(), s.rows);
    }
    // The end bits with a result bit give "Доб." back without any progress change.
    button->setText(stop);
    page->ApplyProgress(0x1014, -1);
    EXPECT_EQ(button->text(), add);
    button->setText(stop);
    page->ApplyProgress(0x1010, -1);  // an end bit without a result bit
    EXPECT_EQ(button->text(), stop);
}

TEST_F(FingerprintPagesTest, AMeasuredFingerprintIsStoredAndMatchedAndAStopAddsNone) {
    StartEngine();
    Prints* page = OpenPrints(kFingerprintLibrary);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->List()->count() == 0);
    // A measurement, the test time setting absent: 10 s.
    Click(page, Prints::kAdd);
    EnterName(QStringLiteral("Образец 316"));
    EXPECT_EQ(Shown(), Prints::kPageIndex);
    ASSERT_NE(page->RunningCommand(), nullptr);
    EXPECT_EQ(page->RunningCommand()->GetDurationMs(), 10000);
    EXPECT_EQ(page->RunningCommand()->GetTextValue(u"FPLibName"), kFingerprintLibrary);
    EXPECT_TRUE(Visible(page, Prints::kProgress)) << "the bar shows the started measurement";
    Settle();
    EXPECT_EQ(Rows(page->List()), (std::vector<QString>{"Образец 316"}));
    EXPECT_EQ(Text(page, Prints::kAdd), QStringLiteral("Доб."));
    EXPECT_EQ(Stored(kFingerprintLibrary), (std::vector<std::u16string>{u"Образец 316"}));

    // The same name in other letter case is refused; nothing runs.
    const std::size_t boxes = prompter_->Boxes().size();
    Click(page, Prints::kAdd);
    EnterName(QStringLiteral("образец 316"));
    EXPECT_EQ(prompter_->Boxes().size(), boxes + 1);
    EXPECT_EQ(LastBox(), u"Образец с этим именем уже есть, пожалуйста, использ. другое.");
    EXPECT_EQ(page->RunningCommand(), nullptr);

    // A stop mid-run: the run takes real time now; the page's own command is stopped.
    context_.system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"1", true);
    context_.system->SetSetting(u"FastID", u"Fingerprint", u"TestTimeSec", u"30", true);
    Click(page, Prints::kAdd);
    EnterName(QStringLiteral("Остановлен"));
    ASSERT_NE(page->RunningCommand(), nullptr);
    EXPECT_EQ(page->RunningCommand()->GetDurationMs(), 30000);
    ASSERT_TRUE(engine_->IsRunning());
    QCoreApplication::processEvents();
    GetEventHub(true)->Flush(10000);
    QCoreApplication::processEvents();
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("fingerprint-page-measuring"));
    page->show();
    EXPECT_EQ(Text(page, Prints::kAdd), QStringLiteral("Остан-ка"));
    Click(page, Prints::kAdd);
    Settle();
    EXPECT_FALSE(engine_->IsRunning());
    EXPECT_EQ(Text(page, Prints::kAdd), QStringLiteral("Доб."));
    EXPECT_EQ(Rows(page->List()), (std::vector<QString>{"Образец 316"}));
    EXPECT_EQ(Stored(kFingerprintLibrary), (std::vector<std::u16string>{u"Образец 316"}));
    context_.system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);

    // A fingerprint-mode test of the same sample matches the stored fingerprint.
    SelectMode(kFingerprintMode);
    const QelPtr<QelAnalysisResult> result = TestInFingerprintMode(u"SS 316");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetMatchGradeName(0), u"Образец 316");
    EXPECT_LE(result->GetMatchValue(0), 3.0);
}

// A fingerprint holds one count rate a region of the method's region table: the sample's own
// lines stand out, and a fingerprint-mode test of another alloy does not match it.
TEST_F(FingerprintPagesTest, AFingerprintHoldsTheRatesOfTheRegionTablesRegions) {
    StartEngine();
    SelectMode(kFingerprintMode);
    Prints* page = OpenPrints(kFingerprintLibrary);
    ASSERT_NE(page, nullptr);
    Click(page, Prints::kAdd);
    EnterName(QStringLiteral("Образец 316"));
    Settle();
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("fingerprint-page-one-print"));
    std::vector<CFingerprint> records;
    context_.system->GetFingerprintRecords({kFingerprintLibrary}, records);
    ASSERT_EQ(records.size(), 1u);
    CRegionTable table;
    ASSERT_TRUE(CalculationModuleOf(context_)->GetCurrentRegionTable(table, 0));
    const std::vector<CalcRegion>& regions = table.Regions();
    ASSERT_GT(regions.size(), 3u);
    ASSERT_EQ(records[0].GetRegionCount(), static_cast<int>(regions.size()));
    ASSERT_EQ(records[0].GetRegionValues().size(), regions.size());
    const auto rate = [&](const std::string& element) {
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (regions[i].element == element) return records[0].GetRegionValues()[i];
        ADD_FAILURE() << "no region of " << element;
        return 0.0;
    };
    // SS 316: Fe 65.85 %, Cr 17 %, Mo 2.5 %, no Zn.
    EXPECT_GT(rate("Fe"), rate("Cr"));
    EXPECT_GT(rate("Mo"), 5 * rate("Zn"));

    const QelPtr<QelAnalysisResult> brass = TestInFingerprintMode(u"Brass C360");
    ASSERT_TRUE(brass);
    EXPECT_EQ(brass->GetMatchGradeName(0), u"");
    const QelPtr<QelAnalysisResult> steel = TestInFingerprintMode(u"SS 316");
    ASSERT_TRUE(steel);
    EXPECT_EQ(steel->GetMatchGradeName(0), u"Образец 316");
}

TEST_F(FingerprintPagesTest, TheManagerLaysOutAtBothSizes) {
    int index = -1;
    context_.system->SetFingerprintLibrarySelected(u"Сталь", false, index);
    context_.system->SetFingerprintLibrarySelected(u"Латунь", false, index);
    Manager* page = Open<Manager>(Manager::kPageIndex);
    ASSERT_NE(page, nullptr);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("fingerprint-library-manager"));
}

} // namespace
