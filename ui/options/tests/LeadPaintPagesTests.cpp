// The lead-paint pages on the stand-ins: the test-end tab's system values (a stored 2 shown and
// saved as a set time, the action level's range), the calibration page's eleven constants kept
// whole when left as shown and refused by name when no number, the shielding table's rows and
// its own save of the module's file, the pages' ways back and on, a method without the routine,
// the embedded platform's keyboard, and the layout of each page.
#include "OptionFixture.h"
#include "../../shell/tests/SetupFakes.h"
#include "calc/CalculationModule.h"
#include "options/LBPTestEndDlg.h"
#include "options/LeadPaintCalibrationSettingsDlg.h"
#include "options/LeadPaintShieldingCalibrationSettingsDlg.h"
#include "pages/GridCtrl.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/SetupContainer.h"
#include "platform/Files.h"
#include "platform/gui/Messages.h"
#include "shell/LoginState.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "pages/FactoryAccess.h"
#include <QHeaderView>

namespace {

using namespace options;
using Cal = CLeadPaintCalibrationSettingsDlg;
using Shield = CLeadPaintShieldingCalibrationSettingsDlg;

// Runs the lead-paint pages against an engine configured by this text, where mode 28 has the
// lead-paint routine and mode 22 has none. The fixture fills the module's routine with known
// values, the tests type into a page and click its buttons, and the results are read from the
// routine, the settings file, the system values and the message boxes. Page changes are caught by
// a recording container, except where the real settings container is under test. Refused input is
// checked for leaving both the routine and the file as they were.
constexpr const char* kModes = R"([Modes]
Current=-1

[Mode 28]
Title=Свинцовая краска
Unit=2
Active=1
ModeValue 7=1
ModeValue 22=2
Beam 1=40|20|15|1|Cu

[Method 28 1]
Name=Свинцовая краска стандарт

[Mode 22]
Title=RoHS
Unit=1
Active=1
ModeValue 7=2
Beam 1=50|20|30|1|Mo
Beam 2=40|20|30|1|Cu

[Method 22 1]
Name=RoHS стандарт
)";

// Where the pages ask to go.
class RecordingContainer final : public SetupContainer {
public:
    // Requests to hide a page are not recorded, so the tests compare only the pages asked for, in
    // order.
    void ShowPage(int page, bool show) override {
        if (show) shown.push_back(page);
    }
    void NavigateBack() override { ++backs; }
    CSetupBaseFormView* Page(int) const override { return nullptr; }
    std::vector<int> shown;
    int backs = 0;
};

// The main dialog's keyboard request, answered with the text the user typed.
class KeyboardDialog final : public QWidget, public RecordingSetupDialog, public plat::gui::MessageTarget {
public:
    // wParam carries a pointer to the caller's string, used both ways: its text on arrival is
    // recorded, then overwritten with the typed text. The sender must therefore keep the string
    // alive until the call returns. Other messages leave everything as it was.
    plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM) override {
        if (message != CGridCtrl::UM_EDIT_WITH_KEYBOARD) return 0;
        auto* text = reinterpret_cast<std::u16string*>(wParam);
        shown.push_back(*text);
        *text = typed;
        return 0;
    }
    QWidget* Window() override { return this; }
    std::u16string typed;
    std::vector<std::u16string> shown;
};

// Starts a test in mode 28 on the desktop platform, with no settings file and the routine equal to
// Stored(). Tests can thus compare against Stored() to show that nothing changed, and take the
// file's existence as proof of a save.
class LeadPaintTest : public OptionTest {
protected:
    std::string Modes() const override { return kModes; }
    void SetUp() override {
        OptionTest::SetUp();
        // A skip in the base SetUp() does not end this function, so it has to leave by itself
        // before using the engine.
        if (IsSkipped()) return;
        SetEmbedded(false);
        // The mode comes before the module is asked for its routine, as that exists only for a
        // lead-paint method.
        SelectMode(28);
        calc_ = static_cast<CCalculationModule*>(engine_->GetCalculationModule());
        ASSERT_NE(calc_, nullptr);
        // A file left by an earlier test would break the checks that a refused save writes none.
        // Removing a file that is not there is no error.
        std::filesystem::remove(calc_->SettingsFile());
        routine_ = calc_->GetLeadPaintRoutine();
        ASSERT_NE(routine_, nullptr) << "the lead-paint method has routine 35 on its first beam";
        *routine_ = Stored();
    }
    void SetEmbedded(bool on) {
        system_->SetSettingInt(u"system", u"SystemControl", u"EmbeddedPlatform", on ? 1 : 0);
    }
    // Several values have more digits than the pages show: 0.0123 appears as 0.01 and 0.12345 as
    // 0.1235. A save that read such text back would lose digits, which the comparisons catch.
    // Fields not set here keep the routine's defaults.
    static CCalcRCLeadPaint Stored() {
        CCalcRCLeadPaint r;
        r.m_SurfaceLa = 1.5f;
        r.m_SaturationK1 = 0.0123f;
        r.m_SaturationK2 = 2.0f;
        r.m_ComptonRatio = 0.75f;
        r.m_InterpolatedValue = 12;
        r.SetShielding({0.12345f, 0.2f, 0.3f, 0.4f}, {1.1f, 1.2f, 1.3f, 1.4f}, {2.1f, 2.2f, 2.3f, 2.4f});
        return r;
    }
    // The container is set before the page is entered or clicked, since its buttons report there.
    // The caller owns the page although host_ is its parent; deleting it first takes it out of the
    // parent's children, so it is not deleted twice.
    template <typename Page> std::unique_ptr<Page> Make() {
        auto page = std::make_unique<Page>(context_, host_.get());
        page->m_pContainer = &container_;
        page->resize(plat::gui::kDesktopWindowSize - QSize(200, 160));
        page->EnterPage();
        host_->resize(plat::gui::kDesktopWindowSize);
        host_->show();
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    // A module loading the settings file gets this routine.
    CCalcRCLeadPaint FromFile() {
        // A separate module shows what the file holds, not what memory holds. The lead-paint
        // method is loaded first, with the same 40 kV Cu beam as mode 28, so that there is a
        // routine for the file to fill. It is returned by value because the module ends with this
        // function.
        CCalculationModule loaded;
        loaded.SetLeadPaintMethod(true);
        EXPECT_TRUE(loaded.LoadActiveMethod({{40, "Cu"}}));
        loaded.SetSettingsFile(calc_->SettingsFile());
        EXPECT_TRUE(loaded.LoadFile());
        return *loaded.GetLeadPaintRoutine();
    }

    // Borrowed from the engine, as is routine_; the fixture deletes neither. The pages work on the
    // same routine, so a test sees a save through routine_ at once.
    CCalculationModule* calc_ = nullptr;
    CCalcRCLeadPaint* routine_ = nullptr;
    // Shared by the pages of one test, so its records add up across several clicks and pages.
    RecordingContainer container_;
};

TEST_F(LeadPaintTest, TheTestEndTabShowsAndSavesItsSystemValues) {
    using D = CLBPTestEndDlg;
    struct Case {
        int end;       // 4003 as stored
        int radio;     // shown
        int saved;     // 4003 after Save
        int error;     // 4004 as stored
    };
    // The third case is the uneven one: a stored 2 is shown as a set time and comes back as 1
    // after saving.
    const Case cases[] = {{0, D::kControl, 0, 1}, {1, D::kSetTime, 1, 0}, {2, D::kSetTime, 1, 1}};
    for (const Case& c : cases) {
        system_->SetSystemValue(keys::SystemLeadPaintTestEnd, c.end);
        system_->SetSystemValue(keys::SystemLeadPaintError, c.error);
        system_->SetSystemValueFloat(keys::SystemLeadPaintActionLevel, 1.25f);
        auto page = Make<D>();
        EXPECT_TRUE(Checked(page.get(), c.radio)) << c.end;
        EXPECT_EQ(Control<CK73Button>(page.get(), D::kShowError)->IsChecked(), c.error != 0) << c.end;
        EXPECT_TRUE(Control<CK73Button>(page.get(), D::kShowError)->IsCheckStyle());
        EXPECT_EQ(Shown(page.get(), D::kActionLevel), QString::fromStdU16String(plat::Format(u"%2.1f", 1.25)));
        // One tap flips the button, so the saved error value is the opposite of the stored one: 1
        // becomes 0 and 0 becomes 1.
        Tap(page.get(), D::kShowError);
        Click(page.get(), D::kSaveButton);
        EXPECT_TRUE(prompter_->Boxes().empty());
        EXPECT_EQ(system_->GetSystemValue(keys::SystemLeadPaintTestEnd), c.saved) << c.end;
        EXPECT_EQ(system_->GetSystemValue(keys::SystemLeadPaintError), c.error ? 0 : 1) << c.end;
        // Compared exactly, because 1.25 is shown with one decimal and reading that text back
        // would give 1.2 or 1.3.
        EXPECT_EQ(system_->GetSystemValueFloat(keys::SystemLeadPaintActionLevel), 1.25f)
            << "the level left as shown keeps its value";
    }
    // The action level's range, and its refusal: nothing is stored then.
    const std::pair<const char*, float> levels[] = {{"0.4", 0.4f}, {"2.0", 2.0f}, {"0.3", 0.0f}, {"2.1", 0.0f},
                                                    {"1,5", 0.0f}};
    for (const auto& [text, stored] : levels) {
        NewPrompter();
        system_->SetSystemValueFloat(keys::SystemLeadPaintActionLevel, 1.25f);
        // Stored as 0 while the page is set to 1, so a refused save that wrote the test end before
        // checking the level would show.
        system_->SetSystemValue(keys::SystemLeadPaintTestEnd, 0);
        auto page = Make<D>();
        Click(page.get(), D::kSetTime);
        Type(page.get(), D::kActionLevel, text);
        Click(page.get(), D::kSaveButton);
        if (stored != 0.0f) {
            EXPECT_TRUE(prompter_->Boxes().empty()) << text;
            EXPECT_EQ(system_->GetSystemValueFloat(keys::SystemLeadPaintActionLevel), stored) << text;
            EXPECT_EQ(system_->GetSystemValue(keys::SystemLeadPaintTestEnd), 1) << text;
            continue;
        }
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << text;
        EXPECT_EQ(prompter_->Boxes()[0].text, u"Пороговый уровень: Введите число от 0.4 до 2.0") << text;
        EXPECT_EQ(system_->GetSystemValueFloat(keys::SystemLeadPaintActionLevel), 1.25f) << text;
        EXPECT_EQ(system_->GetSystemValue(keys::SystemLeadPaintTestEnd), 0) << "no partial write";
    }
    auto page = Make<D>();
    Click(page.get(), D::kBack);
    EXPECT_EQ(container_.backs, 1);
}

TEST_F(LeadPaintTest, TheCalibrationPageKeepsConstantsLeftAsShownAndRefusesNoNumberByName) {
    auto page = Make<Cal>();
    EXPECT_EQ(Shown(page.get(), Cal::kK1), QStringLiteral("0.01"));
    EXPECT_EQ(Shown(page.get(), Cal::kSurfaceLa), QStringLiteral("1.50"));
    EXPECT_EQ(Shown(page.get(), Cal::kComptonRatio), QStringLiteral("0.75"));
    // Stored() does not set this one; 3.00 is what the routine starts with.
    EXPECT_EQ(Shown(page.get(), Cal::kZnSigma1), QStringLiteral("3.00"));
    EXPECT_TRUE(Control<QWidget>(page.get(), Cal::kShielding)->isEnabled());

    // A constant that is no number stops the save: nothing changes, no file is written.
    const std::pair<int, const char16_t*> bad[] = {{Cal::kK3, u"Насыщение K3"}, {Cal::kComptonLow, u"Отключ. Комптона Низкий"},
                                                   {Cal::kSurfaceLg, u"Поверх-ть NIST 1.0 Lg"}};
    for (const char* text : {"1,5", "abc", ""}) {
        for (const auto& [id, name] : bad) {
            NewPrompter();
            // Entering again refills the fields from the routine, which clears the wrong text of
            // the last round. Otherwise the message could name the earlier field.
            page->EnterPage();
            // A valid change beside the wrong one: if constants were stored one by one while being
            // read, K2 would be 4.5 in the routine after the refusal.
            Type(page.get(), Cal::kK2, "4.5");
            Type(page.get(), id, text);
            Click(page.get(), Cal::kSaveButton);
            ASSERT_EQ(prompter_->Boxes().size(), 1u) << text;
            EXPECT_EQ(prompter_->Boxes()[0].text, std::u16string(name) + u": Введите число") << text;
            EXPECT_EQ(*routine_, Stored()) << text;
            EXPECT_FALSE(std::filesystem::exists(calc_->SettingsFile()));
            EXPECT_TRUE(container_.shown.empty());
        }
    }

    NewPrompter();
    page->EnterPage();
    Type(page.get(), Cal::kK2, "4.5");
    // Spaces around a number are accepted: this is stored as 2.25.
    Type(page.get(), Cal::kZnSigma2, " 2.25 ");
    Click(page.get(), Cal::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    // Built from Stored() with just the two typed values replaced, so the comparison also covers
    // the constants nobody touched.
    CCalcRCLeadPaint expected = Stored();
    expected.m_SaturationK2 = 4.5f;
    expected.m_ZnSigma2 = 2.25f;
    EXPECT_EQ(*routine_, expected);
    EXPECT_EQ(routine_->m_SaturationK1, 0.0123f) << "not the 0.01 shown";
    EXPECT_EQ(FromFile(), expected) << "Save writes the module's file";
    EXPECT_EQ(container_.shown, std::vector<int>{Cal::kFactoryPage});

    Click(page.get(), Cal::kShielding);
    Click(page.get(), Cal::kBack);
    // The first entry is from the save above; the two clicks add the shielding page and then the
    // factory page.
    EXPECT_EQ(container_.shown, (std::vector<int>{Cal::kFactoryPage, Cal::kShieldingPage, Cal::kFactoryPage}));
}

TEST_F(LeadPaintTest, TheShieldingTableShowsItsPointsAndTakesNewOnesUpToTheFirstEmptyRow) {
    auto page = Make<Shield>();
    CGridCtrl* grid = page->Grid();
    EXPECT_EQ(Shown(page.get(), Shield::kInterpolated), QStringLiteral("12"));
    ASSERT_EQ(grid->columnCount(), 3);
    // Four stored points give nine rows, the last five being room for new points.
    EXPECT_EQ(grid->rowCount(), 4 + 5) << "rows 1 to 4 and five empty ones below the title row";
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Lb"));
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), Shield::kCellHeight);
    EXPECT_FALSE(grid->dragEnabled());
    // 0.12345 at four decimals. Columns 0, 1 and 2 hold La, Lb and Lg, and row 3 is the fourth
    // point.
    EXPECT_EQ(grid->CellText(0, 0), QStringLiteral("0.1235"));
    EXPECT_EQ(grid->CellText(3, 2), QStringLiteral("2.4000"));
    for (int r = 4; r < 9; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(grid->CellText(r, c).isEmpty()) << r << c;

    // A fifth point; the cells left as shown keep their digits (0.12345, not 0.1235).
    grid->SetCellText(4, 0, QStringLiteral("0.5"));
    grid->SetCellText(4, 1, QStringLiteral("1.5"));
    grid->SetCellText(4, 2, QStringLiteral("2.5"));
    Click(page.get(), Shield::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    // Reading ends at row index 5, the first one still empty, so rows 0 to 4 become the five
    // points.
    ASSERT_EQ(routine_->ShieldingPointCount(), 5);
    EXPECT_EQ(routine_->La()[0], 0.12345f);
    EXPECT_EQ(routine_->Lg()[4], 2.5f);
    EXPECT_EQ(routine_->m_Changed, 1);
    EXPECT_EQ(FromFile(), *routine_) << "the table is in the file without a save of page 34";
    EXPECT_EQ(container_.shown, std::vector<int>{Shield::kCalibrationPage});

    // Row 3 emptied: points 1 and 2 stay; the interpolated value typed.
    page->EnterPage();
    // The table is rebuilt on entry from the five points now stored, which gives ten rows. The
    // grid is the same object, so the pointer taken above still holds.
    EXPECT_EQ(grid->rowCount(), 5 + 5);
    // Only the La cell is cleared, yet the row counts as the end of the table: its Lb and Lg are
    // dropped, and so are the complete rows after it.
    grid->SetCellText(2, 0, QString());
    Type(page.get(), Shield::kInterpolated, "20");
    Click(page.get(), Shield::kSaveButton);
    ASSERT_EQ(routine_->ShieldingPointCount(), 2);
    EXPECT_EQ(routine_->Lb()[1], 1.2f);
    EXPECT_EQ(routine_->m_InterpolatedValue, 20);
    EXPECT_EQ(FromFile(), *routine_);
}

TEST_F(LeadPaintTest, AShieldingCellOrValueThatIsNoNumberStopsTheSave) {
    struct Case {
        int row, column;
        const char* text;
        const char16_t* message;
    };
    // Rows are indexed from 0 here and named from 1 in the message, so index 1 is reported as row
    // 2, and column 1 as Lb. A row of -1 sends the text to the interpolated value, where "1.5" is
    // refused because it must be whole.
    const Case cases[] = {{1, 1, "1,5", u"ОШИБКА ВВОДА: строка 2, Lb - не число"},
                          {4, 0, "abc", u"ОШИБКА ВВОДА: строка 5, La - не число"},
                          {-1, 0, "1.5", u"ОШИБКА ВВОДА: Интерполир. Знач. - не целое число"}};
    for (const Case& c : cases) {
        NewPrompter();
        auto page = Make<Shield>();
        // A valid edit in the first row, read before the wrong text, so a partial write would make
        // the routine differ from Stored().
        page->Grid()->SetCellText(0, 2, QStringLiteral("9"));
        if (c.row == 4) page->Grid()->SetCellText(4, 1, QStringLiteral("1"));
        if (c.row >= 0)
            page->Grid()->SetCellText(c.row, c.column, QString::fromUtf8(c.text));
        else
            Type(page.get(), Shield::kInterpolated, c.text);
        Click(page.get(), Shield::kSaveButton);
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << c.text;
        EXPECT_EQ(prompter_->Boxes()[0].text, c.message);
        EXPECT_EQ(*routine_, Stored()) << c.text;
        EXPECT_FALSE(std::filesystem::exists(calc_->SettingsFile()));
        EXPECT_TRUE(container_.shown.empty());
    }
    // Back leaves without a change.
    auto page = Make<Shield>();
    // An unsaved edit that must not reach the routine.
    page->Grid()->SetCellText(0, 0, QStringLiteral("7"));
    Click(page.get(), Shield::kBack);
    EXPECT_EQ(*routine_, Stored());
    EXPECT_EQ(container_.shown, std::vector<int>{Shield::kCalibrationPage});
}

TEST_F(LeadPaintTest, AMethodWithoutTheRoutineOffersNothingToEdit) {
    // Replaces the mode chosen in SetUp(). routine_ was fetched for mode 28 and is not used after
    // this.
    SelectMode(22);
    ASSERT_EQ(static_cast<CCalculationModule*>(engine_->GetCalculationModule())->GetLeadPaintRoutine(), nullptr);
    auto page = Make<Cal>();
    EXPECT_FALSE(Control<QWidget>(page.get(), Cal::kShielding)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(page.get(), Cal::kSaveButton)->isEnabled());
    EXPECT_TRUE(Shown(page.get(), Cal::kK1).isEmpty());
    auto shielding = Make<Shield>();
    EXPECT_EQ(shielding->Grid()->rowCount(), 0);
    EXPECT_TRUE(Shown(shielding.get(), Shield::kInterpolated).isEmpty());
    // Saving without a routine does nothing: no message and no file.
    Click(shielding.get(), Shield::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(calc_->SettingsFile()));
}

TEST_F(LeadPaintTest, OnTheEmbeddedPlatformACellIsTypedOnTheMainDialogsKeyboard) {
    // Declared before the page, so the page is destroyed first and never outlives the dialog it
    // may call.
    KeyboardDialog dialog;
    dialog.typed = u"0.7777";
    context_.mainDialog = &dialog;
    // Set before the page is made and entered, so that the grid is set up for the keyboard.
    SetEmbedded(true);
    auto page = Make<Shield>();
    CGridCtrl* grid = page->Grid();
    grid->setCurrentCell(1, 0);
    // Starting the edit sends the cell's shown text, "0.2000", to the dialog and puts the reply
    // into the cell. The routine takes 0.7777 only with the save below.
    grid->editItem(grid->item(1, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0], u"0.2000");
    EXPECT_EQ(grid->CellText(1, 0), QStringLiteral("0.7777"));
    Click(page.get(), Shield::kSaveButton);
    EXPECT_EQ(routine_->La()[1], 0.7777f);
    // context_ belongs to the fixture and outlives the local dialog, so its pointer is cleared
    // before that is gone.
    context_.mainDialog = nullptr;
    SetEmbedded(false);
}

TEST_F(LeadPaintTest, PagesThirtyFourAndThirtyFiveOpenByNumberInTheSettingsContainer) {
    // The creators are static and shared by later tests in the process. They are registered before
    // a container is built and taken out again at the end.
    CSetupInst::SetPageCreator(Cal::kPageIndex, CreateSetupPage<Cal>);
    CSetupInst::SetPageCreator(Shield::kPageIndex, CreateSetupPage<Shield>);
    // They are factory pages: below a factory login each is refused and the factory menu shows.
    for (int level : {kLevelAdmin, kLevelUser}) {
        // The level is captured by value because context_ keeps the function after the loop
        // variable has ended.
        context_.loginLevel = [level] { return level; };
        CSetupInst setup(context_);
        setup.resize(plat::gui::kDesktopWindowSize);
        setup.OnInitialUpdate();
        setup.show();
        for (int page : {Cal::kPageIndex, Shield::kPageIndex}) {
            setup.ShowPage(page, true);
            QCoreApplication::processEvents();
            EXPECT_FALSE(setup.Page(page)->isVisible()) << level << " " << page;
            // The refusal does not leave the container without a page: the current index becomes
            // that of the factory menu.
            EXPECT_EQ(GetCurrentSetupPageIndex(), kFactoryMenuPage) << level << " " << page;
        }
    }
    context_.loginLevel = [] { return kFactoryLoginLevel; };
    {
        CSetupInst setup(context_);
        setup.resize(plat::gui::kDesktopWindowSize);
        setup.OnInitialUpdate();
        setup.show();
        // A failed cast would mean that another page stands at this number, and the clicks below
        // would look for controls it lacks.
        ASSERT_NE(dynamic_cast<Cal*>(setup.Page(Cal::kPageIndex)), nullptr);
        ASSERT_NE(dynamic_cast<Shield*>(setup.Page(Shield::kPageIndex)), nullptr);
        setup.ShowPage(Cal::kPageIndex, true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(setup.Page(Cal::kPageIndex)->isVisible());
        Click(setup.Page(Cal::kPageIndex), Cal::kShielding);
        EXPECT_TRUE(setup.Page(Shield::kPageIndex)->isVisible());
        // The shielding page was entered on the way: four stored points and five empty rows.
        EXPECT_EQ(dynamic_cast<Shield*>(setup.Page(Shield::kPageIndex))->Grid()->rowCount(), 9);
        Click(setup.Page(Shield::kPageIndex), Shield::kBack);
        EXPECT_TRUE(setup.Page(Cal::kPageIndex)->isVisible());
    }
    CSetupInst::SetPageCreator(Cal::kPageIndex, nullptr);
    CSetupInst::SetPageCreator(Shield::kPageIndex, nullptr);
}

TEST_F(LeadPaintTest, ThePagesFitTheDesktopAndTouchScreens) {
    auto end = Make<CLBPTestEndDlg>();
    ExpectFitsEverySize(*end, QStringLiteral("lead-paint-test-end"));
    // The test end is the lead-paint mode's tab of the test conditions.
    CTestCondition2::SetOptionCreator(CTestCondition2::LeadPaint, CreateSetupPage<CLBPTestEndDlg>);
    // The creator is needed only while the container is being built, so it is cleared straight
    // after and the finished tab is fetched from the container.
    std::unique_ptr<CTestCondition2> container = Container();
    CTestCondition2::SetOptionCreator(CTestCondition2::LeadPaint, nullptr);
    ExpectFitsEverySize(*container->OptionPage(CTestCondition2::LeadPaint), QStringLiteral("lead-paint-test-end-tab"));
    auto calibration = Make<Cal>();
    ExpectFitsEverySize(*calibration, QStringLiteral("lead-paint-calibration"));
    auto shielding = Make<Shield>();
    ExpectFitsEverySize(*shielding, QStringLiteral("lead-paint-shielding"));
}

} // namespace
