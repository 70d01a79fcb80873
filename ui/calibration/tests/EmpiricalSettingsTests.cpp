// The models tab in the running main dialog: first use from an empty settings folder, the model
// lifecycle as a user taps it (new through page 42, rename, delete, activate, with and without a
// selection), names refused in any letter case, a rename and a delete taking the model's factors
// and test times along, a stale list entry that matches no model, and the tab's layout.
#include "CalibrationFixture.h"
#include "OptionTabLayout.h"
#include "calc/CalibrationModule.h"
#include "common/Folders.h"
#include "shell/Mode.h"

namespace {

using namespace calibration;

// The library file as another program left it: these models only.
void WriteLibrary(const fs::path& file, const std::vector<std::u16string>& models) {
    CCalibrationModule module;
    module.GetCalibrationProcedureLibrary()->m_filePath = plat::ToU16(file);
    for (const std::u16string& name : models)
        module.GetCalibrationProcedureLibrary()->AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(name));
    ASSERT_TRUE(module.GetCalibrationProcedureLibrary()->Save());
}


class EmpiricalSettingsTest : public CalibrationTest {
protected:
    fs::path LibraryFile() const { return Settings() / "EmpCalProcLib.dat"; }
};

} // namespace

TEST_F(EmpiricalSettingsTest, FirstUseMakesTheLibraryAndClearsTheModesCalibration) {
    // A calibration left from before: the tab finds no model, so it must not stay in use.
    GetSystem(true)->SetModeCalibration(S::kEmpiricalMode, u"Эмпирическая", u"Old", 3);
    CEmpiricalFactor::List old;
    old.push_back(std::make_unique<CEmpiricalFactor>());
    Calculation()->SetEmpiricalCalFactors(0, u"Old", old);
    ASSERT_FALSE(fs::exists(LibraryFile()));

    ShowTab();
    EXPECT_TRUE(fs::exists(LibraryFile()));
    EXPECT_TRUE(StoredModels(LibraryFile()).empty());
    EXPECT_TRUE(Models().empty());
    EXPECT_FALSE(FindControl<QWidget>(Page(), S::kBuild)->isEnabled());
    EXPECT_EQ(Active(), u"");
    EXPECT_EQ(Calculation()->GetEmpiricalCalFactorsName(), u"");
    EXPECT_TRUE(Calculation()->GetEmpiricalCalFactors().empty());
    EXPECT_EQ(Mode()->GetCalibrationMethod(), u"");
    EXPECT_EQ(Calculation()->GetEmpiricalCalName(), u"");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(EmpiricalSettingsTest, TheModelLifecycleAsTheUserTapsIt) {
    StoreFactor(u"Cu", 2.0);
    ShowTab();
    enum Action { kNew, kCancelNew, kRename, kDelete, kActivate };
    struct Step {
        Action action;
        int row;  // selected before the action; -1 none
        const char16_t* name;
        std::vector<std::u16string> models;
        int selected;  // -2: not looked at
        const char16_t* active;
    };
    const Step steps[] = {
        {kNew, -1, u"Fe", {u"Fe"}, 0, u""},
        {kNew, 0, u"Cu", {u"Fe", u"Cu"}, 1, u""},                       // the new model is selected
        {kCancelNew, 0, u"Zn", {u"Fe", u"Cu"}, 1, u""},                  // nothing made; the remembered one selected
        {kActivate, -1, u"", {u"Fe", u"Cu"}, -1, u""},                   // no selection: nothing
        {kActivate, 1, u"", {u"Fe", u"Cu"}, 1, u"Cu"},
        {kActivate, 1, u"", {u"Fe", u"Cu"}, 1, u"Cu"},                   // the active one again: the same
        {kRename, -1, u"Mn", {u"Fe", u"Cu"}, -1, u"Cu"},                 // no selection: the name page stays shut
        {kRename, 0, u"Mn", {u"Mn", u"Cu"}, 1, u"Cu"},                   // the active model stays active
        {kRename, 1, u"Zn", {u"Mn", u"Zn"}, 0, u"Zn"},                   // renaming the active one keeps it active
        {kDelete, -1, u"", {u"Mn", u"Zn"}, -1, u"Zn"},                   // no selection: nothing
        {kDelete, 0, u"", {u"Zn"}, -2, u"Zn"},
        {kDelete, 0, u"", {}, -2, u""},                                  // the active and last one
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.action << " " << s.row << " " << plat::ToUtf8(s.name));
        Select(s.row);
        switch (s.action) {
        case kNew:
            NewModel(s.name);
            break;
        case kCancelNew:
            Tap(Page(), S::kNew);
            FindControl<QLineEdit>(NamePage(), D::kNameEdit)->setText(Q(s.name));
            Tap(NamePage(), D::kCancelButton);
            ShowTab();
            break;
        case kRename:
            Tap(Page(), S::kRename);
            if (s.row < 0) {
                EXPECT_TRUE(Page()->isVisible());
                break;
            }
            EXPECT_EQ(NamePage()->m_strTitle, u"Переимен. калиб.модель");
            EXPECT_EQ(U(FindControl<QLineEdit>(NamePage(), D::kNameEdit)->text()), Models()[s.row]);
            EnterName(s.name);
            break;
        case kDelete:
            Tap(Page(), S::kDelete);
            break;
        case kActivate:
            Tap(Page(), S::kActivate);
            break;
        }
        EXPECT_EQ(Models(), s.models);
        EXPECT_EQ(StoredModels(LibraryFile()), s.models);
        if (s.selected != -2) {
            EXPECT_EQ(Selected(), s.selected);
        }
        EXPECT_EQ(Active(), s.active);
        EXPECT_EQ(Calculation()->GetEmpiricalCalFactorsName(), s.active);
        // Cu's factor, which goes along when Cu becomes Zn.
        EXPECT_EQ(Calculation()->GetEmpiricalCalFactors().size(), *s.active ? 1u : 0u);
        EXPECT_EQ(FindControl<QWidget>(Page(), S::kBuild)->isEnabled(), !s.models.empty());
    }
    // No shot was taken, so there is no shot library: each delete says so, and goes on.
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>(2, u"No EmpCalShotLib*.dat file")));
}

TEST_F(EmpiricalSettingsTest, ANameInUseIsRefusedInAnyLetterCaseAndOnlyCurrentNamesCount) {
    ShowTab();
    NewModel(u"Fe");
    const std::u16string refusal = u"Модель калиб. уже сущест.\n\nИспольз.другое имя";
    struct Case {
        const char16_t* typed;
        bool refused;
    };
    // Renaming "Fe": its own name is taken too; after it became "Mn", "Fe" is free again and "mn"
    // is taken.
    const Case cases[] = {{u"Fe", true}, {u"fe", true}, {u"FE", true}, {u"Mn", false}, {u"mn", true}, {u"Fe", false}};
    Select(0);
    Tap(Page(), S::kRename);
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.typed));
        const std::size_t before = Boxes().size();
        if (!NamePage()->isVisible()) Tap(Page(), S::kNew);
        EnterName(c.typed);
        EXPECT_EQ(Boxes().size(), before + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(Boxes().back(), refusal);
            EXPECT_TRUE(NamePage()->isVisible());
        }
    }
    EXPECT_EQ(Models(), (std::vector<std::u16string>{u"Mn", u"Fe"}));
}

TEST_F(EmpiricalSettingsTest, RenameAndDeleteTakeTheModelsFactorsAndTestTimesAlong) {
    ShowTab();
    NewModel(u"Fe");
    NewModel(u"Cu");
    StoreFactor(u"Fe", 3.0);
    StoreFactor(u"Cu", 4.0);
    ASSERT_TRUE(SUCCEEDED(SetUIntProperty(Mode().Get(), u"_Fe_TestTime", 30)));
    ASSERT_TRUE(SUCCEEDED(SetUIntProperty(Mode().Get(), u"_Fe_TestTimeType", 0)));
    Select(0);
    Tap(Page(), S::kActivate);
    ASSERT_EQ(Calculation()->GetEmpiricalCalFactors().size(), 1u);

    Select(0);
    Tap(Page(), S::kRename);
    EnterName(u"Mn");
    EXPECT_TRUE(Factors(u"Fe").empty());
    ASSERT_EQ(Factors(u"Mn").size(), 1u);
    EXPECT_EQ(Factors(u"Mn")[0].coefficients, (std::vector<double>{0.5, 3.0}));
    EXPECT_EQ(ModelValue(u"_Mn_TestTime"), u"30");
    EXPECT_EQ(ModelValue(u"_Mn_TestTimeType"), u"0");
    EXPECT_EQ(ModelValue(u"_Fe_TestTime"), u"<none>");
    // The active model, renamed, is active under its new name with its factors.
    EXPECT_EQ(Active(), u"Mn");
    EXPECT_EQ(Calculation()->GetEmpiricalCalFactorsName(), u"Mn");
    ASSERT_EQ(Calculation()->GetEmpiricalCalFactors().size(), 1u);
    EXPECT_EQ(Calculation()->GetEmpiricalCalFactors()[0].m_coefficients[1], 3.0);

    // A new model under the old name inherits nothing.
    NewModel(u"Fe");
    EXPECT_TRUE(Factors(u"Fe").empty());
    EXPECT_EQ(ModelValue(u"_Fe_TestTime"), u"<none>");

    // Deleting the active model drops its factors and times and activates the first one left.
    Select(0);
    Tap(Page(), S::kDelete);
    EXPECT_EQ(Models(), (std::vector<std::u16string>{u"Cu", u"Fe"}));
    EXPECT_TRUE(Factors(u"Mn").empty());
    EXPECT_EQ(ModelValue(u"_Mn_TestTime"), u"<none>");
    EXPECT_EQ(ModelValue(u"_Mn_TestTimeType"), u"<none>");
    EXPECT_EQ(Active(), u"Cu");
    ASSERT_EQ(Calculation()->GetEmpiricalCalFactors().size(), 1u);
    EXPECT_EQ(Calculation()->GetEmpiricalCalFactors()[0].m_coefficients[1], 4.0);
    EXPECT_EQ(Factors(u"Cu").size(), 1u);
}

TEST_F(EmpiricalSettingsTest, AListEntryThatNamesNoModelAnyMoreRenamesAndRemovesNothing) {
    ShowTab();
    NewModel(u"Fe");
    NewModel(u"Cu");
    StoreFactor(u"Fe", 3.0);
    ASSERT_TRUE(SUCCEEDED(SetUIntProperty(Mode().Get(), u"_Fe_TestTime", 30)));
    // Another program takes "Fe" out of the library while the tab lists it.
    WriteLibrary(LibraryFile(), {u"Cu"});
    Select(0);
    Tap(Page(), S::kDelete);
    EXPECT_EQ(Models(), (std::vector<std::u16string>{u"Fe", u"Cu"})) << "no entry removed";
    EXPECT_EQ(StoredModels(LibraryFile()), std::vector<std::u16string>{u"Cu"});
    EXPECT_EQ(Factors(u"Fe").size(), 1u);
    EXPECT_EQ(ModelValue(u"_Fe_TestTime"), u"30");

    Select(0);
    Tap(Page(), S::kRename);
    NamePage()->m_existingNames.clear();  // the page's list is what the tab showed
    EnterName(u"Mn");
    EXPECT_EQ(Models(), std::vector<std::u16string>{u"Cu"});
    EXPECT_EQ(StoredModels(LibraryFile()), std::vector<std::u16string>{u"Cu"});
    EXPECT_EQ(Factors(u"Fe").size(), 1u);
    EXPECT_TRUE(Factors(u"Mn").empty());
    EXPECT_EQ(ModelValue(u"_Fe_TestTime"), u"30");
}

TEST_F(EmpiricalSettingsTest, ATruncatedLibraryIsReportedAndKept) {
    WriteLibrary(LibraryFile(), {u"Fe", u"Cu"});
    const auto size = fs::file_size(LibraryFile());
    fs::resize_file(LibraryFile(), size - 3);
    ShowTab();
    EXPECT_TRUE(Models().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(fs::file_size(LibraryFile()), size - 3) << "a refused file is not written over";
    NewModel(u"Mn");
    EXPECT_EQ(Models(), std::vector<std::u16string>{u"Mn"});
    // The save moved the refused file aside before writing the new library.
    bool aside = false;
    for (const auto& entry : fs::directory_iterator(Settings()))
        aside = aside || (entry.path().filename().string().rfind("EmpCalProcLib.dat.bad", 0) == 0 &&
                          fs::file_size(entry.path()) == size - 3);
    EXPECT_TRUE(aside);
}

TEST_F(EmpiricalSettingsTest, TheBuildAndStandardsButtonsLeaveTheTabOnlyForRealPages) {
    ShowTab();
    NewModel(u"Fe");
    NewModel(u"Cu");
    Select(0);
    // Pages 38 and 23 are still the container's empty pages: the tab stays, the choice is kept.
    Tap(Page(), S::kBuild);
    EXPECT_TRUE(Page()->isVisible());
    EXPECT_EQ(Page()->m_strModelName, u"Fe");
    Select(1);
    Tap(Page(), S::kStandards);
    EXPECT_TRUE(Page()->isVisible());
    EXPECT_EQ(Page()->m_strModelName, u"Cu");
}

TEST_F(EmpiricalSettingsTest, TheTabLaysOutCleanlyWithModels) {
    ShowTab();
    NewModel(u"Латунь-1");
    NewModel(u"Сталь нерж.");
    Select(0);
    Tap(Page(), S::kActivate);
    CTestCondition2* conditions = Conditions();
    pagelayout::ExpectTabFitsEverySize(theApp().MakePageContext(), *conditions, *Page(), QStringLiteral("calibration-models-tab"), [] {
        ShowTab();
        Select(0);
    });
}

TEST_F(EmpiricalSettingsTest, EndToEndAModelIsCreatedThroughTheNamePageAndActivated) {
    StoreFactor(u"Fe", 1.5);
    // The user chooses the empirical mode on the mode page, opens the test conditions and their
    // calibration tab.
    GetModeManager(true)->SetCurrentMode(5, -1);
    Settle();
    Button(CMainDlg::kModeButton)->click();
    Settle();
    auto* modes = FindControl<QListWidget>(Dialog().PageAt(CMainDlg::kModePage), CMode::kModeList);
    ASSERT_NE(modes, nullptr);
    const auto rows = modes->findItems(QStringLiteral("Эмпирическая"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    plat::gui::TapAt(modes->viewport(), modes->visualItemRect(rows.front()).center());
    QelPtr<QelMode> current;
    EXPECT_TRUE(running::SettleUntil(
        [&] { return plat::Succeeded(GetModeManager(true)->GetCurrentMode(current.Out())) && current &&
                     current->GetModeId() == S::kEmpiricalMode; },
        "the empirical mode made current"));
    ASSERT_TRUE(current);
    ASSERT_EQ(current->GetModeId(), S::kEmpiricalMode);
    ShowTab();
    Tap(Page(), S::kNew);
    ASSERT_TRUE(NamePage()->isVisible());
    EXPECT_EQ(NamePage()->m_strTitle, u"Новая калиб. модель");
    EXPECT_EQ(NamePage()->m_strPrompt, u"Имя модели");
    EXPECT_FALSE(FindControl<QWidget>(NamePage(), D::kFolderGroup)->isVisible());
    EnterName(u"Fe");
    EXPECT_EQ(Models(), std::vector<std::u16string>{u"Fe"});
    EXPECT_EQ(Selected(), 0);
    Tap(Page(), S::kActivate);
    EXPECT_EQ(Active(), u"Fe");
    EXPECT_EQ(Calculation()->GetEmpiricalCalFactorsName(), u"Fe");
    ASSERT_EQ(Calculation()->GetEmpiricalCalFactors().size(), 1u);
    EXPECT_EQ(Calculation()->GetEmpiricalCalFactors()[0].m_coefficients[1], 1.5);
    // The system keeps the mode's calibration; the running calculation reads it from the mode.
    EXPECT_EQ(ModelValue(u"EmpiricalCalName"), u"Fe");
    EXPECT_EQ(Calculation()->GetEmpiricalCalName(), u"Fe");
    // Shown again, the tab reads the active model back from the running calculation.
    ShowTab();
    EXPECT_EQ(Active(), u"Fe");
    EXPECT_EQ(Selected(), 0);
}
