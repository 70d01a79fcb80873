// The alloy page of modes 5 and 15 through the test-conditions container on the stand-ins: what
// each stored combination shows, what Save stores, the code-6 record the engine receives, a save
// that a bad field stops, and a run of mode 15 without the light elements.
#include "OptionFixture.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "options/AlloyCtl.h"
#include "options/AlloyPlusCtl.h"
#include "options/AlloySetup.h"
#include "pages/DataRecord.h"
#include "pages/SetupContainer.h"
#include "pages/SettingWrappers.h"
#include <QGroupBox>
#include <QTabBar>
#include <cstring>

namespace {

using namespace options;

class AlloySetupTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to ask before
        // going on.
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Alloy, CreateSetupPage<CAlloySetup>);
    }
    // The creator is registered through a static call and would outlive the fixture, so it is
    // taken out again.
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::Alloy, nullptr); }

    // The container opened on the alloy tab of the current mode.
    CAlloySetup* Open(std::unique_ptr<CTestCondition2>& container) {
        // The caller owns the container and must keep it alive for as long as it uses the returned
        // page.
        container = Container();
        container->SelectPage(4);
        auto* page = dynamic_cast<CAlloySetup*>(container->OptionPage(CTestCondition2::Alloy));
        // ASSERT_NE cannot be used in a function that returns a value, hence the expectation
        // followed by a plain return. Callers assert on the pointer themselves.
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        EXPECT_TRUE(page->isVisible());
        // Pending events are handled here, so the caller sees the page after them.
        QCoreApplication::processEvents();
        return page;
    }
    CCalculationModule* Calc() { return static_cast<CCalculationModule*>(engine_->GetCalculationModule()); }
};

// Goes through the tab bar, unlike Open, to prove that the tab itself leads to the page. Of the
// two parts, just the one belonging to the mode may be visible.
TEST_F(AlloySetupTest, TheAlloyTabOpensTheAlloyPageWithThePartOfTheMode) {
    const std::pair<int, bool> cases[] = {{kModeAlloy, true}, {kModeAlloyPlus, false}};
    for (const auto& [modeId, alloy] : cases) {
        SelectMode(modeId);
        std::unique_ptr<CTestCondition2> container = Container();
        ASSERT_EQ(container->Tabs()->tabText(1), QStringLiteral("Опция Сплавы"));
        container->Tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        auto* page = dynamic_cast<CAlloySetup*>(container->PageOfTab(1));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        // A widget counts as visible only when its ancestors are too, so this check needs the tab
        // to be current.
        EXPECT_EQ(page->AlloyOptions()->isVisible(), alloy) << modeId;
        EXPECT_EQ(page->AlloyPlusOptions()->isVisible(), !alloy) << modeId;
    }
    // The counter-check: for this mode no tab may carry the alloy title.
    SelectMode(22);
    std::unique_ptr<CTestCondition2> container = Container();
    for (int tab = 0; tab < container->Tabs()->count(); ++tab)
        EXPECT_NE(container->Tabs()->tabText(tab), QStringLiteral("Опция Сплавы"));
}

// Each case stores a combination, checks what a newly opened page shows, picks another one, saves,
// and reads back the mode and the calculation module.
TEST_F(AlloySetupTest, ModeFiveShowsItsSmartBeamAndAlModeAndSaveStoresThem) {
    struct Case {
        const char16_t* smartBeam;
        bool alMode;
        int shownRadio;
        int pickRadio;  // then clicked
        bool pickAl;
        const char16_t* storedSmartBeam;
    };
    // In the shown and stored columns 0 is off, 1 fast sort and 2 precision. The last row stores
    // 7, which is no known choice: the page shows it as off.
    const Case cases[] = {
        {u"0", true, CAlloyCtl::kSmartBeamOff, CAlloyCtl::kFastSort, false, u"1"},
        {u"1", false, CAlloyCtl::kFastSort, CAlloyCtl::kPrecision, true, u"2"},
        {u"2", true, CAlloyCtl::kPrecision, CAlloyCtl::kSmartBeamOff, true, u"0"},
        {u"7", false, CAlloyCtl::kSmartBeamOff, CAlloyCtl::kPrecision, false, u"2"},
    };
    SelectMode(kModeAlloy);
    for (const Case& c : cases) {
        QelPtr<QelMode> mode = Mode(kModeAlloy);
        mode->SetSectionValue(u"SmartBeam", u"setting", plat::Variant::FromString(c.smartBeam));
        SetAlModeSetting(mode.Get(), c.alMode);
        ASSERT_TRUE(SUCCEEDED(mode->Save()));
        // A new container per case makes the page load the values just saved instead of keeping
        // those of the case before.
        std::unique_ptr<CTestCondition2> container;
        CAlloySetup* page = Open(container);
        ASSERT_NE(page, nullptr);
        CAlloyCtl* part = page->AlloyOptions();
        // Checks all three radios, so a second one left ticked would fail as well.
        for (int id : {CAlloyCtl::kSmartBeamOff, CAlloyCtl::kFastSort, CAlloyCtl::kPrecision}) {
            EXPECT_EQ(Checked(part, id), id == c.shownRadio) << plat::ToUtf8(c.smartBeam) << " " << id;
            EXPECT_TRUE(Control(part, id)->isEnabled()) << "mode 5 has a second beam";
        }
        EXPECT_EQ(Checked(part, CAlloyCtl::kAlModeOn), c.alMode);
        EXPECT_EQ(Checked(part, CAlloyCtl::kAlModeOff), !c.alMode);
        EXPECT_EQ(Control<QAbstractButton>(part, CAlloyCtl::kSmartBeamOff)->text(), QStringLiteral("Умн.Луч отключен"));
        EXPECT_EQ(Control<QGroupBox>(part, CAlloyCtl::kSmartBeamGroup)->title(), QStringLiteral("Опция Умный Луч"));
        // Read before the first click. In the last case the setting must still be 7 although the
        // page shows off.
        EXPECT_EQ(SectionText(Mode(kModeAlloy).Get(), u"SmartBeam", u"setting"), c.smartBeam) << "a fill writes nothing";
        EXPECT_TRUE(engine_->records.empty());

        Click(part, c.pickRadio);
        Click(part, c.pickAl ? CAlloyCtl::kAlModeOn : CAlloyCtl::kAlModeOff);
        Click(page, CAlloySetup::kSaveButton);
        EXPECT_TRUE(prompter_->Boxes().empty());
        EXPECT_EQ(SectionText(Mode(kModeAlloy).Get(), u"SmartBeam", u"setting"), c.storedSmartBeam);
        EXPECT_EQ(Mode(kModeAlloy)->GetAlMode(0), c.pickAl);
        EXPECT_EQ(Calc()->GetAlMode(), c.pickAl) << "the calculation module follows the page";
        // One save sends one record. The list is then emptied, because the next case expects it
        // empty after its fill.
        EXPECT_EQ(engine_->records.size(), 1u);
        engine_->records.clear();
    }
}

// The page folds two stored values into one of four states. Strategy 0 gives state 0 or 1
// depending on the Al mode, strategy 1 gives state 2 and strategy 3 gives state 3. Save writes the
// pair belonging to the state, which can differ from the pair that was loaded.
TEST_F(AlloySetupTest, ModeFifteenShowsTheStateOfItsStrategyAndAlModeAndSaveMapsItBack) {
    struct Case {
        int strategy;
        bool alMode;
        int shownState;
        int pickRadio;  // 0: none, Save as shown
        int storedStrategy;
        bool storedAl;
    };
    // The fifth row shows such a change: strategy 3 without Al mode is shown as state 3, and
    // saving it untouched stores the Al mode as on.
    const Case cases[] = {
        {0, false, 0, 0, 0, false},
        {0, true, 1, 0, 0, true},
        {1, true, 2, 0, 1, true},
        {2, true, 0, 0, 0, false},  // no such strategy: state 0, and Save writes its pair
        {3, false, 3, 0, 3, true},
        {0, false, 0, CAlloyPlusCtl::kSmartSort, 3, true},
        {3, true, 3, CAlloyPlusCtl::kOneBeamNoLight, 0, false},
        {1, true, 2, CAlloyPlusCtl::kOneBeam, 0, true},
    };
    // The index in this array is the state number, which is how shownState is compared below.
    const int radios[] = {CAlloyPlusCtl::kOneBeamNoLight, CAlloyPlusCtl::kOneBeam, CAlloyPlusCtl::kTwoBeams,
                          CAlloyPlusCtl::kSmartSort};
    SelectMode(kModeAlloyPlus);
    for (const Case& c : cases) {
        QelPtr<QelMode> mode = Mode(kModeAlloyPlus);
        // Strategy 2 is none the mode takes: it can only be in the file.
        mode->SetValue(u"SortMode", IntVariant(c.strategy));
        SetAlModeSetting(mode.Get(), c.alMode);
        ASSERT_TRUE(SUCCEEDED(mode->Save()));
        std::unique_ptr<CTestCondition2> container;
        CAlloySetup* page = Open(container);
        ASSERT_NE(page, nullptr);
        CAlloyPlusCtl* part = page->AlloyPlusOptions();
        for (int state = 0; state < 4; ++state)
            EXPECT_EQ(Checked(part, radios[state]), state == c.shownState) << c.strategy << c.alMode << state;
        EXPECT_EQ(Control<QAbstractButton>(part, CAlloyPlusCtl::kOneBeamNoLight)->text(),
                  QStringLiteral("Один луч (без ЛЭ)"));
        EXPECT_EQ(Control<QAbstractButton>(part, CAlloyPlusCtl::kTwoBeams)->text(),
                  QStringLiteral("Два луча - Al,Si,Mg,P,S "));
        // Reads the stored text itself, so strategy 2 must still be there even though the page
        // shows state 0.
        EXPECT_EQ(NamedText(Mode(kModeAlloyPlus).Get(), u"SortMode"), plat::Format(u"%d", c.strategy))
            << "a fill writes nothing";
        // Without a pick the page is saved as shown, which tests the mapping back on its own.
        if (c.pickRadio) Click(part, c.pickRadio);
        Click(page, CAlloySetup::kSaveButton);
        EXPECT_EQ(Mode(kModeAlloyPlus)->GetSortMode(), c.storedStrategy) << c.strategy << c.alMode;
        EXPECT_EQ(Mode(kModeAlloyPlus)->GetAlMode(0), c.storedAl) << c.strategy << c.alMode;
        EXPECT_EQ(Calc()->GetAlMode(), c.storedAl);
    }
}

// For the factory level the condition can be seen and changed. For the other levels the group is
// hidden, and a save must leave the stored condition alone.
TEST_F(AlloySetupTest, OnlyTheFactoryLevelSeesAndStoresTheSecondBeamCondition) {
    SelectMode(kModeAlloyPlus);
    struct Case {
        int level;
        int stored;
        int shownRadio;
        int pick;
        int expected;
    };
    // Condition 0 is the 13 kV radio, 1 the 8 kV radio and 2 the smart one. The zeros in the last
    // two rows are unused, since those levels have no radio to check or click.
    const Case cases[] = {
        {kLevelFactory, 0, CAlloyPlusCtl::kCondition13kV, CAlloyPlusCtl::kCondition8kV, 1},
        {kLevelFactory, 1, CAlloyPlusCtl::kCondition8kV, CAlloyPlusCtl::kConditionSmart, 2},
        {kLevelFactory, 2, CAlloyPlusCtl::kConditionSmart, CAlloyPlusCtl::kCondition13kV, 0},
        {kLevelAdmin, 1, 0, 0, 1},
        {kLevelUser, 2, 0, 0, 2},
    };
    for (const Case& c : cases) {
        // The level is set before the container is opened, so the page comes up under it.
        level_ = c.level;
        QelPtr<QelMode> mode = Mode(kModeAlloyPlus);
        ASSERT_TRUE(SUCCEEDED(mode->SetSecondBeamCondition(c.stored)));
        ASSERT_TRUE(SUCCEEDED(mode->Save()));
        std::unique_ptr<CTestCondition2> container;
        CAlloySetup* page = Open(container);
        ASSERT_NE(page, nullptr);
        CAlloyPlusCtl* part = page->AlloyPlusOptions();
        const bool factory = c.level == kLevelFactory;
        EXPECT_EQ(Control(part, CAlloyPlusCtl::kConditionGroup)->isVisible(), factory) << c.level;
        if (factory) {
            EXPECT_TRUE(Checked(part, c.shownRadio));
            Click(part, c.pick);
        }
        Click(page, CAlloySetup::kSaveButton);
        EXPECT_EQ(Mode(kModeAlloyPlus)->GetSecondBeamCondition(), c.expected) << c.level << " " << c.stored;
    }
}

// Follows the two match numbers from the fields into the mode and into the bytes of the record
// sent to the engine.
TEST_F(AlloySetupTest, SaveStoresTheMatchNumbersAndSendsTheCodeSixRecord) {
    SelectMode(kModeAlloy);
    std::unique_ptr<CTestCondition2> container;
    CAlloySetup* page = Open(container);
    ASSERT_NE(page, nullptr);
    // The fixture's mode holds a limit of 1.5, and the field shows whole numbers only.
    EXPECT_EQ(Shown(page, CAlloySetup::kLimitEdit), QStringLiteral("1")) << "1.5 cut toward zero";
    // The fields are keyboard edits with the prompts the keyboard shows.
    auto* nSigmaEdit = Control<CKeyBoardEdit>(page, CAlloySetup::kNSigmaEdit);
    ASSERT_NE(nSigmaEdit, nullptr);
    EXPECT_EQ(nSigmaEdit->m_strPrompt, u"NSigma совпад.");
    EXPECT_EQ(Control<CKeyBoardEdit>(page, CAlloySetup::kLimitEdit)->m_strPrompt, u"Огранич. совпад.:");
    EXPECT_EQ(Shown(page, CAlloySetup::kNSigmaEdit), QStringLiteral("3"));
    Type(page, CAlloySetup::kLimitEdit, "25");
    Type(page, CAlloySetup::kNSigmaEdit, "4");
    Click(page, CAlloySetup::kSaveButton);
    EXPECT_EQ(GetIndexedValueFloat(Mode(kModeAlloy).Get(), CAlloySetup::kLimitIndex), 25.0f);
    EXPECT_EQ(GetIndexedValueFloat(Mode(kModeAlloy).Get(), CAlloySetup::kNSigmaIndex), 4.0f);
    ASSERT_EQ(engine_->records.size(), 1u);
    const std::vector<std::uint8_t>& bytes = engine_->records[0];
    // The offsets checked below are the type text at 0, the length at 100, the code at 108, the
    // limit at 112 and the N sigma at 116.
    ASSERT_EQ(bytes.size(), 644u);
    std::uint32_t length = 0;
    std::int32_t code = 0;
    float limit = 0, nSigma = 0;
    // memcpy reads the numbers out of the byte vector without asking for alignment at these
    // offsets.
    std::memcpy(&length, bytes.data() + 100, 4);
    std::memcpy(&code, bytes.data() + 108, 4);
    std::memcpy(&limit, bytes.data() + 112, 4);
    std::memcpy(&nSigma, bytes.data() + 116, 4);
    EXPECT_EQ(length, 644u);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(limit, 25.0f);
    EXPECT_EQ(nSigma, 4.0f);
    // The type is read as zero-terminated text, so its terminator must lie within the record.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data())), DataRecord::kDefaultType);
    // The last number ends at byte 120, and the 524 bytes after it must all be zero.
    for (std::size_t i = 120; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// A stored 12.7 is shown as 12. Saving must not write that 12 back when the user changed only the
// other field.
TEST_F(AlloySetupTest, AFieldLeftAloneKeepsItsStoredValue) {
    SelectMode(kModeAlloy);
    SetIndexedValueFloat(Mode(kModeAlloy).Get(), CAlloySetup::kLimitIndex, 12.7f);
    ASSERT_TRUE(SUCCEEDED(Mode(kModeAlloy)->Save()));
    std::unique_ptr<CTestCondition2> container;
    CAlloySetup* page = Open(container);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Shown(page, CAlloySetup::kLimitEdit), QStringLiteral("12"));
    Type(page, CAlloySetup::kNSigmaEdit, "5");
    Click(page, CAlloySetup::kSaveButton);
    // The mode keeps the fraction, while the record checked below carries 12.
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(Mode(kModeAlloy).Get(), CAlloySetup::kLimitIndex), 12.7f);
    EXPECT_EQ(GetIndexedValueFloat(Mode(kModeAlloy).Get(), CAlloySetup::kNSigmaIndex), 5.0f);
    ASSERT_EQ(engine_->records.size(), 1u);
    float limit = 0;
    std::memcpy(&limit, engine_->records[0].data() + 112, 4);
    EXPECT_FLOAT_EQ(limit, 12.0f) << "the engine gets the stored limit as shown, a whole number";
}

// No part of a refused save may get through: not the other number, not the beam options and not
// the record.
TEST_F(AlloySetupTest, TheFirstBadMatchNumberStopsTheWholeSave) {
    struct Case {
        const char* limit;
        const char* nSigma;
    };
    // The limits are too large, negative, fractional with a comma, and empty. In the last row the
    // limit of 20 is good and the N sigma is bad, so the good field must not be stored ahead of
    // the check of the other.
    const Case cases[] = {{"10000", "5"}, {"-1", "5"}, {"1,5", "5"}, {"", "5"}, {"20", "12x"}};
    SelectMode(kModeAlloyPlus);
    for (const Case& c : cases) {
        // A new prompter per case keeps the box count to that case. The context holds a plain
        // pointer to it and has to be changed along with it.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        context_.prompter = prompter_.get();
        const int strategy = Mode(kModeAlloyPlus)->GetSortMode();
        std::unique_ptr<CTestCondition2> container;
        CAlloySetup* page = Open(container);
        ASSERT_NE(page, nullptr);
        Type(page, CAlloySetup::kLimitEdit, c.limit);
        Type(page, CAlloySetup::kNSigmaEdit, c.nSigma);
        // Picks a radio that differs from the stored strategy; otherwise a wrongly saved option
        // would go unnoticed.
        Click(page->AlloyPlusOptions(), strategy == 3 ? CAlloyPlusCtl::kOneBeam : CAlloyPlusCtl::kSmartSort);
        Click(page, CAlloySetup::kSaveButton);
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << c.limit;
        EXPECT_EQ(prompter_->Boxes()[0].text, u"Введите целое число от 0 до 9999") << c.limit;
        // 1.5 and 3 are the fixture's values. Since no case may change them, they hold for every
        // round of the loop.
        EXPECT_EQ(GetIndexedValueFloat(Mode(kModeAlloyPlus).Get(), CAlloySetup::kLimitIndex), 1.5f) << c.limit;
        EXPECT_EQ(GetIndexedValueFloat(Mode(kModeAlloyPlus).Get(), CAlloySetup::kNSigmaIndex), 3.0f) << c.limit;
        EXPECT_EQ(Mode(kModeAlloyPlus)->GetSortMode(), strategy) << "the beam options wait for a good save";
        EXPECT_TRUE(engine_->records.empty()) << c.limit;
    }
}

TEST_F(AlloySetupTest, EditGradesShowsTheGradeEditorPage) {
    // Stands in for the outer container and only notes the ShowPage calls it gets.
    struct Recorder : SetupContainer {
        void ShowPage(int page, bool show) override { shown.push_back({page, show}); }
        void NavigateBack() override {}
        CSetupBaseFormView* Page(int) const override { return nullptr; }
        std::vector<std::pair<int, bool>> shown;
    } recorder;
    SelectMode(kModeAlloy);
    std::unique_ptr<CTestCondition2> container;
    CAlloySetup* page = Open(container);
    ASSERT_NE(page, nullptr);
    // The recorder is declared before the container and so is destroyed after it, which keeps this
    // pointer valid for the container's whole life.
    container->m_pContainer = &recorder;
    Click(page, CAlloySetup::kEditGrades);
    // Comparing the whole list also proves that there was just one call.
    EXPECT_EQ(recorder.shown, (std::vector<std::pair<int, bool>>{{23, true}}));
}

TEST_F(AlloySetupTest, ThePageFitsTheDesktopAndTouchScreensForBothModes) {
    const std::pair<int, const char*> cases[] = {{kModeAlloy, "alloy-mode5"}, {kModeAlloyPlus, "alloy-mode15"}};
    // At this level the mode 15 page also shows its second beam condition group, so the fit is
    // tested with that group in place.
    level_ = kLevelFactory;
    for (const auto& [modeId, name] : cases) {
        SelectMode(modeId);
        std::unique_ptr<CTestCondition2> container;
        CAlloySetup* page = Open(container);
        ASSERT_NE(page, nullptr);
        ExpectFitsEverySize(*page, QString::fromLatin1(name));
    }
}

// The result of one run of the current mode on the simulated instrument, with its spectra.
QelObject* g_result = nullptr;
// The spectra gathered during a run, each with a reference of its own. g_lock guards this list and
// g_result, which the event callbacks write.
std::vector<QelObject*> g_spectra;
std::mutex g_lock;
// Keeps only the latest result. The reference is needed because the object is used after the
// callback has returned, and the one held before is released.
void KeepResult(void*, QelObject* event) {
    std::lock_guard lock(g_lock);
    if (g_result) g_result->Release();
    event->AddRef();
    g_result = event;
}
// Keeps every spectrum, since RunOnce reports their number.
void KeepSpectrum(void*, QelObject* event) {
    std::lock_guard lock(g_lock);
    event->AddRef();
    g_spectra.push_back(event);
}

}  // namespace

namespace options {

// Runs one test of the current mode on the sample; the symbols of the result and its spectrum count.
void RunOnce(const char16_t* sample, std::vector<std::u16string>& symbols, std::size_t& spectra) {
    // The results come back through parameters because ASSERT macros need a void function. A
    // failed one leaves only this function, so the caller has to check the symbols before relying
    // on them.
    QelSystem* system = GetSystem(true);
    ASSERT_TRUE(SUCCEEDED(system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
    ASSERT_TRUE(SUCCEEDED(system->SetSetting(u"Simulation", u"User1", u"Sample", sample, true)));
    QelObject* object = nullptr;
    ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelMeasurementEngineId, &object)));
    // The pointer takes over the reference that came with the creation, so there is no separate
    // release.
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
    ASSERT_TRUE(SUCCEEDED(engine->Start()));
    QelEventHub* hub = GetEventHub(true);
    // The addresses of the two globals serve as subscriber keys, and the same addresses end the
    // subscriptions below.
    hub->Subscribe(kAnalysisResultEventId, &g_result, KeepResult, 1);
    hub->Subscribe(kSpectrumEventId, &g_spectra, KeepSpectrum, 1);
    QelUserMessage* message = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateUserMessage(&message, kTestCommandStart, u"Проба")));
    hub->Post(message, 1, 0);
    message->Release();
    // The order matters: the first flush delivers the start command, the wait lets the engine
    // finish the run, and the second flush delivers the events the run has posted.
    ASSERT_EQ(hub->Flush(10000), plat::S_OK);
    ASSERT_EQ(engine->WaitIdle(60000), plat::S_OK);
    ASSERT_EQ(hub->Flush(10000), plat::S_OK);
    // The subscriptions end before the globals are read and emptied, so no callback is meant to
    // add to them afterwards.
    hub->UnsubscribeAll(&g_result);
    hub->UnsubscribeAll(&g_spectra);
    engine->Stop();
    std::lock_guard lock(g_lock);
    ASSERT_NE(g_result, nullptr);
    auto* result = static_cast<QelAnalysisResult*>(g_result);
    QelPtr<QelElementList> list;
    ASSERT_TRUE(SUCCEEDED(result->GetElementList(list.Out())));
    symbols.clear();
    const ElementResultRow* rows = list->GetRows();
    // The symbols are copied into strings, because the rows are reached through a list that is
    // released when this function ends.
    for (int i = 0; i < list->GetRowCount(); ++i) symbols.push_back(rows[i].symbol);
    // Result and spectra are released and cleared, so a second run starts from nothing and cannot
    // pass on the first one's objects.
    g_result->Release();
    g_result = nullptr;
    spectra = g_spectra.size();
    for (QelObject* s : g_spectra) s->Release();
    g_spectra.clear();
}

} // namespace options

namespace {

// Runs the same sample twice, with and without the light elements, so the difference can only come
// from the option saved on the page.
TEST_F(AlloySetupTest, ARunOfModeFifteenInStateZeroReportsNoLightElements) {
    SelectMode(kModeAlloyPlus);
    // Picks out the light elements among the reported symbols, in the order of the result.
    const auto light = [](const std::vector<std::u16string>& symbols) {
        std::vector<std::u16string> found;
        for (const std::u16string& s : symbols)
            for (const char16_t* e : {u"Mg", u"Al", u"Si", u"P", u"S"})
                if (s == e) found.push_back(s);
        return found;
    };
    const std::pair<int, bool> cases[] = {{CAlloyPlusCtl::kOneBeam, true}, {CAlloyPlusCtl::kOneBeamNoLight, false}};
    for (const auto& [radio, lightElements] : cases) {
        std::unique_ptr<CTestCondition2> container;
        CAlloySetup* page = Open(container);
        ASSERT_NE(page, nullptr);
        // The choice reaches the run through the saved mode, so the save has to come before
        // RunOnce.
        Click(page->AlloyPlusOptions(), radio);
        Click(page, CAlloySetup::kSaveButton);
        std::vector<std::u16string> symbols;
        std::size_t spectra = 0;
        RunOnce(u"Ti-6Al-4V", symbols, spectra);
        // This also stops the test when RunOnce gave up early and left the list empty.
        ASSERT_FALSE(symbols.empty());
        // Titanium must be found in both runs. Without this check, a result that missed every
        // expected element would pass as one without light elements.
        EXPECT_NE(std::find(symbols.begin(), symbols.end(), u"Ti"), symbols.end());
        // The sample contains aluminium, so at least one light element is expected when they are
        // on. The message of the other branch takes the first symbol found, which is built only on
        // failure, when the list has one.
        if (lightElements)
            EXPECT_FALSE(light(symbols).empty()) << "with the light elements the run reports aluminium";
        else
            EXPECT_TRUE(light(symbols).empty()) << plat::ToUtf8(light(symbols).front());
    }
}

} // namespace

namespace {

// Mode 5 with its first beam only: no SmartBeam.
class AlloyOneBeamTest : public AlloySetupTest {
protected:
    // Replaces the mode definitions the fixture works with; everything else is inherited from the
    // alloy fixture.
    std::string Modes() const override { return OneBeamModes(); }
};

// A stored choice that needs a second beam must neither be shown nor survive a save when the mode
// has one beam.
TEST_F(AlloyOneBeamTest, WithoutASecondBeamSmartBeamIsOffAndSavedAsOff) {
    SelectMode(kModeAlloy);
    QelPtr<QelMode> mode = Mode(kModeAlloy);
    // Makes sure the replaced definitions are in effect; with two beams the checks below would
    // mean nothing.
    ASSERT_EQ(mode->GetBeamCount(), 1);
    // With a second beam, 2 would select the precision radio.
    mode->SetSectionValue(u"SmartBeam", u"setting", IntVariant(2));
    ASSERT_TRUE(SUCCEEDED(mode->Save()));
    std::unique_ptr<CTestCondition2> container;
    CAlloySetup* page = Open(container);
    ASSERT_NE(page, nullptr);
    CAlloyCtl* part = page->AlloyOptions();
    EXPECT_FALSE(part->SmartBeamAvailable());
    for (int id : {CAlloyCtl::kSmartBeamOff, CAlloyCtl::kFastSort, CAlloyCtl::kPrecision})
        EXPECT_FALSE(Control(part, id)->isEnabled()) << id;
    EXPECT_TRUE(Checked(part, CAlloyCtl::kSmartBeamOff));
    // Nothing is clicked before the save, so the stored 2 turns into 0 purely because the page
    // shows off.
    Click(page, CAlloySetup::kSaveButton);
    EXPECT_EQ(SectionText(Mode(kModeAlloy).Get(), u"SmartBeam", u"setting"), u"0");
}

} // namespace
