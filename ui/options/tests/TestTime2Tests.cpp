// The test-time tab on the stand-ins: rows in whole seconds from the mode's beam times, a row left
// as shown keeping its milliseconds, a minimum lowered to its maximum, the maximum's refusals with
// the hosted control's values put back, beams without a row left alone, the repeat and dust-wipe
// controls' rules, the layout with each control, and a simulated test measuring the time set here.
#include "OptionFixture.h"
#include "options/DustwipeSettingsCtrl.h"
#include "options/RepeatSettingsCtrl.h"
#include "options/TestTime2Dlg.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "shell/LogIn.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include <QRadioButton>
#include <QTabBar>
#include "testing/ModeFile.h"
#include "testing/TestRun.h"

namespace {

using namespace options;
using T = CTestTime2Dlg;

namespace modes = uitest::modes;

// Alloys with the repeat control (beam 1 at 1500 / 10500 ms), soils with the area field, lead
// paint with the dust-wipe control, a mode whose value 7 shows one of its two beams and one with
// five beams and no control.
const std::string kModes = modes::File(-1, {
    {5, "Сплавы", "ModeValue 7=2\nModeValue 22=1\nBeam 1=40|10|10.5|1|Cu\nBeam 2=15|30|20|1|Al\nBeamTimes 1=1500|0\n", "Value AutoRepeatCount=3\nValue AutoRepeatAverage=1\nValue AutoRepeatPrompt=0\n", 0},
    {7, "Почвы", "ModeValue 7=3\nModeValue 22=3\nModeValue 35=1\n" + modes::kSoilBeams, "Value DustwipeArea=25\n", 1},
    {28, "Свинцовая краска", "ModeValue 7=1\nModeValue 22=2\nBeam 1=40|20|15|1|Cu\n", "Value AutoRepeatCount=6\n", 2},
    {19, "Геология", "ModeValue 7=1\nBeam 1=50|20|30|1|Mo\nBeam 2=15|40|0.5|1|Al\n", {}, 1},
    {15, "Сплавы плюс", "ModeValue 7=5\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\nBeam 4=8|50|20|1|None\nBeam 5=8|50|0.2|1|None\n", {}, 0},
});

// The beam times in milliseconds, while the page works in whole seconds. A type of 1 is the
// real-time choice.
struct Times {
    int min, max, type;
};

// Runs on the modes in kModes and keeps the container as a member, so a test can open several
// modes in turn. The tests change the page and then read the mode's stored beam times and named
// values to see what Save wrote.
class TestTimeTest : public OptionTest {
protected:
    std::string Modes() const override { return kModes; }
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::TestTime, CreateSetupPage<CTestTime2Dlg>);
    }
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::TestTime, nullptr); }

    // Replacing the container destroys the previous one, so a page from an earlier Open must not
    // be used after this call. The mode is selected first because the page is built for the
    // current mode.
    T* Open(int modeId) {
        SelectMode(modeId);
        container_ = Container();
        container_->SelectPage(0);
        auto* page = dynamic_cast<T*>(container_->OptionPage(CTestCondition2::TestTime));
        EXPECT_NE(page, nullptr);
        EXPECT_EQ(container_->PageOfTab(0), page) << "always the first tab";
        return page;
    }
    // The -1 values make it visible if the call leaves a time unset, since 0 could be mistaken for
    // a real one.
    Times Beam(int modeId, int beam) {
        Times t{-1, -1, -1};
        Mode(modeId)->GetBeamTimes(beam, &t.min, &t.max, &t.type);
        return t;
    }
    // An absent value reads as its default, 0.
    int Named(int modeId, const char16_t* name) {
        int value = 0;
        GetIntProperty(Mode(modeId).Get(), name, value);
        return value;
    }
    static bool Pressed(QWidget* page, int id) { return Control<CK73Button>(page, id)->IsChecked(); }
    static bool Enabled(QWidget* page, int id) { return Control<QWidget>(page, id)->isEnabled(); }

    std::unique_ptr<CTestCondition2> container_;
};

TEST_F(TestTimeTest, RowsShowWholeSecondsAndARowLeftAsShownKeepsItsMilliseconds) {
    T* page = Open(5);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ShownRows(), 2);
    // Beam 1 is stored as 1500 and 10500 ms; the fractions are cut off, not rounded up, so the row
    // shows 1 and 10.
    EXPECT_EQ(Shown(page, 1009), QStringLiteral("1"));
    EXPECT_EQ(Shown(page, 1010), QStringLiteral("10"));
    EXPECT_EQ(Shown(page, 1012), QStringLiteral("20"));
    EXPECT_TRUE(Control<QWidget>(page, 1011)->isVisible());
    // These belong to rows the mode does not use: it shows two beams, so the remaining controls
    // must be hidden.
    for (int id : {1013, 1014, 1126, 1127, 1015, 1016, 1132, 1133})
        EXPECT_FALSE(Control<QWidget>(page, id)->isVisible()) << id;
    EXPECT_TRUE(Checked(page, T::kTotalTime));
    auto* field = dynamic_cast<CKeyBoardEdit*>(Control<QLineEdit>(page, 1010));
    ASSERT_NE(field, nullptr);
    // The on-screen keyboard's prompt carries the beam number, so the user can tell which row is
    // being edited.
    EXPECT_EQ(field->m_strPrompt, u"Макс. время анализа: 1");

    // Nothing was typed, so this save must not turn the shown 1 and 10 into 1000 and 10000 ms.
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    const Times beam1 = Beam(5, 1);
    EXPECT_EQ(beam1.min, 1500) << "not the 1000 ms the row shows";
    EXPECT_EQ(beam1.max, 10500);

    // A changed field is whole seconds; the real-time choice goes to every beam written.
    Type(page, 1012, "25");
    // The choice applies to the page as a whole, so beam 1 also gets type 1 although its times
    // were not edited, and it still keeps its 1500 ms minimum.
    Click(page, T::kRealTime);
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_EQ(Beam(5, 2).max, 25000);
    EXPECT_EQ(Beam(5, 2).type, 1);
    EXPECT_EQ(Beam(5, 1).min, 1500);
    EXPECT_EQ(Beam(5, 1).type, 1);
}

TEST_F(TestTimeTest, AMinimumAboveItsMaximumIsLoweredToItAndShown) {
    T* page = Open(5);
    ASSERT_NE(page, nullptr);
    Type(page, 1011, "20");
    Type(page, 1012, "10");
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    // The minimum gives way, not the maximum: 20 and 10 become 10 and 10, stored as 10000 ms each,
    // without a message.
    EXPECT_EQ(Shown(page, 1011), QStringLiteral("10"));
    const Times beam2 = Beam(5, 2);
    EXPECT_EQ(beam2.min, 10000);
    EXPECT_EQ(beam2.max, 10000);
}

TEST_F(TestTimeTest, AMaximumTooShortIsRefusedAndTheControlsValuesArePutBack) {
    struct Case {
        int mode;
        const char* max;
        // The control's change before Save: a repeat count typed, or a dust-wipe radio.
        const char* count;
        int radio;
        int message;
    };
    // Message 791 answers a maximum of 0 for a single test; 794 answers a maximum of 1 second once
    // a series is chosen, with a count of 2 or the four-test radio. Both kinds of hosted control
    // go through both refusals.
    const Case cases[] = {
        {5, "0", "1", 0, 791},
        {5, "1", "2", 0, 794},
        {28, "1", nullptr, tDustwipeSettingsCtrl::kFour, 794},
        {28, "0", nullptr, tDustwipeSettingsCtrl::kSingle, 791},
    };
    for (const Case& c : cases) {
        NewPrompter();
        // The stored values are read before the page opens, so they are the reference for what a
        // refused save must restore.
        const Times before = Beam(c.mode, 1);
        const int count = Named(c.mode, u"AutoRepeatCount");
        const int average = Named(c.mode, u"AutoRepeatAverage");
        T* page = Open(c.mode);
        ASSERT_NE(page, nullptr);
        const QString shownMax = Shown(page, 1010);
        Type(page, 1010, c.max);
        // Each mode hosts one kind of control: mode 5 has the count field and mode 28 the radios.
        // The null count and the radio 0 mean there is nothing to change in that control.
        if (c.count) Type(page, RepeatSettingsCtrl::kCount, c.count);
        if (c.radio) Click(page, c.radio);
        Click(page, T::kSaveButton);
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << c.mode << " " << c.max;
        // The expected text is looked up by its id, so the check does not depend on the wording.
        EXPECT_EQ(prompter_->Boxes()[0].text, context_.String(c.message)) << c.mode << " " << c.max;
        const Times after = Beam(c.mode, 1);
        EXPECT_EQ(after.min, before.min);
        EXPECT_EQ(after.max, before.max);
        EXPECT_EQ(Shown(page, 1010), shownMax) << "the row shows the old value again";
        // The control's values are checked in the mode as well as on the page: a refusal over the
        // beam times must not leave a new repeat count or average behind.
        EXPECT_EQ(Named(c.mode, u"AutoRepeatCount"), count) << c.mode << " " << c.max;
        EXPECT_EQ(Named(c.mode, u"AutoRepeatAverage"), average);
        if (c.mode == 5) {
            EXPECT_EQ(Shown(page, RepeatSettingsCtrl::kCount), QString::number(count));
        }
        if (c.mode == 28) {
            // The control has no radio for 6, so the stored 6 appears as the eight-test choice.
            EXPECT_TRUE(Checked(page, tDustwipeSettingsCtrl::kEight)) << "the stored 6 again";
        }
    }
}

TEST_F(TestTimeTest, AFieldThatIsNoWholeNumberIsRefusedByNameAndNothingIsWritten) {
    // A fraction, an empty field and a negative number are refused just like plain text.
    const char* bad[] = {"abc", "1.5", "", "-3"};
    for (const char* text : bad) {
        NewPrompter();
        T* page = Open(5);
        ASSERT_NE(page, nullptr);
        // This edit and the count below are valid and come before the bad field, so they would
        // show up in the mode if Save wrote fields as it read them.
        Type(page, 1010, "30");
        Type(page, RepeatSettingsCtrl::kCount, "5");
        Type(page, 1012, text);
        Click(page, T::kSaveButton);
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << text;
        // The message names the beam and the field, here the maximum of beam 2, so the user knows
        // which entry to correct.
        EXPECT_EQ(prompter_->Boxes()[0].text, u"ОШИБКА ВВОДА: Луч 2 Макс - не целое число") << text;
        EXPECT_EQ(Beam(5, 1).max, 10500) << text;
        EXPECT_EQ(Named(5, u"AutoRepeatCount"), 3) << text;
    }
    // The control's own field as well.
    NewPrompter();
    T* page = Open(5);
    // The beam row is valid this time, and it must still not be written, because the bad count in
    // the hosted control refuses the whole save.
    Type(page, 1010, "30");
    Type(page, RepeatSettingsCtrl::kCount, "x");
    Click(page, T::kSaveButton);
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"ОШИБКА ВВОДА: Повтор.тест - не целое число");
    EXPECT_EQ(Beam(5, 1).max, 10500);
}

TEST_F(TestTimeTest, OnlyTheBeamsWithARowAreCheckedAndWritten) {
    // Value 7 shows one of two beams; the hidden one (0.5 s) neither fails the check nor changes.
    T* page = Open(19);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ShownRows(), 1);
    // This mode has no hosted control, so the group around it is hidden and Save has to work
    // without one.
    EXPECT_EQ(page->HostedControl(), nullptr);
    EXPECT_FALSE(Control<QWidget>(page, T::kRepeatGroup)->isVisible());
    Type(page, 1010, "12");
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_EQ(Beam(19, 1).max, 12000);
    // The hidden beam's 500 ms would show as 0 whole seconds, so checking or rewriting it through
    // a row would refuse the save or lose the value.
    EXPECT_EQ(Beam(19, 2).max, 500);
    // Five beams: four rows; the fifth keeps its 0.2 s.
    page = Open(15);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ShownRows(), 4);
    // The maximum of the fourth row, the last one the page has; the write must stop there and
    // leave beam 5 at 200 ms.
    Type(page, 1016, "7");
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_EQ(Beam(15, 4).max, 7000);
    EXPECT_EQ(Beam(15, 5).max, 200);
}

TEST_F(TestTimeTest, TheRepeatControlEnablesItsButtonsForASeriesOnly) {
    T* page = Open(5);
    ASSERT_NE(page, nullptr);
    // Checks the actual type, since the page holds the control through a common base.
    ASSERT_NE(dynamic_cast<RepeatSettingsCtrl*>(page->HostedControl()), nullptr);
    EXPECT_EQ(page->HostedControl()->TemplateId(), RepeatSettingsCtrl::kRepeatTemplate);
    // The template without the area does not contain the field at all, so the lookup gives null
    // instead of a hidden control.
    EXPECT_EQ(Control<QWidget>(page, RepeatSettingsCtrl::kArea), nullptr);
    EXPECT_EQ(Shown(page, RepeatSettingsCtrl::kCount), QStringLiteral("3"));
    EXPECT_TRUE(Pressed(page, RepeatSettingsCtrl::kAverage));
    EXPECT_FALSE(Pressed(page, RepeatSettingsCtrl::kPrompt));
    EXPECT_TRUE(Enabled(page, RepeatSettingsCtrl::kAverage));

    // A count of 1: both buttons off and disabled, stored as 0.
    Type(page, RepeatSettingsCtrl::kCount, "1");
    // The buttons react to the typing itself, before anything is saved. The average button was
    // pressed, so this also shows that it is released and not merely disabled.
    EXPECT_FALSE(Pressed(page, RepeatSettingsCtrl::kAverage));
    EXPECT_FALSE(Enabled(page, RepeatSettingsCtrl::kAverage));
    EXPECT_FALSE(Enabled(page, RepeatSettingsCtrl::kPrompt));
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_EQ(Named(5, u"AutoRepeatCount"), 1);
    EXPECT_EQ(Named(5, u"AutoRepeatAverage"), 0);
    EXPECT_EQ(Named(5, u"AutoRepeatPrompt"), 0);

    // 0 and an empty field are a single test; a series turns the buttons back on.
    for (const char* text : {"0", ""}) {
        // Both texts are stored as a count of 1. An empty count is therefore accepted, while an
        // empty beam time is refused.
        Type(page, RepeatSettingsCtrl::kCount, text);
        Click(page, T::kSaveButton);
        EXPECT_EQ(Named(5, u"AutoRepeatCount"), 1) << text;
    }
    Type(page, RepeatSettingsCtrl::kCount, "4");
    // A series enables the buttons again but does not press the average button back in, which is
    // why the average is still stored as 0 below.
    EXPECT_TRUE(Enabled(page, RepeatSettingsCtrl::kPrompt));
    Tap(page, RepeatSettingsCtrl::kPrompt);
    EXPECT_TRUE(Pressed(page, RepeatSettingsCtrl::kPrompt));
    Click(page, T::kSaveButton);
    EXPECT_EQ(Named(5, u"AutoRepeatCount"), 4);
    EXPECT_EQ(Named(5, u"AutoRepeatPrompt"), 1);
    EXPECT_EQ(Named(5, u"AutoRepeatAverage"), 0);
    EXPECT_EQ(Named(7, u"DustwipeArea"), 25) << "no area without the area field";

    // The soil mode's control has the area (its value 35 is set).
    page = Open(7);
    ASSERT_NE(page, nullptr);
    // The template depends on the mode's value 35, which kModes sets for the soils and not for the
    // alloys.
    EXPECT_EQ(page->HostedControl()->TemplateId(), RepeatSettingsCtrl::kAreaTemplate);
    EXPECT_EQ(Shown(page, RepeatSettingsCtrl::kArea), QStringLiteral("25"));
    // The soil mode stores no repeat count, and the field shows a single test in that case.
    EXPECT_EQ(Shown(page, RepeatSettingsCtrl::kCount), QStringLiteral("1"));
    Type(page, RepeatSettingsCtrl::kArea, "40");
    Click(page, T::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_EQ(Named(7, u"DustwipeArea"), 40);
}

TEST_F(TestTimeTest, TheDustWipeControlMapsTheTestCount) {
    EXPECT_EQ(tDustwipeSettingsCtrl::RadioOf(0), tDustwipeSettingsCtrl::kSingle);
    EXPECT_EQ(tDustwipeSettingsCtrl::RadioOf(1), tDustwipeSettingsCtrl::kSingle);
    // The radios cover 1, 4 and 8 tests; any count has to land on one of them, so 0 counts as a
    // single test and 6 goes to eight.
    EXPECT_EQ(tDustwipeSettingsCtrl::RadioOf(4), tDustwipeSettingsCtrl::kFour);
    EXPECT_EQ(tDustwipeSettingsCtrl::RadioOf(6), tDustwipeSettingsCtrl::kEight);
    struct Case {
        int radio;  // 0: left as shown (the stored 6)
        int count, average;
    };
    // The first case saves without a click: the stored 6 is shown as eight and becomes 8. That
    // differs from the beam rows, where a value left as shown keeps its exact stored form. The
    // later cases click a radio, so they do not depend on what an earlier one stored.
    const Case cases[] = {{0, 8, 1}, {tDustwipeSettingsCtrl::kSingle, 1, 0}, {tDustwipeSettingsCtrl::kFour, 4, 1},
                          {tDustwipeSettingsCtrl::kEight, 8, 1}};
    for (const Case& c : cases) {
        T* page = Open(28);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(dynamic_cast<tDustwipeSettingsCtrl*>(page->HostedControl()), nullptr);
        if (c.radio) Click(page, c.radio);
        Click(page, T::kSaveButton);
        EXPECT_TRUE(prompter_->Boxes().empty());
        EXPECT_EQ(Named(28, u"AutoRepeatCount"), c.count) << c.radio;
        EXPECT_EQ(Named(28, u"AutoRepeatAverage"), c.average) << c.radio;
        // The radios have no separate average and prompt buttons, so both follow the choice: on
        // for a series, off for a single test.
        EXPECT_EQ(Named(28, u"AutoRepeatPrompt"), c.average) << c.radio;
        // kModes gives this mode no area, and an absent value would read as 0, so the 1 was
        // written by the save.
        EXPECT_EQ(Named(28, u"DustwipeArea"), 1);
    }
}

TEST_F(TestTimeTest, TheTabFitsTheDesktopAndTouchScreensWithEachControl) {
    // One mode for each layout: the repeat control without and with the area, the dust-wipe
    // radios, and no control.
    const std::pair<int, const char*> modes[] = {
        {5, "test-time-repeat"}, {7, "test-time-repeat-area"}, {28, "test-time-dustwipe"}, {19, "test-time-none"}};
    for (const auto& [mode, name] : modes) {
        T* page = Open(mode);
        ASSERT_NE(page, nullptr);
        ExpectFitsEverySize(*page, QString::fromLatin1(name));
    }
}

TEST_F(TestTimeTest, ASimulatedTestMeasuresForTheMaximumSetOnTheTab) {
    // Held until the end of the test, because the measurement runs on it after the dialog is gone.
    auto engine = uitest::StartEngine();
    ASSERT_TRUE(engine);
    SelectMode(28);
    // The lead-paint test runs its set time ("Заданное время"), not until its class is decided.
    system_->SetSystemValue(keys::SystemLeadPaintTestEnd, 1);
    ResetLogin();
    {
        // The dialog lives in its own block, so it is destroyed before the test run starts; the
        // run then depends on what was stored in the mode, not on an open page.
        CMainDlg dialog(context_, false);
        dialog.resize(plat::gui::kDesktopWindowSize);
        dialog.show();
        // Lets Qt handle the pending show and layout events before the pages are used. The same is
        // done after each later page change.
        QCoreApplication::processEvents();
        // Logged in as a user would, then the settings' first tab.
        dialog.ShowPage(CMainDlg::kLoginPage);
        uitest::LogIn(dialog);
        // A fatal assertion inside the login helper ends only that helper, so the test has to look
        // for it before using the settings page.
        ASSERT_FALSE(HasFatalFailure());
        dialog.ShowPage(CMainDlg::kSettingsPage);
        QCoreApplication::processEvents();
        auto* setup = dynamic_cast<CSetupInst*>(dialog.PageAt(CMainDlg::kSettingsPage));
        ASSERT_NE(setup, nullptr);
        setup->OpenPage(0, 0, 0, nullptr);
        QCoreApplication::processEvents();
        ASSERT_NE(setup->TestConditions(), nullptr);
        auto* page = dynamic_cast<T*>(setup->TestConditions()->OptionPage(CTestCondition2::TestTime));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        EXPECT_EQ(setup->TestConditions()->Tabs()->tabText(0), QStringLiteral("Test Time"));
        // A minimum of 1 and a maximum of 3 seconds keep the run short and differ from the mode's
        // own 15-second maximum, so the measured time shows which value was used.
        Type(page, 1009, "1");
        Type(page, 1010, "3");
        // One test, not the stored series of 6 (a series runs each of its tests).
        Click(page, tDustwipeSettingsCtrl::kSingle);
        Click(page, T::kSaveButton);
        EXPECT_TRUE(prompter_->Boxes().empty());
        EXPECT_EQ(Beam(28, 1).max, 3000);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The image has the dialog's size and a white ground, so areas the dialog does not paint
        // are not left with random contents.
        QImage image(dialog.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        dialog.render(&image);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/test-time-main-dialog.png")));
    }
    const uitest::Events events = uitest::RunTest(engine.Get(), {kAnalysisResultEventId});
    // Exactly one result is expected because the single test was chosen; the stored count of 6
    // would have started a series.
    ASSERT_EQ(events.size(), 1u);
    const QelPtr<QelAnalysisResult> result = uitest::ResultOf(events);
    ASSERT_TRUE(result);
    // The result gives seconds while the mode stores milliseconds, so the 3000 saved above comes
    // back as 3.0.
    EXPECT_FLOAT_EQ(result->GetTestTime(), 3.0f);
    EXPECT_EQ(result->GetModeId(), 28);
    engine->Stop();
    // Clears the login again so that later tests do not start with this user logged in.
    ResetLogin();
}

} // namespace
