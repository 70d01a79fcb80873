// The mode activation and beam page in the settings container over the measuring system's
// stand-in: which beams a save switches on, the rows shown per mode and page, the filter range of
// the platform, the values read and written, the next run measuring what the page stored, a full
// mode list with distinct control ids, and the layout at both sizes.
#include "FactoryPageFixture.h"
#include "PageLayout.h"
#include "factory/FactoryModeBeamSetting.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/K73Button.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/TestInput.h"
#include "testing/ModeFile.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <mutex>
#include <map>
#include <set>
#include <string>

namespace {

using plat::gui::FindControl;
using Page = CFactoryModeBeamSetting;

// Rows in list order: 1 (one beam), 5 (two), 20 (one), 15 (SmartBeam, three), 14, 21, 22, 24, 4,
// 23, 11 (third beam, three) -> 16 rows, two pages. Mode 11 starts withdrawn with its beams off.
const std::string kModes = uitest::modes::File(5, {
    {1, "Проверка", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {5, "Сплавы", "ModeValue 7=2\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al|120\n"},
    {20, "Металлы", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {15, "Сплавы плюс", "ModeValue 7=3\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n", "Section SmartBeam|setting=1\n"},
    {14, "Режим 14", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {21, "Режим 21", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {22, "Режим 22", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {24, "Режим 24", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {4, "Режим 4", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {23, "Режим 23", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {11, "Тройной", "ModeValue 7=3\nModeValue 32=1\nBeam 1=40|10|10|0|Cu\nBeam 2=15|30|10|0|Al\nBeam 3=8|50|20|0|None\n", "Section ThirdBeam|setting=1\n"}});

void Pump() { PumpEvents(); }

class ModeBeamPageTest : public FactoryPageTest {
protected:
    static void SetUpTestSuite() { SetUpSuite("factory-beams", kModes); }
    Page* Open() { return OpenFromMenu<Page>(1405); }
    template <typename T> static T* At(Page* page, int id) {
        T* control = FindControl<T>(page, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    static CK73Button* Check(Page* page, int row) { return At<CK73Button>(page, Page::kFirstCheckId + row); }
    static QLineEdit* Edit(Page* page, int row, int which) { return At<QLineEdit>(page, Page::kFirstEditId + 3 * row + which); }
    static QComboBox* Filter(Page* page, int row) { return At<QComboBox>(page, Page::kFirstFilterId + row); }
    static QLabel* Name(Page* page, int row) { return At<QLabel>(page, Page::kFirstStaticId + 2 * row); }
    static bool ValuesShown(Page* page, int row) { return Edit(page, row, 0)->isVisible() && Filter(page, row)->isVisible(); }
    QelSystem* System() const { return context_.system; }
    void Save(Page* page) {
        FindControl<QAbstractButton>(page, Page::kSaveButton)->click();
        Pump();
    }
};

TEST(ModeBeamRules, ASaveSwitchesEachBeamByTheChecksItsModeGivesIt) {
    struct Case {
        int mode, beam;
        bool smart, third, firstCheck, ownCheck, previous;
        bool state;
    };
    const Case cases[] = {
        {5, 1, false, false, true, false, false, true},    // beam 1 is its own check
        {5, 1, true, true, false, true, true, false},
        {5, 2, false, false, true, false, false, true},    // no SmartBeam: follows beam 1
        {5, 2, true, false, true, false, true, false},     // SmartBeam: its own check
        {15, 2, true, false, false, true, false, true},
        {11, 2, true, false, true, false, false, true},    // mode 11 without third beam: beam 1, not SmartBeam
        {11, 2, false, true, true, false, true, false},    // mode 11 with third beam: its own check
        {15, 3, true, false, false, true, false, false},   // no third beam: beam 1
        {15, 3, false, true, true, false, true, false},    // third beam: its own check
        {15, 4, false, false, false, false, true, true},   // beams 4 and 5 follow the beam before
        {15, 5, false, false, true, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Page::SavedState(c.mode, c.beam, c.smart, c.third, c.firstCheck, c.ownCheck, c.previous), c.state)
            << c.mode << "/" << c.beam << " smart " << c.smart << " third " << c.third;

    struct FlagCase {
        int mode, beam;
        bool smart, third;
        bool first, paired, own;
    };
    for (const FlagCase& c : {FlagCase{5, 1, false, false, true, false, false}, FlagCase{15, 1, true, false, true, true, false},
                              FlagCase{15, 2, true, false, false, false, true}, FlagCase{15, 3, true, false, false, false, false},
                              FlagCase{20, 2, false, true, false, false, false}, FlagCase{11, 2, false, true, false, false, true},
                              FlagCase{20, 3, false, true, false, false, true}}) {
        const Page::RowFlags f = Page::FlagsOf(c.mode, c.beam, c.smart, c.third);
        EXPECT_EQ(std::tuple(f.firstBeam, f.pairedFirstBeam, f.ownCheck), std::tuple(c.first, c.paired, c.own))
            << c.mode << "/" << c.beam;
    }
    EXPECT_EQ(Page::RowName(u"Сплавы", 2, true, false), u"Сплавы - SmartBeam");
    EXPECT_EQ(Page::RowName(u"Сплавы", 3, false, true), u"Сплавы - 3rd Beam");
    EXPECT_EQ(Page::RowName(u"Сплавы", 1, true, true), u"Сплавы");
    EXPECT_EQ(Page::RowName(u"Сплавы", 2, false, true), u"Сплавы");
}

TEST(ModeBeamRules, TheFilterListFollowsThePlatform) {
    struct Case {
        bool embedded, eight;
        int first, last;
    };
    for (const Case& c : {Case{false, false, 1, 5}, Case{true, false, 0, 5}, Case{false, true, 1, 7}, Case{true, true, 0, 7}}) {
        const std::vector<int> numbers = Page::FilterNumbers(c.embedded, c.eight);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.front(), c.first) << c.embedded << c.eight;
        EXPECT_EQ(numbers.back(), c.last) << c.embedded << c.eight;
        EXPECT_EQ(static_cast<int>(numbers.size()), c.last - c.first + 1);
    }
}

TEST_F(ModeBeamPageTest, ThePageShowsEveryBeamOfTheListedModesTenAPageAndNextWrapsAfterSaving) {
    Page* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(GetCurrentSetupPage(), page);
    ASSERT_EQ(page->RowCount(), 16);
    EXPECT_EQ(page->PageCount(), 2);
    EXPECT_EQ(Name(page, page->RowOf(5, 1))->text(), QStringLiteral("Сплавы"));
    EXPECT_EQ(Name(page, page->RowOf(15, 2))->text(), QStringLiteral("Сплавы плюс - SmartBeam"));
    EXPECT_EQ(Name(page, page->RowOf(11, 3))->text(), QStringLiteral("Тройной - 3rd Beam"));
    for (int row = 0; row < 16; ++row) EXPECT_EQ(Name(page, row)->isVisible(), row < 10) << row;

    // A change on page 0 is saved by Next.
    Edit(page, page->RowOf(20, 1), 0)->setText(QStringLiteral("33"));
    FindControl<QAbstractButton>(page, Page::kNextButton)->click();
    Pump();
    EXPECT_EQ(page->CurrentPage(), 1);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(20, 1, 0), 33.0);
    for (int row = 0; row < 16; ++row) EXPECT_EQ(Name(page, row)->isVisible(), row >= 10) << row;
    FindControl<QAbstractButton>(page, Page::kNextButton)->click();
    Pump();
    EXPECT_EQ(page->CurrentPage(), 0);
    EXPECT_TRUE(Name(page, 0)->isVisible());

    // Back leaves for the menu without saving; the next entry starts at page 0 with stored values.
    Edit(page, page->RowOf(20, 1), 0)->setText(QStringLiteral("12"));
    FindControl<QAbstractButton>(page, Page::kBackButton)->click();
    Pump();
    EXPECT_EQ(GetCurrentSetupPageIndex(), kFactoryMenuPage);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(20, 1, 0), 33.0);
    page = Open();
    EXPECT_EQ(Edit(page, page->RowOf(20, 1), 0)->text(), QStringLiteral("33.0"));
}

TEST_F(ModeBeamPageTest, ChecksShowTheirValuesAndASaveSwitchesModesAndBeams) {
    Page* page = Open();
    const int alloy1 = page->RowOf(5, 1), plus1 = page->RowOf(15, 1), plus2 = page->RowOf(15, 2),
              plus3 = page->RowOf(15, 3);
    // A mode of one beam's check switched off hides that row's values.
    const int metals = page->RowOf(20, 1);
    ASSERT_TRUE(ValuesShown(page, metals));
    plat::gui::Tap(Check(page, metals));
    Pump();
    EXPECT_FALSE(Check(page, metals)->IsChecked());
    EXPECT_FALSE(ValuesShown(page, metals));
    EXPECT_TRUE(Check(page, metals)->isVisible());

    // The SmartBeam beam has its own check, shown only while beam 1 is on; beam 3 has none.
    EXPECT_TRUE(Check(page, plus2)->isVisible());
    EXPECT_FALSE(Check(page, plus3)->isVisible());
    EXPECT_FALSE(Check(page, alloy1 + 1)->isVisible());
    plat::gui::Tap(Check(page, plus2));  // beam 2 off
    Pump();
    plat::gui::Tap(Check(page, plus1));  // the mode off
    Pump();
    EXPECT_FALSE(Check(page, plus2)->isVisible());
    EXPECT_FALSE(ValuesShown(page, plus2));
    plat::gui::Tap(Check(page, plus1));  // the mode on again
    Pump();
    EXPECT_TRUE(Check(page, plus2)->isVisible());
    EXPECT_TRUE(ValuesShown(page, plus2));  // a SmartBeam row shows its values with the mode

    // Third-beam mode 11 is withdrawn: switching its beam 1 on offers its own checks of beams 2 and 3.
    const int triple1 = page->RowOf(11, 1);
    FindControl<QAbstractButton>(page, Page::kNextButton)->click();
    Pump();
    ASSERT_EQ(page->CurrentPage(), 1);
    EXPECT_FALSE(Check(page, triple1)->IsChecked());
    EXPECT_FALSE(Check(page, triple1 + 1)->isVisible());
    plat::gui::Tap(Check(page, triple1));
    Pump();
    EXPECT_TRUE(Check(page, triple1 + 1)->isVisible());
    EXPECT_TRUE(Check(page, triple1 + 2)->isVisible());
    plat::gui::Tap(Check(page, triple1 + 2));  // beam 3 was off: on
    Pump();
    Save(page);

    struct Expected {
        int mode, beam;
        bool on;
    };
    for (const Expected& e : {Expected{20, 1, false}, Expected{15, 1, true}, Expected{15, 2, false}, Expected{15, 3, true},
                              Expected{5, 1, true}, Expected{5, 2, true}, Expected{11, 1, true}, Expected{11, 2, false},
                              Expected{11, 3, true}})
        EXPECT_EQ(System()->IsBeamEnabled(e.mode, e.beam), e.on) << e.mode << "/" << e.beam;
    // Activation is mode value 32, which the mode page reads.
    auto offered = [](int modeId) {
        QelPtr<QelMode> mode;
        GetModeById(mode.Out(), modeId);
        return mode && mode->GetModeValue(32) == 0;
    };
    EXPECT_FALSE(offered(20));
    EXPECT_TRUE(offered(15));
    EXPECT_TRUE(offered(11));
}

TEST_F(ModeBeamPageTest, ValuesAreShownInTheirFormatsAndTypedOnesStoredAsNumbers) {
    Page* page = Open();
    const int alloy2 = page->RowOf(5, 2);
    EXPECT_EQ(Edit(page, alloy2, 0)->text(), QStringLiteral("15.0"));
    EXPECT_EQ(Edit(page, alloy2, 1)->text(), QStringLiteral("30.0"));
    EXPECT_EQ(Edit(page, alloy2, 2)->text(), QStringLiteral("120"));
    EXPECT_EQ(Filter(page, alloy2)->currentText(), QStringLiteral("2"));  // Al on our wheel
    // The desktop platform offers filters 1 to 5.
    EXPECT_EQ(Filter(page, alloy2)->count(), 5);
    EXPECT_EQ(Filter(page, alloy2)->itemText(0), QStringLiteral("1"));
    // Mode 1 shows the instrument parameters 4 to 7.
    const int check = page->RowOf(1, 1);
    EXPECT_EQ(Edit(page, check, 0)->text(), QStringLiteral("40.0"));
    EXPECT_EQ(Filter(page, check)->currentText(), QStringLiteral("3"));

    // A text that is no number in range is refused with the range message, and nothing is
    // written: the beam keeps what it had.
    struct Typed {
        const char* text;
        double stored;
        bool refused;
    };
    for (const Typed& t : {Typed{" 27.5 ", 27.5, false}, Typed{"", 27.5, true}, Typed{"abc", 27.5, true},
                           Typed{"500", 27.5, true}, Typed{"1e1", 10.0, false}}) {
        const std::size_t boxes = prompter_->Boxes().size();
        Edit(page, alloy2, 0)->setText(QString::fromUtf8(t.text));
        Save(page);
        EXPECT_DOUBLE_EQ(System()->GetBeamParameter(5, 2, 0), t.stored) << t.text;
        ASSERT_EQ(prompter_->Boxes().size(), boxes + (t.refused ? 1 : 0)) << t.text;
        if (t.refused) {
            EXPECT_NE(prompter_->Boxes().back().text.find(u"Луч 2: Введите число от 0 до 50"), std::u16string::npos)
                << plat::ToUtf8(prompter_->Boxes().back().text);
            EXPECT_EQ(Edit(page, alloy2, 0)->text(), QString::fromUtf8(t.text)) << "the typed text stays to be mended";
        }
    }
    // The current too, and a refused field writes none of the others.
    Edit(page, alloy2, 1)->setText(QStringLiteral("abc"));
    Edit(page, alloy2, 2)->setText(QStringLiteral("77"));
    Save(page);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(5, 2, 1), 30.0);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(5, 2, 3), 120.0);
    Edit(page, alloy2, 1)->setText(QStringLiteral("30.0"));
    Edit(page, alloy2, 2)->setText(QStringLiteral("120"));
    Edit(page, check, 2)->setText(QStringLiteral("250"));
    Filter(page, check)->setCurrentIndex(4);  // filter 5
    Save(page);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(1, 1, 3), 250.0);
    std::u16string text;
    ASSERT_TRUE(plat::Succeeded(System()->GetInstrumentParameterText(text, 6)));
    EXPECT_EQ(text, u"5");
    EXPECT_EQ(Filter(page, check)->currentText(), QStringLiteral("5"));
}

TEST_F(ModeBeamPageTest, ANumberLeftAsShownKeepsItsValueAndARefusalShowsItsRowsPage) {
    ASSERT_TRUE(plat::Succeeded(System()->SetBeamParameter(5, 2, 0, 15.04f)));
    Page* page = Open();
    const int alloy2 = page->RowOf(5, 2);
    EXPECT_EQ(Edit(page, alloy2, 0)->text(), QStringLiteral("15.0"));
    Save(page);
    EXPECT_FLOAT_EQ(static_cast<float>(System()->GetBeamParameter(5, 2, 0)), 15.04f) << "the rounded text is not written back";

    // A bad number on the second page of rows: the save refuses it from the first page, shows its
    // page, and writes nothing; Next does not move on either.
    const int second = page->RowOf(24, 1);
    ASSERT_GE(second, Page::kRowsPerPage);
    ASSERT_EQ(page->CurrentPage(), 0);
    Edit(page, alloy2, 1)->setText(QStringLiteral("25"));
    Edit(page, second, 1)->setText(QStringLiteral("abc"));
    const std::size_t boxes = prompter_->Boxes().size();
    FindControl<QAbstractButton>(page, Page::kNextButton)->click();
    Pump();
    ASSERT_EQ(prompter_->Boxes().size(), boxes + 1);
    EXPECT_NE(prompter_->Boxes().back().text.find(u"Режим 24, Луч 1: Введите число от 0 до 200"), std::u16string::npos)
        << plat::ToUtf8(prompter_->Boxes().back().text);
    EXPECT_EQ(page->CurrentPage(), 1);
    EXPECT_TRUE(Edit(page, second, 1)->isVisible());
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(5, 2, 1), 30.0);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(24, 1, 1), 10.0);
    // Mended, both are written, and the page moves on.
    Edit(page, second, 1)->setText(QStringLiteral("12.5"));
    FindControl<QAbstractButton>(page, Page::kNextButton)->click();
    Pump();
    EXPECT_EQ(page->CurrentPage(), 0);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(5, 2, 1), 25.0);
    EXPECT_DOUBLE_EQ(System()->GetBeamParameter(24, 1, 1), 12.5);
    EXPECT_FLOAT_EQ(static_cast<float>(System()->GetBeamParameter(5, 2, 0)), 15.04f);
    // Entered again, the page reads them back.
    page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Edit(page, page->RowOf(24, 1), 1)->text(), QStringLiteral("12.5"));
    EXPECT_EQ(Edit(page, alloy2, 1)->text(), QStringLiteral("25.0"));
}

// One run as the UI starts it; the spectra it posted, by beam index.
std::map<int, QelPtr<QelSpectrumData>> RunAndKeepSpectra() {
    struct Kept {
        std::mutex mutex;
        std::map<int, QelPtr<QelSpectrumData>> spectra;
        static void On(void* owner, QelObject* event) {
            auto* self = static_cast<Kept*>(owner);
            auto* spectrum = static_cast<QelSpectrumData*>(event);
            spectrum->AddRef();
            std::lock_guard lock(self->mutex);
            self->spectra[spectrum->GetBeamIndex()] = QelPtr<QelSpectrumData>::Adopt(spectrum);
        }
    } kept;
    QelEventHub* hub = GetEventHub(true);
    hub->Subscribe(kSpectrumEventId, &kept, &Kept::On, 1);
    QelObject* object = nullptr;
    QelCreateObjectClient(kUserMessageId, &object);
    if (auto* message = static_cast<QelUserMessage*>(object)) {
        message->SetCode(kTestCommandStart);
        message->SetText(u"run");
        hub->Post(message, 1, 0);
        message->Release();
    }
    QelObject* engineObject = nullptr;
    QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &engineObject);
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(engineObject));
    EXPECT_TRUE(engine && hub->Flush(10000) == plat::S_OK && engine->WaitIdle(60000) == plat::S_OK &&
                hub->Flush(10000) == plat::S_OK);
    hub->UnsubscribeAll(&kept);
    std::lock_guard lock(kept.mutex);
    return kept.spectra;
}

// The highest energy (keV) with counts: below the tube voltage (the continuum's end) and above
// the strongest lines.
double HighestCountedEnergy(QelSpectrumData& spectrum) {
    const std::uint32_t* counts = spectrum.GetCounts();
    for (int channel = spectrum.GetChannelCount() - 1; channel >= 0; --channel)
        if (counts[channel] > 0) return spectrum.GetEnergyOffset() + channel * spectrum.GetEnergyGain();
    return 0.0;
}

TEST_F(ModeBeamPageTest, TheNextRunMeasuresOnlyTheBeamsLeftOnAtTheVoltageTheyWereGiven) {
    for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"3"}, std::pair{u"Sample", u"SS 316"}})
        ASSERT_TRUE(SUCCEEDED(System()->SetSetting(u"Simulation", u"User1", key, value, true)));
    QelSystemControl* control = GetSystemControlWrapper(true);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(SUCCEEDED(control->StartSystem(kSwitchSim)));
    ASSERT_TRUE(SUCCEEDED(context_.modeManager->SetCurrentMode(5, 0)));
    // As shipped here both beams run, beam 1 at 40 kV.
    std::map<int, QelPtr<QelSpectrumData>> before = RunAndKeepSpectra();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_GT(HighestCountedEnergy(*before[0].Get()), 30.0);

    // With SmartBeam the alloy mode's beam 2 has its own check on the page.
    {
        QelPtr<QelMode> alloy;
        ASSERT_TRUE(SUCCEEDED(GetModeById(alloy.Out(), 5)));
        ASSERT_TRUE(SUCCEEDED(alloy->SetSectionValue(u"SmartBeam", u"setting", plat::Variant::FromInt(1))));
        ASSERT_TRUE(SUCCEEDED(alloy->Save()));
    }
    Page* page = Open();
    const int beam1 = page->RowOf(5, 1);
    ASSERT_EQ(page->RowOf(5, 2), beam1 + 1);
    ASSERT_TRUE(Check(page, beam1 + 1)->isVisible());
    plat::gui::Tap(Check(page, beam1 + 1));
    Edit(page, beam1, 0)->setText(QStringLiteral("25"));
    Save(page);
    ASSERT_FALSE(System()->IsBeamEnabled(5, 2));

    std::map<int, QelPtr<QelSpectrumData>> after = RunAndKeepSpectra();
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after.count(0), 1u);
    // Bremsstrahlung ends at the tube voltage (Duane-Hunt): nothing above 25 keV, the continuum
    // up to close below it.
    const double highest = HighestCountedEnergy(*after[0].Get());
    EXPECT_LT(highest, 25.0);
    EXPECT_GT(highest, 20.0);
}

TEST_F(ModeBeamPageTest, ThePageLaysOutCleanlyAtBothSizes) {
    Page* page = Open();
    ASSERT_NE(page, nullptr);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-mode-beams"));
}

// Every mode of the list with five beams: 105 rows, each control with its own id.
std::string FullModeList() {
    std::string text = "[Modes]\nCurrent=5\n";
    for (int id : {1, 5, 20, 15, 14, 21, 22, 24, 4, 23, 26, 28, 11, 27, 25, 29, 19, 30, 31, 32, 33}) {
        const std::string n = std::to_string(id);
        text += "\n[Mode " + n + "]\nTitle=Режим " + n + "\nActive=1\nModeValue 7=5\n";
        for (int beam = 1; beam <= 5; ++beam) text += "Beam " + std::to_string(beam) + "=40|10|10|1|Cu\n";
        text += "\n[Method " + n + " 1]\nName=Метод " + n + "\n";
    }
    return text;
}

class FullModeListTest : public ModeBeamPageTest {
protected:
    static void SetUpTestSuite() { SetUpSuite("factory-beams-full", FullModeList()); }
};

TEST_F(FullModeListTest, EveryBeamOfEveryModeHasARowAndEveryControlItsOwnId) {
    Page* page = Open();
    ASSERT_EQ(page->RowCount(), Page::kMaxRows);
    EXPECT_EQ(page->PageCount(), 11);
    std::set<int> ids;
    int created = 0;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        const int id = plat::gui::ControlId(child);
        if (id < Page::kFirstFilterId) continue;
        ++created;
        EXPECT_TRUE(ids.insert(id).second) << "two controls have id " << id;
    }
    EXPECT_EQ(created, 7 * Page::kMaxRows);
    // The last row works like the first: its check switches its values.
    for (int i = 0; i < page->PageCount() - 1; ++i) FindControl<QAbstractButton>(page, Page::kNextButton)->click();
    Pump();
    const int last = page->RowOf(33, 1);
    ASSERT_TRUE(ValuesShown(page, last));
    plat::gui::Tap(Check(page, last));
    Pump();
    EXPECT_FALSE(ValuesShown(page, last));
    Save(page);
    EXPECT_FALSE(System()->IsBeamEnabled(33, 1));
    EXPECT_FALSE(System()->IsBeamEnabled(33, 5));
    EXPECT_TRUE(System()->IsBeamEnabled(32, 5));
}

TEST_F(FullModeListTest, TheColumnsStandInTheSamePlaceOnEveryPage) {
    Page* page = Open();
    ASSERT_GT(page->PageCount(), 2);
    // Where the columns stand: the headings' left edges and the first shown row's controls.
    auto headings = [page] {
        std::map<QString, int> at;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (plat::gui::ControlId(label) == 0 && label->isVisible()) at[label->text()] = label->x();
        return at;
    };
    const auto first = headings();
    ASSERT_EQ(first.size(), 7u);
    const int firstName = Name(page, 0)->x();
    for (int p = 1; p < page->PageCount(); ++p) {
        FindControl<QAbstractButton>(page, Page::kNextButton)->click();
        Pump();
        ASSERT_EQ(page->CurrentPage(), p);
        // On page 3 every mode is switched off, so no value field is shown there.
        if (p == 2)
            for (int row = p * Page::kRowsPerPage; row < std::min(page->RowCount(), (p + 1) * Page::kRowsPerPage); ++row)
                if (Check(page, row)->isVisible() && Check(page, row)->IsChecked()) {
                    plat::gui::Tap(Check(page, row));
                    Pump();
                }
        EXPECT_EQ(headings(), first) << "page " << p + 1;
        EXPECT_EQ(Name(page, p * Page::kRowsPerPage)->x(), firstName) << "page " << p + 1;
    }
}

}  // namespace
