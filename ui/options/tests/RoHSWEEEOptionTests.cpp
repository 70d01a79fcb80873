// The restricted-substance option page on the stand-ins: the sample type and beams of mode 29
// and of the other screening modes, the test end, the screening choices against the calculation
// module (consulted only while the system is ready), and the limit and cutoff tables typed on the
// on-screen keyboard, with what the module's file keeps of them.
#include "OptionFixture.h"
#include "calc/CalculationModule.h"
#include "options/RoHSWEEEOption.h"
#include "pages/ListCellEditor.h"
#include "pages/SettingWrappers.h"
#include "shell/Keyboard.h"
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidget>
#include <deque>

namespace {

using namespace options;
using C = CRoHSWEEEOption;

// Appends modes 24 and 29 to the fixture's own mode text. Mode 29 has four beams, which the beam
// boxes need; mode 24 has one and shows the sample type alone. Each gets a method section numbered
// 1.
std::string RoHSModes() {
    return std::string(kModes) + R"(
[Mode 24]
Title=RoHS пользоват.
Unit=1
Active=1
ModeString 10=RoHS24
Beam 1=50|20|30|1|Mo

[Method 24 1]
Name=RoHS пользоват. стандарт

[Mode 29]
Title=RoHS 4 луча
Unit=1
Active=1
ModeString 10=RoHS29
Beam 1=50|20|30|1|Mo
Beam 2=40|20|30|1|Cu
Beam 3=15|40|30|1|Al
Beam 4=8|50|20|1|None

[Method 29 1]
Name=RoHS 4 луча стандарт
)";
}

// Runs the page inside a real settings container. A test stores its starting values, calls Open,
// then clicks or taps cells; taps reach the keyboard runner, which types the next entry of typed_
// and notes the starting text in started_. Results are read from the mode, from calc_ in memory,
// or from the file through Reloaded.
class RoHSWEEEOptionTest : public OptionTest {
protected:
    std::string Modes() const override { return RoHSModes(); }
    void SetUp() override {
        OptionTest::SetUp();
        // The base set-up may skip the test; nothing is registered then.
        if (IsSkipped()) return;
        // The creator has to be in place before Open builds the container, which gets its RoHS
        // page through it.
        CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, CreateSetupPage<CRoHSWEEEOption>);
        // Captures the fixture and not the value, so a test can change ready_ while a page is open
        // and see the effect at the next refresh.
        context_.testAllowed = [this] { return ready_; };
        // The tables are typed on the shell's keyboard, as the module installs it; the test types.
        SetCellKeyboard(&CKeyboard::Edit);
        // Stands in for showing the keyboard, so a tap finishes its whole edit before it returns.
        // An empty queue and an entry without text both cancel; otherwise one entry is taken for
        // each opening.
        CKeyboard::SetRunner([this](CKeyboard& keyboard) {
            // Noted before the queue is looked at, so the size of started_ counts the openings,
            // cancelled ones included.
            started_.push_back(keyboard.EditLine()->text().toStdU16String());
            if (typed_.empty()) return static_cast<int>(QDialog::Rejected);
            const std::optional<QString> text = typed_.front();
            typed_.pop_front();
            if (!text) return static_cast<int>(QDialog::Rejected);
            keyboard.EditLine()->setText(*text);
            keyboard.Confirm();
            return static_cast<int>(QDialog::Accepted);
        });
    }
    // These hooks are static and outlive the fixture. The runner holds a pointer to this object,
    // so it must be removed before the object goes.
    void TearDown() override {
        CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, nullptr);
        CKeyboard::SetRunner(nullptr);
        SetCellKeyboard(nullptr);
    }

    // The page of the mode, refreshed; the module's file removed first.
    C* Open(int modeId) {
        // The mode is selected before the container is made, so that the page opens on it.
        SelectMode(modeId);
        calc_ = static_cast<CCalculationModule*>(engine_->GetCalculationModule());
        EXPECT_NE(calc_, nullptr);
        if (!calc_) return nullptr;
        // From here on the file holds only what the page causes to be saved. The module's memory
        // is untouched, so values a test set before Open are still what the page shows.
        std::filesystem::remove(calc_->SettingsFile());
        // Assigning destroys the container of an earlier Open, so a test that opens again must
        // take the new page pointer.
        container_ = Container();
        container_->SelectPage(7);
        auto* page = dynamic_cast<C*>(container_->OptionPage(CTestCondition2::RoHS));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    static int Stored(QelMode* mode) { return GetRoHSOptionSetting(mode); }
    // In beam order 1 to 4, the same order as C::BeamsOf returns and C::SettingOf takes.
    static std::array<bool, 4> Boxes(C* page) {
        return {Checked(page, C::kBeam1), Checked(page, C::kBeam2), Checked(page, C::kBeam3), Checked(page, C::kBeam4)};
    }
    static std::array<bool, 4> BoxesEnabled(C* page) {
        return {Control<QWidget>(page, C::kBeam1)->isEnabled(), Control<QWidget>(page, C::kBeam2)->isEnabled(),
                Control<QWidget>(page, C::kBeam3)->isEnabled(), Control<QWidget>(page, C::kBeam4)->isEnabled()};
    }
    // Gives the control id of the checked sample radio, or 0 when none of the three is checked.
    static int SampleRadio(C* page) {
        for (int id : {C::kAuto, C::kAlloy, C::kPolymer})
            if (Checked(page, id)) return id;
        return 0;
    }
    // A finger on a cell of a list: the list's own click handling runs the keyboard.
    static void TapCell(QTreeWidget* list, int row, int column) {
        const QRect rect = list->visualRect(list->model()->index(row, column));
        // A row of -1 from RowOf gives an invalid rectangle and fails here. The assertion leaves
        // only this helper; the calling test carries on.
        ASSERT_TRUE(rect.isValid()) << row << " " << column;
        const QPointF at = rect.center();
        // The rectangle is in viewport coordinates, so the event goes to the viewport and not to
        // the list itself. The release alone is enough to start an edit.
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &release);
    }
    static void Choose(QComboBox* combo, const char* name) {
        const int index = combo->findText(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        combo->setCurrentIndex(index);
        // Qt sends activated only when a user picks an entry, not when code sets the index, so it
        // is sent by hand.
        emit combo->activated(index);
    }
    // The cell texts in display order, one list per row, including the empty row for a new element
    // when there is one.
    static std::vector<QStringList> Rows(QTreeWidget* list) {
        std::vector<QStringList> rows;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(r)->text(c);
            rows.push_back(cells);
        }
        return rows;
    }
    // Finds a row by its symbol in column 0, or gives -1. Look it up again after an edit, since
    // adding or removing an element can move the rows.
    static int RowOf(QTreeWidget* list, const char* symbol) {
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (list->topLevelItem(r)->text(0) == QLatin1String(symbol)) return r;
        return -1;
    }
    std::filesystem::file_time_type FileTime() const {
        std::error_code ec;
        return std::filesystem::last_write_time(calc_->SettingsFile(), ec);
    }
    // A module read from its file afresh.
    std::unique_ptr<CCalculationModule> Reloaded() const {
        // A separate module shows what reached the file, where calc_ would show only what is in
        // memory.
        auto fresh = std::make_unique<CCalculationModule>();
        fresh->SetSettingsFile(calc_->SettingsFile());
        EXPECT_TRUE(fresh->LoadFile());
        return fresh;
    }

    // The answer of context_.testAllowed; false keeps the page from consulting the module.
    bool ready_ = true;
    // Owned by the engine and set by Open; null until then.
    CCalculationModule* calc_ = nullptr;
    std::unique_ptr<CTestCondition2> container_;
    // One entry per keyboard opening, taken from the front. An empty string is typed as an emptied
    // field, which is different from cancelling.
    std::deque<std::optional<QString>> typed_;  // none cancels
    // The text the keyboard held at each opening, oldest first.
    std::vector<std::u16string> started_;
};

TEST_F(RoHSWEEEOptionTest, EachModeTwentyNineSettingShowsItsSampleTypeBeamsAndEnabledBoxes) {
    // The twelve settings as the page must show them: sample radio, B1..B4, and which boxes the
    // user may change (automatic keeps beam 1 and one of beams 2 and 4; the other kinds lock the
    // beams they do not use, off).
    struct Row {
        int setting, radio;
        std::array<bool, 4> on, enabled;
    };
    const Row rows[] = {
        {0, C::kAuto, {1, 1, 1, 1}, {0, 1, 1, 1}},    {1, C::kAuto, {1, 1, 1, 0}, {0, 0, 1, 1}},
        {2, C::kAuto, {1, 1, 0, 1}, {0, 1, 1, 1}},    {3, C::kAuto, {1, 1, 0, 0}, {0, 0, 1, 1}},
        {4, C::kAuto, {1, 0, 1, 1}, {0, 1, 1, 0}},    {5, C::kAuto, {1, 0, 0, 1}, {0, 1, 1, 0}},
        {6, C::kPolymer, {1, 0, 0, 0}, {1, 0, 1, 0}}, {7, C::kPolymer, {0, 0, 1, 0}, {1, 0, 1, 0}},
        {8, C::kPolymer, {1, 0, 1, 0}, {1, 0, 1, 0}}, {9, C::kAlloy, {0, 1, 0, 0}, {0, 1, 0, 1}},
        {10, C::kAlloy, {0, 0, 0, 1}, {0, 1, 0, 1}},  {11, C::kAlloy, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {12, C::kAuto, {1, 1, 1, 1}, {0, 1, 1, 1}},   // out of range: shown as 0
    };
    QelPtr<QelMode> mode = Mode(29);
    ASSERT_TRUE(mode);
    // Setting 1 has beams 1, 2 and 3 on. With beam 4 off, beam 2 is the one of the pair that must
    // stay, so boxes 1 and 2 are locked while 4 can be switched back on. Setting 4 is the mirror
    // case: beam 2 is off, so box 4 is locked. In setting 0 both are on and either may go.
    for (const Row& row : rows) {
        SetRoHSOptionSetting(mode.Get(), row.setting);
        C* page = Open(29);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(SampleRadio(page), row.radio) << row.setting;
        EXPECT_EQ(Boxes(page), row.on) << row.setting;
        EXPECT_EQ(BoxesEnabled(page), row.enabled) << row.setting;
        EXPECT_TRUE(Control<QWidget>(page, C::kBeamGroup)->isVisible());
        EXPECT_TRUE(Control<QWidget>(page, C::kNarrowSampleGroup)->isVisible());
        EXPECT_FALSE(Control<QWidget>(page, C::kWideSampleGroup)->isVisible());
        // 12 is left out because it is shown as 0 and so reads back as 0. The check below still
        // expects 12 in the mode: showing an unknown value does not replace it.
        if (row.setting < 12) {
            EXPECT_EQ(C::SettingOf(row.radio, row.on), row.setting) << "read back";
        }
        EXPECT_EQ(Stored(mode.Get()), row.setting) << "showing stores nothing";
    }
}

TEST_F(RoHSWEEEOptionTest, ClicksOnSampleTypesAndBeamsStoreTheSettingAtOnce) {
    struct Case {
        int stored;
        int click;  // a radio or a beam box
        int expected;
    };
    // Changing the sample type turns on both beams of the new kind, whatever was on before: 7 is
    // polymer with beam 3 only, and alloy gives beams 2 and 4, which is 11. A beam click changes
    // one box: 2 is beams 1, 2 and 4, and beam 2 off leaves 1 and 4, which is 5. Clicking the type
    // already chosen, as with 10, must not bring the other beam back.
    const Case cases[] = {
        {0, C::kBeam4, 1},     // all on, beam 4 off: beam 2 is locked on
        {1, C::kBeam4, 0},     // and back
        {0, C::kBeam3, 2},
        {2, C::kBeam2, 5},
        {7, C::kAlloy, 11},    // polymer beam 3 only: alloy takes beams 2 and 4
        {3, C::kPolymer, 8},   // automatic to polymer: beams 1 and 3
        {9, C::kAuto, 0},
        {6, C::kBeam3, 8},
        {8, C::kBeam1, 7},
        {11, C::kBeam2, 10},
        {10, C::kAlloy, 10},   // already alloy: read from the boxes
        {12, C::kBeam4, 1},    // shown as 0 first
    };
    QelPtr<QelMode> mode = Mode(29);
    for (const Case& c : cases) {
        SetRoHSOptionSetting(mode.Get(), c.stored);
        C* page = Open(29);
        ASSERT_NE(page, nullptr);
        Click(page, c.click);
        // The page's own answer, the stored value and the boxes must agree after each click.
        EXPECT_EQ(page->OptionSetting(), c.expected) << c.stored << " " << c.click;
        EXPECT_EQ(Stored(Mode(29).Get()), c.expected) << c.stored << " " << c.click;
        EXPECT_EQ(Boxes(page), C::BeamsOf(c.expected)) << c.stored << " " << c.click;
    }
    // Beam 2 is locked after beam 4 went off.
    SetRoHSOptionSetting(mode.Get(), 0);
    C* page = Open(29);
    Click(page, C::kBeam4);
    EXPECT_FALSE(Control<QWidget>(page, C::kBeam2)->isEnabled());
}

TEST_F(RoHSWEEEOptionTest, OtherModesShowTheWideFrameAndStoreZeroOneOrTwo) {
    struct Case {
        int mode, stored, shown, click, expected;
    };
    // Here 0 is automatic, 1 polymer and 2 alloy, and the 7 shows as automatic. The numbers mean
    // something else in mode 29, where 1 and 2 are both automatic with one beam off, so a setting
    // cannot be carried from one mode to the other.
    const Case cases[] = {
        {22, 2, C::kAlloy, C::kPolymer, 1}, {22, 1, C::kPolymer, C::kAuto, 0},
        {24, 0, C::kAuto, C::kAlloy, 2},    {22, 7, C::kAuto, C::kPolymer, 1},
    };
    for (const Case& c : cases) {
        SetRoHSOptionSetting(Mode(c.mode).Get(), c.stored);
        C* page = Open(c.mode);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(SampleRadio(page), c.shown) << c.mode << " " << c.stored;
        EXPECT_TRUE(Control<QWidget>(page, C::kWideSampleGroup)->isVisible());
        EXPECT_FALSE(Control<QWidget>(page, C::kNarrowSampleGroup)->isVisible());
        EXPECT_FALSE(Control<QWidget>(page, C::kBeamGroup)->isVisible());
        // The box is checked as well as its group, so a beam box left outside the hidden group
        // would be noticed.
        EXPECT_FALSE(Control<QWidget>(page, C::kBeam1)->isVisible());
        Click(page, c.click);
        EXPECT_EQ(Stored(Mode(c.mode).Get()), c.expected) << c.mode << " " << c.stored;
    }
    EXPECT_EQ(Stored(Mode(29).Get()), 0) << "the other mode's setting is its own";
}

TEST_F(RoHSWEEEOptionTest, TheTestEndIsReadWithItsDefaultAndWrittenOnClick) {
    QelPtr<QelMode> mode = Mode(29);
    C* page = Open(29);
    EXPECT_TRUE(Checked(page, C::kMaxTime)) << "nothing stored reads as 1";
    // Maximum time comes last because it is also the default: by then 6 is stored, so reading 1
    // proves the click wrote it.
    const std::pair<int, int> clicks[] = {{C::kThreshold, 3}, {C::kClassification, 6}, {C::kMaxTime, 1}};
    for (const auto& [radio, value] : clicks) {
        Click(page, radio);
        int stored = 0;
        GetGroupSettingInt(Mode(29).Get(), u"user1", u"TestEndSetting", stored);
        EXPECT_EQ(stored, value);
    }
    // 4 belongs to none of the three radios and is shown as classification.
    const std::pair<int, int> shown[] = {{1, C::kMaxTime}, {3, C::kThreshold}, {6, C::kClassification}, {4, C::kClassification}};
    for (const auto& [value, radio] : shown) {
        SetGroupSettingInt(mode.Get(), u"user1", u"TestEndSetting", value);
        page->RefreshPage();
        EXPECT_TRUE(Checked(page, radio)) << value;
    }
}

TEST_F(RoHSWEEEOptionTest, TheLimitChoicesGoToTheModuleWhichSavesAndARefreshWritesNothing) {
    CCalcRCRoHSWEEEScreening stored;
    stored.SetUseIEC(false);
    stored.SetUserNSigma(2.345f);
    // A limit pair holds the fail level first and the pass level second, the reverse of the
    // columns on the page: this is fail 900, pass 400.
    stored.SetTable(CCalcRCRoHSWEEEScreening::kUserAlloy, {{"Pb", {900, 400}}});
    SelectMode(29);
    // Given to the module before Open, because the refresh in Open is where the page takes its
    // copy. Open then removes the file, so the check below that none exists covers the showing
    // alone.
    static_cast<CCalculationModule*>(engine_->GetCalculationModule())->SetRoHSWEEEScreening(stored);
    C* page = Open(29);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Checked(page, C::kUser));
    EXPECT_FALSE(Checked(page, C::kIec));
    // The field shows two decimals, 2.35 for 2.345. Only the text is rounded; writing it back on a
    // refresh would change the module's value.
    EXPECT_EQ(Shown(page, C::kNSigma), QStringLiteral("2.35"));
    EXPECT_TRUE(Control<QWidget>(page, C::kNSigma)->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(calc_->SettingsFile())) << "showing the value stores nothing";
    EXPECT_EQ(calc_->GetRoHSWEEEScreening(), stored) << "nor rounds it";

    Click(page, C::kIec);
    EXPECT_TRUE(calc_->GetRoHSWEEEScreening().GetUseIEC());
    EXPECT_FALSE(Control<QWidget>(page, C::kNSigma)->isEnabled());
    EXPECT_TRUE(Reloaded()->GetRoHSWEEEScreening().GetUseIEC());
    Click(page, C::kUser);
    EXPECT_FALSE(Reloaded()->GetRoHSWEEEScreening().GetUseIEC());

    // Typing stores nothing until the edit is finished; then the value, shown as 2.50 next time.
    auto* field = Control<QLineEdit>(page, C::kNSigma);
    field->setFocus();
    // Clearing changes the text without finishing the edit, which is the moment a page that stored
    // every keystroke would save a 0.
    field->clear();
    EXPECT_FLOAT_EQ(calc_->GetRoHSWEEEScreening().GetUserNSigma(), 2.345f) << "an emptied field saves no 0";
    field->setText(QStringLiteral("2.5"));
    // Setting the text from code does not send editingFinished, so it is sent by hand, as leaving
    // the field would.
    emit field->editingFinished();
    EXPECT_FLOAT_EQ(calc_->GetRoHSWEEEScreening().GetUserNSigma(), 2.5f);
    EXPECT_FLOAT_EQ(Reloaded()->GetRoHSWEEEScreening().GetUserNSigma(), 2.5f);
    // Saving nSigma writes the screening as a whole, so the user table must travel with it
    // unchanged.
    EXPECT_EQ(Reloaded()->GetRoHSWEEEScreening().GetTable(CCalcRCRoHSWEEEScreening::kUserAlloy).at("Pb"),
              std::make_pair(900, 400)) << "the user tables stay";
    page->RefreshPage();
    EXPECT_EQ(Shown(page, C::kNSigma), QStringLiteral("2.50"));
}

TEST_F(RoHSWEEEOptionTest, WithoutAFetchedCopyTheLimitControlsAreLockedAndTheModuleKeepsItsTables) {
    CCalcRCRoHSWEEEScreening stored;
    stored.SetUseIEC(false);
    stored.SetTable(CCalcRCRoHSWEEEScreening::kUserMixed, {{"Hg", {800, 300}}});
    SelectMode(29);
    static_cast<CCalculationModule*>(engine_->GetCalculationModule())->SetRoHSWEEEScreening(stored);
    // Set before Open, so this page has never had a copy of the module's screening. Any write from
    // it would replace the stored limits with the page's own defaults.
    ready_ = false;
    C* page = Open(29);
    ASSERT_NE(page, nullptr);
    for (int id : {C::kIec, C::kUser, C::kNSigma})
        EXPECT_FALSE(Control<QWidget>(page, id)->isEnabled()) << id;
    EXPECT_FALSE(page->HasClassification());
    EXPECT_EQ(page->LimitList()->topLevelItemCount(), 0);
    // Choosing a rule must cope with having no classification: the list stays empty.
    Choose(Control<QComboBox>(page, C::kCutoffCombo), "General");
    EXPECT_EQ(page->CutoffList()->topLevelItemCount(), 0);
    EXPECT_EQ(calc_->GetRoHSWEEEScreening(), stored);
    EXPECT_FALSE(std::filesystem::exists(calc_->SettingsFile()));

    // Ready: the module's copy comes in; not ready again: the tables stay, editing is off.
    ready_ = true;
    page->RefreshPage();
    EXPECT_TRUE(Control<QWidget>(page, C::kUser)->isEnabled());
    Choose(Control<QComboBox>(page, C::kLimitCombo), "User_Mixed");
    // Stored as fail 800 and pass 300, shown with the pass level first.
    EXPECT_EQ(Rows(page->LimitList()).front(), (QStringList{"Hg", "300", "800"}));
    ready_ = false;
    page->RefreshPage();
    EXPECT_EQ(Rows(page->LimitList()).front(), (QStringList{"Hg", "300", "800"}));
    EXPECT_FALSE(page->HasClassification());
    // The text is queued so that a keyboard opened by mistake would really change the limit, and
    // the comparison with the stored screening would show it.
    typed_ = {QStringLiteral("1")};
    TapCell(page->LimitList(), 0, 1);
    EXPECT_TRUE(started_.empty()) << "no keyboard";
    EXPECT_EQ(calc_->GetRoHSWEEEScreening(), stored);
}

TEST_F(RoHSWEEEOptionTest, TheScreeningTablesAreEditableOnlyForUserTablesAtLevelsZeroAndOne) {
    const char* const tables[] = {"IEC_Alloy", "IEC_Plastics", "IEC_Mixed", "User_Alloy", "User_Plastics", "User_Mixed"};
    struct Case {
        int level;
        bool userEditable;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        level_ = c.level;
        C* page = Open(29);
        ASSERT_NE(page, nullptr);
        // The list names run in the same order twice, IEC then user, so t % 3 gives the IEC table
        // a user table is copied from: 4, User_Plastics, is compared with IEC table 1.
        for (int t = 0; t < 6; ++t) {
            Choose(Control<QComboBox>(page, C::kLimitCombo), tables[t]);
            const bool editable = t >= 3 && c.userEditable;
            const auto iec = CCalcRCRoHSWEEEScreening::IecLimits(t % 3);
            const std::vector<QStringList> rows = Rows(page->LimitList());
            // An editable table has one row more than its elements, the empty one for a new
            // element.
            ASSERT_EQ(rows.size(), iec.size() + (editable ? 1 : 0)) << c.level << " " << tables[t];
            if (editable) {
                EXPECT_EQ(rows.back(), (QStringList{"", "", ""}));
            }
            // A user table that was empty shows a copy of the IEC one.
            int r = 0;
            for (const auto& [symbol, levels] : iec) {
                EXPECT_EQ(rows[r][0].toStdString(), symbol);
                // The pass level is the second of the pair and goes in column 1. A level that is
                // not above zero, such as the -1 of an unset one, is shown as an empty cell.
                EXPECT_EQ(rows[r][1], levels.second > 0 ? QString::number(levels.second) : QString()) << symbol;
                EXPECT_EQ(rows[r][2], levels.first > 0 ? QString::number(levels.first) : QString()) << symbol;
                ++r;
            }
            started_.clear();
            // The queued cancel lets the tap prove that the keyboard opens without changing the
            // table for the next round.
            typed_ = {std::nullopt};
            TapCell(page->LimitList(), 0, 1);
            EXPECT_EQ(started_.size(), editable ? 1u : 0u) << c.level << " " << tables[t];
            typed_.clear();
        }
    }
}

TEST_F(RoHSWEEEOptionTest, UserTableEditsGoToTheModuleAndItsFile) {
    level_ = 1;
    C* page = Open(29);
    ASSERT_NE(page, nullptr);
    QTreeWidget* list = page->LimitList();
    Choose(Control<QComboBox>(page, C::kLimitCombo), "User_Plastics");
    // Reads the file again at each call, so every check below is on saved data.
    auto stored = [this] { return Reloaded()->GetRoHSWEEEScreening().GetTable(CCalcRCRoHSWEEEScreening::kUserPlastics); };

    // "82" names lead: a new row with its symbol, and a new empty row below.
    typed_ = {QStringLiteral("Sb")};
    // The row for a new element is always the last one, so it is found by the count and not by a
    // symbol.
    TapCell(list, list->topLevelItemCount() - 1, 0);
    ASSERT_EQ(stored().count("Sb"), 1u);
    const std::size_t before = stored().size();
    // An atomic number is accepted in place of a symbol. 82 is lead, which the IEC copy already
    // holds, so the duplicate is dropped and the count stays.
    typed_ = {QStringLiteral("82")};
    TapCell(list, list->topLevelItemCount() - 1, 0);
    EXPECT_EQ(stored().size(), before) << "lead is there already";
    typed_ = {QStringLiteral("48")};  // cadmium, present too
    TapCell(list, list->topLevelItemCount() - 1, 0);
    typed_ = {QStringLiteral("Xx")};  // no element
    TapCell(list, list->topLevelItemCount() - 1, 0);
    EXPECT_EQ(stored().size(), before);
    EXPECT_EQ(Rows(list).back(), (QStringList{"", "", ""}));

    // A new element typed as its number: emptied lead first so 82 is new.
    typed_ = {QStringLiteral("")};
    TapCell(list, RowOf(list, "Pb"), 0);
    EXPECT_EQ(stored().count("Pb"), 0u);
    EXPECT_EQ(RowOf(list, "Pb"), -1);
    typed_ = {QStringLiteral("82")};
    TapCell(list, list->topLevelItemCount() - 1, 0);
    EXPECT_GE(RowOf(list, "Pb"), 0);
    EXPECT_EQ(Rows(list).back(), (QStringList{"", "", ""}));
    ASSERT_EQ(stored().count("Pb"), 1u);
    // A new element starts with neither level set, which is stored as -1 for both.
    EXPECT_EQ(stored().at("Pb"), std::make_pair(-1, -1));

    // Levels: a pass and a fail, a cleared pass is -1 again.
    typed_ = {QStringLiteral("650"), QStringLiteral("1250")};
    TapCell(list, RowOf(list, "Pb"), 1);
    TapCell(list, RowOf(list, "Pb"), 2);
    EXPECT_EQ(stored().at("Pb"), std::make_pair(1250, 650));
    EXPECT_EQ(Rows(list)[RowOf(list, "Pb")], (QStringList{"Pb", "650", "1250"}));
    typed_ = {QStringLiteral("")};
    TapCell(list, RowOf(list, "Pb"), 1);
    EXPECT_EQ(stored().at("Pb"), std::make_pair(1250, -1));

    // Emptying cadmium's symbol removes it; another text changes nothing.
    typed_ = {QStringLiteral("Zn"), QStringLiteral("")};
    TapCell(list, RowOf(list, "Cd"), 0);
    EXPECT_EQ(stored().count("Cd"), 1u);
    EXPECT_EQ(stored().count("Zn"), 0u);
    TapCell(list, RowOf(list, "Cd"), 0);
    EXPECT_EQ(stored().count("Cd"), 0u);
    EXPECT_EQ(RowOf(list, "Cd"), -1);

    // The levels' prompts and the keyboard's starting text.
    started_.clear();
    typed_ = {std::nullopt};
    TapCell(list, RowOf(list, "Hg"), 2);
    ASSERT_EQ(started_.size(), 1u);
    // Column 2 is the fail level, so the keyboard starts from the first of the stored pair.
    EXPECT_EQ(started_[0], u"1300");
    EXPECT_EQ(stored().at("Hg"), std::make_pair(1300, 700)) << "cancel changes nothing";
    // No new-element row edits on its level cells.
    started_.clear();
    // A level needs an element to belong to, so the symbol must be entered first.
    TapCell(list, list->topLevelItemCount() - 1, 1);
    EXPECT_TRUE(started_.empty());
    // The IEC tables stay as they were.
    EXPECT_EQ(calc_->GetRoHSWEEEScreening().GetTable(CCalcRCRoHSWEEEScreening::kIecPlastics),
              CCalcRCRoHSWEEEScreening::IecLimits(1));
}

TEST_F(RoHSWEEEOptionTest, ALevelOrCutoffThatIsNoNumberIsRefusedWithAMessage) {
    level_ = 0;
    C* page = Open(29);
    ASSERT_NE(page, nullptr);
    // A cutoff row comes from a stored rule.
    CCalcRCRoHSWEEEClassification rules;
    rules.SetGeneralCutoff({{"Pb", {3, 0}}});
    calc_->SetRoHSWEEEClassificationCutoff(rules);
    // The rules were changed behind the page, so it has to fetch its copy again before the Pb row
    // can be shown.
    page->RefreshPage();
    Choose(Control<QComboBox>(page, C::kLimitCombo), "User_Alloy");
    Choose(Control<QComboBox>(page, C::kCutoffCombo), "General");
    struct Case {
        const char* list;
        const char* text;
    };
    // A limit must be a whole number, so 12.5 is refused there, while a cutoff may be a real. An
    // empty text is refused only for a cutoff; for a limit it clears the level. Text after a valid
    // number, as in 1e3x and 12abc, refuses the whole entry.
    const Case cases[] = {{"limit", "abc"}, {"limit", "12.5"}, {"limit", "1e3x"}, {"cutoff", "abc"}, {"cutoff", ""},
                          {"cutoff", "nan"},   {"cutoff", "12abc"}};
    for (const Case& c : cases) {
        // A new prompter for each case, so one box means one message for this entry.
        NewPrompter();
        const bool limit = std::string(c.list) == "limit";
        const CCalcRCRoHSWEEEScreening screeningBefore = calc_->GetRoHSWEEEScreening();
        const CCalcRCRoHSWEEEClassification rulesBefore = *calc_->GetRoHSWEEEClassification();
        typed_ = {QString::fromLatin1(c.text)};
        if (limit) {
            TapCell(page->LimitList(), RowOf(page->LimitList(), "Pb"), 1);
        } else {
            TapCell(page->CutoffList(), RowOf(page->CutoffList(), "Pb"), 1);
        }
        EXPECT_EQ(prompter_->Boxes().size(), 1u) << c.list << " " << c.text;
        // The table on show is a copy of the IEC limits, so a refused entry must not store that
        // copy either.
        EXPECT_EQ(calc_->GetRoHSWEEEScreening(), screeningBefore) << c.text;
        EXPECT_EQ(*calc_->GetRoHSWEEEClassification(), rulesBefore) << c.text;
        if (limit) {
            // 700 is the pass level for lead in the IEC alloy copy, shown again in place of the
            // refused text.
            EXPECT_EQ(Rows(page->LimitList())[RowOf(page->LimitList(), "Pb")][1], QStringLiteral("700"));
        } else {
            EXPECT_EQ(Rows(page->CutoffList())[RowOf(page->CutoffList(), "Pb")][1], QStringLiteral("3"));
        }
    }
    // The nSigma field likewise keeps its value.
    NewPrompter();
    // The nSigma field is enabled only while the user limits are chosen.
    Click(page, C::kUser);
    auto* field = Control<QLineEdit>(page, C::kNSigma);
    field->setText(QStringLiteral("x"));
    emit field->editingFinished();
    EXPECT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_FLOAT_EQ(calc_->GetRoHSWEEEScreening().GetUserNSigma(), 3.0f);
    EXPECT_EQ(field->text(), QStringLiteral("3.00"));
}

TEST_F(RoHSWEEEOptionTest, CutoffRulesAreEditedAtTheFactoryLevelAndAlloySumListsTheRegionElements) {
    const char* const rules[] = {"General", "Alloy_Sum", "PVC_Cutoff", "Br_Plastics_Cutoff", "High_Br_Plastics_Cutoff",
                                 "Mixed_Cutoff"};
    for (int level : {0, 1, 2}) {
        level_ = level;
        C* page = Open(29);
        ASSERT_NE(page, nullptr);
        CCalcRCRoHSWEEEClassification* module = calc_->GetRoHSWEEEClassification();
        for (int r = 0; r < 6; ++r) {
            // Each rule gets its own value, 1 for General up to 6 for Mixed_Cutoff, so a list
            // showing the wrong rule fails on the number.
            RoHSCutoffTable table = {{"Cl", {r + 1.0, 0.0}}};
            module->SetRule(r, table);
        }
        for (int r = 0; r < 6; ++r) {
            Choose(Control<QComboBox>(page, C::kCutoffCombo), rules[r]);
            // Rule 1 is Alloy_Sum, whose value switches an element on or off, hence the other
            // heading.
            EXPECT_EQ(page->CutoffList()->headerItem()->text(1), r == 1 ? "Enable?" : "Cutoff");
            const int row = RowOf(page->CutoffList(), "Cl");
            ASSERT_GE(row, 0) << rules[r];
            EXPECT_EQ(Rows(page->CutoffList())[row][1], QString::number(r + 1));
            started_.clear();
            typed_ = {QStringLiteral("0.5")};
            TapCell(page->CutoffList(), row, 1);
            EXPECT_EQ(started_.size(), level == 0 ? 1u : 0u) << level << " " << rules[r];
            if (level == 0) {
                // Only the first number of the pair is typed; the second must come through the
                // edit as it was.
                EXPECT_EQ(Reloaded()->GetRoHSWEEEClassification()->GetRule(r).at("Cl"), std::make_pair(0.5, 0.0));
                // The element column is never typed.
                started_.clear();
                TapCell(page->CutoffList(), row, 0);
                EXPECT_TRUE(started_.empty());
            }
            typed_.clear();
        }
        if (level == 0) {
            Choose(Control<QComboBox>(page, C::kCutoffCombo), "General");
            // The stored 0.5 is shown without decimals. The expected text is made with the same
            // format, so the test does not depend on how a half is rounded.
            EXPECT_EQ(Rows(page->CutoffList())[RowOf(page->CutoffList(), "Cl")][1],
                      QString::fromStdU16String(plat::Format(u"%.0lf", 0.5)));
        }
    }
    // Alloy_Sum: every element of the first beam's regions, the missing ones with 0.
    level_ = 0;
    C* page = Open(29);
    Choose(Control<QComboBox>(page, C::kCutoffCombo), "Alloy_Sum");
    const std::vector<std::string> elements = calc_->GetBeamConfig().front().GetRegionTable().GetRegionElEnergyOrder();
    ASSERT_FALSE(elements.empty());
    for (const std::string& element : elements) {
        const int row = RowOf(page->CutoffList(), element.c_str());
        ASSERT_GE(row, 0) << element;
        // Cl still has the value that the last round of the loop gave it, so the 0 does not apply
        // to it.
        if (element != "Cl") {
            EXPECT_EQ(Rows(page->CutoffList())[row][1], QStringLiteral("0")) << element;
        }
    }
    // Cl is listed because the rule holds it. If it is also a region element it must not appear
    // twice; if not, it adds one row.
    EXPECT_EQ(page->CutoffList()->topLevelItemCount(),
              static_cast<int>(elements.size()) + (std::count(elements.begin(), elements.end(), "Cl") ? 0 : 1));
    // Showing the completed rule writes nothing; an edit writes the whole rule.
    EXPECT_EQ(calc_->GetRoHSWEEEClassification()->GetAlloySum().size(), 1u);
    typed_ = {QStringLiteral("1")};
    TapCell(page->CutoffList(), RowOf(page->CutoffList(), elements.front().c_str()), 1);
    // Changing one cell saves the rows filled in with 0 too, so the saved rule has as many entries
    // as the list has rows.
    EXPECT_EQ(Reloaded()->GetRoHSWEEEClassification()->GetAlloySum().size(), page->CutoffList()->topLevelItemCount());
}

TEST_F(RoHSWEEEOptionTest, ThePageOfModeTwentyNineWithBothTablesLaysOutAtEverySize) {
    level_ = 0;
    CCalcRCRoHSWEEEClassification rules;
    // Three cutoffs give the second table some rows, so the layout is measured with both tables
    // filled.
    rules.SetGeneralCutoff({{"Pb", {5, 0}}, {"Cd", {2, 0}}, {"Br", {10, 0}}});
    SelectMode(29);
    static_cast<CCalculationModule*>(engine_->GetCalculationModule())->SetRoHSWEEEClassificationCutoff(rules);
    C* page = Open(29);
    ASSERT_NE(page, nullptr);
    Choose(Control<QComboBox>(page, C::kLimitCombo), "User_Plastics");
    ExpectFitsEverySize(*page, QStringLiteral("rohs-weee-mode29"));
    // Mode 22 shows the wide sample frame without beams, the page's other arrangement. This
    // replaces the container, so page is not used after it.
    C* other = Open(22);
    ExpectFitsEverySize(*other, QStringLiteral("rohs-weee-mode22"));
}

} // namespace
