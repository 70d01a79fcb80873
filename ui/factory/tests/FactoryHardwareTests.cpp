// The DPP standard, advanced DPP and hardware pages in the settings container of a main dialog over
// the measuring system's stand-in: their checks and conversions, the boards' block, the
// "GeneralSettings" row, the dose limit, the engineer password, the runs they steer, and the layout.
#include "PageLayout.h"
#include "factory/FactoryAdvanceDPPDlg.h"
#include "factory/FactoryDPPSTDDlg.h"
#include "factory/FactoryHardwareMiscDlg.h"
#include "factory/FactoryPages.h"
#include "factory/FactorySetup.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelFactoryHardware.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "pages/BaseForm.h"
#include "pages/EditField.h"
#include "pages/FactoryAccess.h"
#include "pages/PasswordPrompt.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/PasswordDlg.h"
#include "shell/SetupInst.h"
#include "testing/MainDialogTest.h"
#include "testing/Wait.h"
#include "shell/ViewLauncher.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <cmath>
#include <ctime>
#include <filesystem>
#include "testing/ModeFile.h"

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;

namespace modes = uitest::modes;

// The first argument is the same mode number that SetUp passes to OpenMainDialog and that the dose
// test's comment counts on, so the three have to be changed together.
const std::string kModes = modes::File(20, {
    modes::kMetals20,
});

using uitest::Pump;

// BeforeMainDialog sets it anew for each test, so a path built from it means something only once
// that hook has run.
fs::path gRoot;

// Each test follows the same path: it prepares the simulated system through Simulate and the
// setters of System(), shows a page with Open, works its controls by id, and then reads the stores
// rather than the page, so that a value which only looks saved is noticed. Message boxes are
// collected by the scripted prompter and passwords are answered by a runner, so no test waits for
// a user.
class FactoryHardwareTest : public uitest::MainDialogTest {
protected:
    // The page creators are static state of CSetupInst, so registering them once serves the whole
    // suite. It has to be done before Open asks for a factory page. The password prompter is
    // likewise shared and is removed again when the suite ends.
    static void SetUpTestSuite() {
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
        InstallPasswordPrompter();
    }
    static void TearDownTestSuite() { SetPasswordPrompter(nullptr); }
    void SetUp() override {
        seenBoxes_ = 0;
        OpenMainDialog(kModes, {.mode = 20, .keyboardEdits = true});
        // The level is set directly, which spares the tests the login page.
        // EachPageOpensFromTheFactoryMenuAfterAFactoryLogin goes the long way through the user
        // name and password fields.
        g_LoginLevel = kLevelFactory;
    }
    // Prepares the simulation before the main dialog is built. The lambda put into context_
    // captures this fixture and hands out a plain pointer, so control_ must stay set for as long
    // as the dialog can ask for it. The password runner installed last lets Open reach the
    // advanced page in tests that do not care about the prompt.
    void BeforeMainDialog(const fs::path& root) override {
        gRoot = root;
        control_ = GetExistingMeasurementControl(engineModule_.Get());
        ASSERT_TRUE(control_);
        context_.measurementControl = [this] { return control_.Get(); };
        Simulate(u"TimeScale", u"0");
        Simulate(u"PdbFailure", u"");
        EnterEngineerPassword(u"2481");
    }
    // The order matters: the dialog goes first because it can still ask the context for the
    // measurement control, which is released next. The runner is static and would otherwise carry
    // this test's answer into the next one. The base class cleans up last.
    void TearDown() override {
        dialog_.reset();
        control_.Reset();
        CPasswordDlg::SetRunner(nullptr);
        MainDialogTest::TearDown();
    }

    static QelSystem* System() { return GetSystem(true); }
    static void Simulate(const char16_t* key, const char16_t* value) {
        System()->SetSetting(u"Simulation", u"User1", key, value, true);
    }
    // The password prompt answers with the text, or is cancelled without one.
    void EnterEngineerPassword(std::optional<std::u16string> password) {
        // The runner stands in for showing the prompt. It types the text and calls OnOK, then
        // returns the dialog's own result, so the real check still decides whether a password is
        // right. The password is captured by value because the runner is called long after this
        // function has returned.
        CPasswordDlg::SetRunner([password](CPasswordDlg& d) {
            if (!password) return static_cast<int>(QDialog::Rejected);
            d.PasswordEdit()->setText(QString::fromStdU16String(*password));
            d.OnOK();
            return d.result();
        });
    }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    // Shows the page from the factory menu, so that only its own entry runs.
    template <typename Page> Page* Open() {
        // The menu is selected before the settings container is shown, so that a page left there
        // by an earlier Open is not entered once more on the way. It is selected again afterwards,
        // and boxes shown up to then are dropped. What Boxes returns after Open therefore comes
        // from the entry of the wanted page.
        Settings()->ShowPage(CFactorySetup::kPageIndex, true);
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(CFactorySetup::kPageIndex, true);
        Pump();
        ClearBoxes();
        Settings()->ShowPage(Page::kPageIndex, true);
        Pump();
        // A page can refuse to be shown, as the advanced page does on a wrong password. The
        // current index then differs from the wanted one and the caller gets null, even though the
        // container may hold a page object.
        return GetCurrentSetupPageIndex() == Page::kPageIndex ? dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex))
                                                              : nullptr;
    }
    // The message boxes shown since the last ClearBoxes.
    std::vector<std::u16string> Boxes() const {
        // The prompter's list keeps growing, so the first seenBoxes_ entries are skipped instead
        // of being erased. With 5 boxes in the list and 3 of them seen, the result holds the last
        // two, in the order they were shown.
        std::vector<std::u16string> texts;
        const auto boxes = prompter_->Boxes();
        for (std::size_t i = seenBoxes_; i < boxes.size(); ++i) texts.push_back(boxes[i].text);
        return texts;
    }
    void ClearBoxes() { seenBoxes_ = prompter_->Boxes().size(); }
    std::u16string String(int id) const { return context_.String(id); }
    static std::u16string InstrumentParameter(int id) {
        std::u16string text;
        System()->GetInstrumentParameterText(text, id);
        return text;
    }
    static void SetText(QWidget* page, int id, const QString& text) { FindControl<QLineEdit>(page, id)->setText(text); }
    // Tries a line edit first, then a label, and takes everything else for a combo box. An id
    // passed here must therefore belong to one of these three kinds of control, or the last line
    // has nothing to read from.
    static QString Text(QWidget* page, int id) {
        if (auto* field = qobject_cast<QLineEdit*>(FindControl<QWidget>(page, id))) return field->text();
        if (auto* label = qobject_cast<QLabel*>(FindControl<QWidget>(page, id))) return label->text();
        return FindControl<QComboBox>(page, id)->currentText();
    }
    // Pumping after the click lets queued events run, so a caller can check boxes, stores and the
    // current page right away.
    static void Click(QWidget* page, int id) {
        FindControl<QAbstractButton>(page, id)->click();
        Pump();
    }
    // Starts the simulated system, posts a test command, waits until the run has ended and shuts
    // the system down.
    static bool Run(int command) {
        QelSystemControl* system = GetSystemControlWrapper(true);
        if (!system || plat::Failed(system->StartSystem(kSwitchSim))) return false;
        // The outcome is kept in a variable so that the system is shut down after a failed run
        // too. Returning straight away would leave it started for the next Run.
        const bool ran = RunStarted(command);
        system->ShutdownSystem();
        return ran;
    }
    static bool RunStarted(int command) {
        // Posts the command as a user message and then waits in three steps. The first Flush makes
        // sure that the command has been delivered, since WaitIdle could otherwise find the engine
        // still idle before the run has begun. The second Flush delivers what the run itself has
        // posted, so that its results are in the stores when this returns true.
        QelEventHub* hub = GetEventHub(true);
        QelObject* object = nullptr;
        QelCreateObjectClient(kUserMessageId, &object);
        auto* message = static_cast<QelUserMessage*>(object);
        if (!message) return false;
        message->SetCode(command);
        message->SetText(u"hw");
        hub->Post(message, 1, 0);
        // Gives back the reference obtained at creation. The message must not be touched below
        // this point.
        message->Release();
        QelObject* engineObject = nullptr;
        // The suffix asks for the engine that already exists instead of a new one. A newly created
        // engine would be idle at once and the wait would prove nothing. Adopt takes over the
        // returned reference without adding another.
        QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &engineObject);
        auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(engineObject));
        return engine && hub->Flush(10000) == plat::S_OK && engine->WaitIdle(60000) == plat::S_OK &&
               hub->Flush(10000) == plat::S_OK;
    }
    // Returns -1 when there is no counter, a value that cannot pass for a number of tube seconds.
    static float ExposureSeconds() {
        QelPtr<QelExposureCounter> counter;
        return plat::Succeeded(System()->GetExposureCounter(counter.Out())) && counter ? counter->GetSeconds() : -1.0f;
    }
    static fs::path BoardFile() { return gRoot / "data" / "PdbBoard.bin"; }
    // A failed ASSERT leaves only this helper, not the test that called it. The test runs on with
    // the failure recorded, so later mismatches of the board can be mere consequences of it.
    void WriteBoard(const PdbSettingsBlock& block) {
        ASSERT_TRUE(plat::Succeeded(control_->WritePdbSettings(block, PdbSettingsBlock())));
    }
    // Uses EXPECT because ASSERT can only be used in a function returning void. After a failed
    // read the caller gets a default block along with the recorded failure.
    PdbSettingsBlock Board() {
        PdbSettingsBlock block;
        EXPECT_TRUE(plat::Succeeded(control_->ReadPdbSettings(block)));
        return block;
    }
    // A plausible block to start from: word 3 is the anode's atomic number (45 is rhodium), word 4
    // the detector word, and words 5 and 15 both hold the system id. Word 0, the power supply's
    // serial number, stays 0, and several tests read that 0 as the sign that a save did not reach
    // the board.
    static PdbSettingsBlock ShippedLikeBoard() {
        PdbSettingsBlock block;
        block.words.fill(0);
        block.words[2] = 3;
        block.words[3] = 45;
        block.words[4] = 0x4002;
        block.words[5] = block.words[15] = 50;
        return block;
    }

    QelPtr<QelMeasurementControl> control_;
    // An index into the prompter's list, not a count of boxes still to be read: entries below it
    // are old. ClearBoxes moves it to the end of the list.
    std::size_t seenBoxes_ = 0;
};

// ---- the DPP standard settings page ----

TEST_F(FactoryHardwareTest, TheCalCheckFieldsAreCheckedInOrderAndOnlyTheFirstBadOneIsReported) {
    struct Case {
        const char* peak1;
        const char* peak2;
        const char* time;
        int message;  // 0: saved
    };
    // Both 200 and 400 are accepted for the first peak while 199.9 is not, which places the lower
    // limit at 200 itself. Text that is no number gets the same message as one out of range. The
    // row with 100 and 5 shows that checking stops at the first peak: 596 is reported alone.
    for (const Case& c : {Case{"200", "850", "30000", 0}, Case{"400", "850", "30000", 0}, Case{"199.9", "850", "30000", 596},
                          Case{"300", "850", "", 600}, Case{"100", "5", "30000", 596}, Case{"abc", "850", "30000", 596}}) {
        // Both values are set again in every round, so what an accepted row has saved cannot hide
        // a write by a refused one. They differ from anything typed below.
        System()->SetInstrumentParameter(0, 250.0f);
        System()->SetDppParameter(2, 1.0f);
        auto* page = Open<CFactoryDPPSTDDlg>();
        ASSERT_NE(page, nullptr);
        ClearBoxes();
        SetText(page, CFactoryDPPSTDDlg::kPeak1, QString::fromUtf8(c.peak1));
        SetText(page, CFactoryDPPSTDDlg::kPeak2, QString::fromUtf8(c.peak2));
        SetText(page, CFactoryDPPSTDDlg::kAnalysisTime, QString::fromUtf8(c.time));
        // The gain is valid in every row. If it were written before the peaks and the time had
        // been checked, the refused rows would find 1.5 in the store instead of 1.
        SetText(page, CFactoryDPPSTDDlg::kGain, QStringLiteral("1.5"));
        Click(page, CFactoryDPPSTDDlg::kSaveButton);
        std::u16string gain;
        System()->GetDppParameterText(gain, 2);
        if (c.message) {
            EXPECT_EQ(Boxes(), std::vector<std::u16string>{String(c.message)}) << c.peak1;
            EXPECT_EQ(InstrumentParameter(0), u"250") << c.peak1;
            EXPECT_EQ(gain, u"1") << "a refused save writes nothing, gain included";
        } else {
            EXPECT_TRUE(Boxes().empty()) << c.peak1;
            EXPECT_EQ(InstrumentParameter(0), plat::FromUtf8(c.peak1));
            EXPECT_EQ(InstrumentParameter(8), u"30000");
            EXPECT_EQ(gain, u"1.5");
        }
        EXPECT_EQ(GetCurrentSetupPageIndex(), CFactoryDPPSTDDlg::kPageIndex) << "the page stays shown";
    }
}

TEST_F(FactoryHardwareTest, TheDetectorCheckComparesTheStoredPairWithTheInstrument) {
    // The four rows are the four outcomes on entry. A stored -1 means nothing is recorded, so the
    // defaults are applied and 611 names the detector. A stored 0 switches the comparison off,
    // even with a second id of 7 that does not match. An equal pair is silent, and 3 against the
    // simulated 2 gives warning 610 but changes nothing.
    struct Case {
        int storedA, storedB;
        std::vector<int> messages;
        bool defaultsApplied;
    };
    // The simulated detector is (2, 1) with its flag on.
    for (const Case& c : {Case{-1, -1, {611}, true}, Case{0, 7, {}, false}, Case{2, 1, {}, false}, Case{3, 1, {610}, false}}) {
        System()->SetSettingInt(u"User1", u"Hardware", u"DetectorIdA", c.storedA);
        System()->SetSettingInt(u"User1", u"Hardware", u"DetectorIdB", c.storedB);
        // A rate of 1000 differs from the detector's default of 20000, so reading it back tells
        // whether the defaults were applied.
        System()->SetInstrumentParameter(3, 1000.0f);
        ASSERT_NE(Open<CFactoryDPPSTDDlg>(), nullptr);
        std::vector<std::u16string> expected;
        for (int id : c.messages)
            expected.push_back(id == 611 ? plat::Format(String(611).c_str(), u"SDD 25 mm2") : String(id));
        EXPECT_EQ(Boxes(), expected) << c.storedA;
        // The defaults of the simulated SDD hold a target rate of 20000 cps.
        EXPECT_EQ(InstrumentParameter(3), c.defaultsApplied ? u"20000" : u"1000") << c.storedA;
        if (c.defaultsApplied) {
            // Applying the defaults also records the detector. The second Open therefore takes the
            // path of the matching pair and shows no box.
            EXPECT_EQ(System()->GetStoredDetectorIdA(), 2);
            ASSERT_NE(Open<CFactoryDPPSTDDlg>(), nullptr);
            EXPECT_TRUE(Boxes().empty()) << "the detector is recorded now";
        }
    }
}

TEST_F(FactoryHardwareTest, ADetectorWithoutDefaultsIsReportedAndSetsTheVacuumLevelWithoutItsFlag) {
    Simulate(u"DetectorIdA", u"9");
    Simulate(u"DetectorFlag", u"0");
    Simulate(u"DetectorName", u"PIN X");
    Simulate(u"InstrumentSerial", u"42");
    Simulate(u"AnodeElement", u"45");
    // With 0 recorded the entry check stays out of the way, as in the test above, so the vacuum
    // level read at the end is the work of the defaults button.
    System()->SetSettingInt(u"User1", u"Hardware", u"DetectorIdA", 0);
    auto* page = Open<CFactoryDPPSTDDlg>();
    ASSERT_NE(page, nullptr);
    // The serial number 42 is padded with zeros to six digits, and the anode number 45 is shown as
    // its chemical symbol.
    EXPECT_EQ(Text(page, CFactoryDPPSTDDlg::kSerial), QStringLiteral("000042"));
    EXPECT_EQ(Text(page, CFactoryDPPSTDDlg::kAnode), QStringLiteral("Rh"));
    EXPECT_EQ(Text(page, CFactoryDPPSTDDlg::kDetector), QStringLiteral("PIN X"));
    ClearBoxes();
    Click(page, CFactoryDPPSTDDlg::kDefaultsButton);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{plat::Format(String(611).c_str(), u"PIN X"), String(612)}));
    // The fallback passed to the getter is 0, so the -1 must really have been stored. A missing
    // setting could not produce it.
    EXPECT_EQ(context_.CurrentMode()->GetSettingInt(u"factory", u"general", u"VacuumPressureLevel", 0), -1);
    for (const char16_t* key : {u"DetectorIdA", u"DetectorFlag", u"DetectorName", u"InstrumentSerial"}) Simulate(key, u"");
}

// ---- the advanced DPP and boards page ----

TEST_F(FactoryHardwareTest, AWrongOrCancelledEngineerPasswordRefusesThePage) {
    for (std::optional<std::u16string> password : {std::optional<std::u16string>(u"1111"), std::optional<std::u16string>()}) {
        EnterEngineerPassword(password);
        EXPECT_EQ(Open<CFactoryAdvanceDPPDlg>(), nullptr);
        EXPECT_NE(GetCurrentSetupPageIndex(), CFactoryAdvanceDPPDlg::kPageIndex);
    }
    // Opening the page with the right password shows that it was the password that caused the
    // refusals, and that a refusal does not lock the page for later attempts.
    EnterEngineerPassword(u"2481");
    EXPECT_NE(Open<CFactoryAdvanceDPPDlg>(), nullptr);
}

// Follow 0x4FF9 through a save with entry 2 chosen: the top digit goes from 4 to 2 and the lowest
// bits from 1 to 2, while the bits between, 0x0FF8, come through untouched, giving 0x2FFA. A word
// that matches no entry is shown as an extra one with its number, and is written back whole if
// left alone.
TEST_F(FactoryHardwareTest, TheDetectorWordSelectsItsEntryAndSavingReplacesOnlyItsTwoFields) {
    struct Case {
        int word;
        QString shown;
        int choose;  // -1: leave
        int saved;
    };
    for (const Case& c : {Case{0x2001, QStringLiteral("Amptek PIN"), -1, 0x2001},
                          Case{0x4FF9, QStringLiteral("Amptek SDD"), 2, 0x2FFA},
                          Case{-1, QStringLiteral("Неизвест. ID=-1"), -1, -1}}) {
        PdbSettingsBlock block = ShippedLikeBoard();
        // The board's words are signed 16-bit values, hence the cast here and the comparison as
        // unsigned below, where -1 becomes 65535 on both sides.
        block.words[4] = static_cast<std::int16_t>(c.word);
        WriteBoard(block);
        auto* page = Open<CFactoryAdvanceDPPDlg>();
        ASSERT_NE(page, nullptr);
        QComboBox* detector = FindControl<QComboBox>(page, CFactoryAdvanceDPPDlg::kDetectorCombo);
        EXPECT_EQ(detector->currentText(), c.shown);
        if (c.choose >= 0) detector->setCurrentIndex(c.choose);
        Click(page, CFactoryAdvanceDPPDlg::kSaveButton);
        EXPECT_EQ(static_cast<std::uint16_t>(Board().words[4]), static_cast<std::uint16_t>(c.saved)) << c.word;
    }
}

TEST_F(FactoryHardwareTest, AnUnlistedSystemIdIsShownAndWrittenBackIntoBothWords) {
    PdbSettingsBlock block = ShippedLikeBoard();
    // The two id words disagree on purpose. The page shows 60, so word 15 is the one it reads, and
    // saving brings word 5 into line with it. Anode 29 is not in the list either, and its extra
    // entry must not turn into some listed anode on saving.
    block.words[5] = 7;
    block.words[15] = 60;
    block.words[3] = 29;
    WriteBoard(block);
    auto* page = Open<CFactoryAdvanceDPPDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, CFactoryAdvanceDPPDlg::kSystemIdCombo), QStringLiteral("IDсистемы = 60"));
    EXPECT_EQ(Text(page, CFactoryAdvanceDPPDlg::kAnodeCombo), QStringLiteral("Неизвест. анод трубки=29"));
    Click(page, CFactoryAdvanceDPPDlg::kSaveButton);
    const PdbSettingsBlock saved = Board();
    EXPECT_EQ(saved.words[5], 60);
    EXPECT_EQ(saved.words[15], 60);
    EXPECT_EQ(saved.words[3], 29) << "the extra anode entry leaves the word";
}

TEST_F(FactoryHardwareTest, ThePileUpIntervalIsTypedInNanosecondsAndStoredInSeconds) {
    auto* page = Open<CFactoryAdvanceDPPDlg>();
    ASSERT_NE(page, nullptr);
    SetText(page, CFactoryAdvanceDPPDlg::kPileUp, QStringLiteral("100"));
    Click(page, CFactoryAdvanceDPPDlg::kSaveButton);
    // 100 ns are 1e-7 s. The tolerance allows for the float in the store, which cannot hold that
    // value exactly. Read back, the field shows two decimals.
    EXPECT_NEAR(System()->GetSystemValueFloat(3), 1e-7, 1e-13);
    ASSERT_NE(Open<CFactoryAdvanceDPPDlg>(), nullptr);
    EXPECT_EQ(Text(page, CFactoryAdvanceDPPDlg::kPileUp), QStringLiteral("100.00"));
}

TEST_F(FactoryHardwareTest, TheBoardIsWrittenOnlyOverAGoodReadWithWordsInRangeAndAFailedWriteIsNotStored) {
    WriteBoard(ShippedLikeBoard());
    // Storing a default block gives the setting a known text. The later comparisons with
    // nothingStored then tell whether a save has replaced the stored copy.
    System()->StorePdbSettings(PdbSettingsBlock());
    auto storedWords = [] {
        std::u16string text;
        System()->GetSettingText(u"Hardware", u"User1", u"PdbSettings", text);
        return text;
    };
    const std::u16string nothingStored = storedWords();
    // A failed read on entry: the board is not written, and says so; the DPP values need no board
    // and are written.
    Simulate(u"PdbFailure", u"read");
    System()->SetDppParameter(1, 20.0f);
    auto* page = Open<CFactoryAdvanceDPPDlg>();
    ASSERT_NE(page, nullptr);
    // The simulated failure is lifted before the save, so a write would succeed now. The board is
    // left alone only because the page remembers that its read on entry failed and that its fields
    // do not show the board's real words.
    Simulate(u"PdbFailure", u"");
    SetText(page, CFactoryAdvanceDPPDlg::kThreshold, QStringLiteral("33"));
    SetText(page, CFactoryAdvanceDPPDlg::kPowerSerial, QStringLiteral("77"));
    // The save reports failure although part of it was done: the threshold of 33 has arrived,
    // while word 0 of the board is still 0. A false result from OnSave therefore does not mean
    // that nothing was written.
    EXPECT_FALSE(page->OnSave());
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Board().words[0], 0);
    std::u16string threshold;
    System()->GetDppParameterText(threshold, 1);
    EXPECT_EQ(threshold, u"33");
    // A word beyond 16 bits is refused instead of wrapping.
    page = Open<CFactoryAdvanceDPPDlg>();
    ASSERT_NE(page, nullptr);
    // Cut down to 16 bits, 70000 would become 4464 and -1 would become 65535, both looking like
    // real serial numbers on the board. The refusal has to come before the conversion.
    for (const char* bad : {"70000", "-1"}) {
        ClearBoxes();
        SetText(page, CFactoryAdvanceDPPDlg::kPowerSerial, QString::fromUtf8(bad));
        EXPECT_FALSE(page->OnSave()) << bad;
        EXPECT_EQ(Boxes().size(), 1u) << bad;
        EXPECT_EQ(Board().words[0], 0) << bad;
    }
    // A failed board write is reported and not stored.
    SetText(page, CFactoryAdvanceDPPDlg::kPowerSerial, QStringLiteral("65535"));
    Simulate(u"PdbFailure", u"write");
    ClearBoxes();
    EXPECT_FALSE(page->OnSave());
    EXPECT_EQ(Boxes().size(), 1u);
    // The stored copy is to mirror the board, so it may only change after the board has accepted
    // the block. Storing it first would leave the two different after a failed write.
    EXPECT_EQ(storedWords(), nothingStored);
    Simulate(u"PdbFailure", u"");
    // The same page object saves the same text once the failure is gone. Unlike a failed read on
    // entry, a failed write does not bar further attempts. 65535 is also the highest number the
    // word can hold, read back here as unsigned.
    EXPECT_TRUE(page->OnSave());
    EXPECT_EQ(static_cast<std::uint16_t>(Board().words[0]), 65535u);
    EXPECT_NE(storedWords(), nothingStored);
}

TEST_F(FactoryHardwareTest, EveryAdvancedDppNumberIsCheckedBeforeAnyIsWritten) {
    WriteBoard(ShippedLikeBoard());
    System()->SetDppParameter(1, 20.0f);
    System()->SetDppParameter(5, 4.0f);
    System()->SetEnergySlope(135.0f);
    struct Case {
        int control;
        const char* typed;
        std::u16string name;  // the message starts with it
    };
    // The rows mix values of the pulse processor with words of the board, since one save handles
    // both. They cover text that is no number, trailing characters, an empty field, a negative
    // value, values above the limit, and a fraction where a whole number is needed. Each message
    // starts with the field's name, so the user can tell which one to mend.
    const Case cases[] = {
        {CFactoryAdvanceDPPDlg::kThreshold, "abc", u"Порог: "},
        {CFactoryAdvanceDPPDlg::kFlatTopCombo, "4x", u"FlatTop: "},
        {CFactoryAdvanceDPPDlg::kSlopeCombo, "", u"Уклон: "},
        {CFactoryAdvanceDPPDlg::kPileUp, "-1", u"Режим налож. интервалов (нс): "},
        {CFactoryAdvanceDPPDlg::kBackgroundEnergy, "101", u"Режим ВычитФона Мин.Энегрия: "},
        {CFactoryAdvanceDPPDlg::kPowerSerial, "70000", String(533) + u": "},
        {CFactoryAdvanceDPPDlg::kIdleTime, "1.5", String(542) + u": "},
    };
    for (const Case& c : cases) {
        auto* page = Open<CFactoryAdvanceDPPDlg>();
        ASSERT_NE(page, nullptr);
        // A good value beside the bad one is not written either.
        SetText(page, CFactoryAdvanceDPPDlg::kRiseTimeCut, QStringLiteral("9"));
        // The lookup gives null when the control is not a combo box, which sorts the rows into two
        // kinds. setEditText enters free text that is not in the drop-down list, the way a user
        // could type it.
        if (auto* combo = FindControl<QComboBox>(page, c.control))
            combo->setEditText(QString::fromUtf8(c.typed));
        else
            SetText(page, c.control, QString::fromUtf8(c.typed));
        EXPECT_FALSE(page->OnSave()) << c.typed;
        ASSERT_EQ(Boxes().size(), 1u) << c.typed;
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix. The rest of the message is left open.
        EXPECT_EQ(Boxes()[0].rfind(c.name, 0), 0u) << plat::ToUtf8(Boxes()[0]);
        EXPECT_EQ(Text(page, c.control), QString::fromUtf8(c.typed)) << "the typed text stays to be mended";
        std::u16string threshold, flatTop, riseTime;
        System()->GetDppParameterText(threshold, 1);
        System()->GetDppParameterText(flatTop, 5);
        System()->GetDppParameterText(riseTime, 7);
        // The first two values were set at the top of the test and have to survive all rounds. For
        // the rise time there is no such starting value, so the check only rules out the 9 typed
        // beside the bad entry.
        EXPECT_EQ(threshold, u"20") << c.typed;
        EXPECT_EQ(flatTop, u"4") << c.typed;
        EXPECT_NE(riseTime, u"9") << c.typed;
        EXPECT_EQ(System()->GetEnergySlope(), 135.0f) << c.typed;
        EXPECT_EQ(Board().words[0], 0) << c.typed;
    }
}

TEST_F(FactoryHardwareTest, AnAdvancedDppValueLeftAsShownKeepsItsDigits) {
    WriteBoard(ShippedLikeBoard());
    // 123.456 ns, shown as "123.46".
    System()->SetSystemValueFloat(3, 1.23456e-7f);
    // The value is read back so that later comparisons use the float exactly as the store returns
    // it. The assertion below makes sure that it differs from the rounded 1.2346e-7, as otherwise
    // the test could not tell a kept value from a rewritten one.
    const float pileUp = System()->GetSystemValueFloat(3);
    ASSERT_NE(pileUp, 1.2346e-7f);
    auto* page = Open<CFactoryAdvanceDPPDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, CFactoryAdvanceDPPDlg::kPileUp), QStringLiteral("123.46"));
    // Changing a different field gives the save something to write. The interval must come through
    // such a save unchanged, which is why it is compared for exact equality.
    SetText(page, CFactoryAdvanceDPPDlg::kThreshold, QStringLiteral("31"));
    EXPECT_TRUE(page->OnSave()) << (Boxes().empty() ? std::string() : plat::ToUtf8(Boxes().back()));
    EXPECT_EQ(System()->GetSystemValueFloat(3), pileUp) << "the interval shown rounded is not written back rounded";
    // Entered again, the page shows what was saved; an offered entry picked from a drop-down is
    // written.
    page = Open<CFactoryAdvanceDPPDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, CFactoryAdvanceDPPDlg::kThreshold), QStringLiteral("31"));
    FindControl<QComboBox>(page, CFactoryAdvanceDPPDlg::kFlatTopCombo)->setCurrentIndex(2);
    EXPECT_TRUE(page->OnSave());
    std::u16string flatTop;
    System()->GetDppParameterText(flatTop, 5);
    EXPECT_EQ(flatTop, u"16");
}

// ---- the hardware and miscellaneous page ----

TEST_F(FactoryHardwareTest, OnlyChangedGeneralSettingsAreUpdatedAndTheRestIsWrittenAnyway) {
    QelPtr<QelRecordSet> rows;
    // Runs UPDATE as well as SELECT statements. The previous result is released first, since both
    // lambdas share rows.
    auto query = [&](const char16_t* sql) {
        rows.Reset();
        return System()->QueryTable(0, sql, rows.Out());
    };
    // Texts that read as the same numbers show whether a column was written again.
    ASSERT_TRUE(query(u"UPDATE GeneralSettings SET TempMin = '05', TempMax = '050', DPPAcquisitionDelay = '' WHERE NAME = 'HH'"));
    // The column is renamed to V in the statement so that GetCell can use one fixed name. A failed
    // read gives an empty text, which equals the expected empty delay, so the EXPECT on the query
    // is needed to tell the two apart.
    auto column = [&](const char16_t* name) {
        EXPECT_TRUE(query((u"SELECT " + std::u16string(name) + u" AS V FROM GeneralSettings WHERE NAME = 'HH'").c_str()));
        plat::Variant cell;
        std::u16string text;
        if (rows && plat::Succeeded(rows->GetCell(0, u"V", &cell))) cell.ToString(text);
        return text;
    };
    struct Case {
        const char* tempMin;
        std::u16string storedMin;
    };
    // In the first round the typed 05 is the number already stored, so no column changes and there
    // is nothing to update. In the second only TempMin changes. Had TempMax been written along
    // with it, its 050 would have lost the leading zero.
    for (const Case& c : {Case{"05", u"05"}, Case{"7", u"7"}}) {
        // Set back to 0 in each round, so that the 450 found after saving was written in that
        // round, including the one without an update of the table.
        System()->SetSystemValue(3002, 0);
        auto* page = Open<CFactoryHardwareMiscDlg>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Text(page, CFactoryHardwareMiscDlg::kDppDelay), QStringLiteral("0")) << "an empty delay shows as 0";
        SetText(page, CFactoryHardwareMiscDlg::kTempMin, QString::fromUtf8(c.tempMin));
        SetText(page, CFactoryHardwareMiscDlg::kVacuum, QStringLiteral("450"));
        Click(page, CFactoryHardwareMiscDlg::kSaveButton);
        EXPECT_EQ(column(u"TempMin"), c.storedMin);
        EXPECT_EQ(column(u"TempMax"), u"050") << "an unchanged column is not written";
        EXPECT_EQ(column(u"DPPAcquisitionDelay"), u"") << "the 0 shown for an empty delay is no change";
        EXPECT_EQ(System()->GetSystemValue(3002), 450) << "the vacuum set point is written without an update too";
    }
}

TEST_F(FactoryHardwareTest, UpdateTableAcceptsOnlyTheTablesColumnsAndBindsTheValues) {
    // Builds the set of names and values that UpdateTable takes. Adopt takes over the reference
    // returned by CreateObjectById, so the set is released when the last pointer to it goes.
    auto set = [](std::initializer_list<std::pair<const char16_t*, plat::Variant>> values) {
        QelObject* object = nullptr;
        EXPECT_TRUE(plat::Succeeded(CreateObjectById(kQelNamedValueSetId, &object)));
        auto named = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(object));
        for (const auto& [name, value] : values) named->Add(name, value);
        return named;
    };
    // One name that is not a column of the table is enough to have the whole call refused,
    // although SetRate beside it is valid. Names become part of the statement's text and cannot be
    // bound like values, so they have to be compared with the table's own columns.
    EXPECT_EQ(System()->UpdateTable(0, u"GeneralSettings", u"NAME = 'HH'",
                                    set({{u"SetRate", plat::Variant::FromInt(5)}, {u"Name; DROP TABLE GeneralSettings", plat::Variant::FromInt(1)}}).Get()),
              plat::E_INVALIDARG);
    // The quote and the semicolons would end the statement if the value were pasted into it. Bound
    // as a value, the text is stored character for character, and the row is still there to be
    // read afterwards.
    EXPECT_EQ(System()->UpdateTable(0, u"GeneralSettings", u"NAME = 'HH'",
                                    set({{u"SetRate", plat::Variant::FromString(u"1'); DELETE FROM GeneralSettings; --")}}).Get()),
              plat::S_OK);
    QelPtr<QelRecordSet> rows;
    ASSERT_TRUE(System()->QueryTable(0, u"SELECT SetRate FROM GeneralSettings WHERE NAME = 'HH'", rows.Out()));
    ASSERT_EQ(rows->GetRowCount(), 1);
    plat::Variant cell;
    std::u16string text;
    ASSERT_TRUE(plat::Succeeded(rows->GetCell(0, u"SetRate", &cell)) && cell.ToString(text));
    EXPECT_EQ(text, u"1'); DELETE FROM GeneralSettings; --");
    EXPECT_EQ(System()->UpdateTable(0, u"GeneralSettings", u"NAME = 'HH'", set({{u"SetRate", plat::Variant::FromInt(100)}}).Get()),
              plat::S_OK);
}

TEST_F(FactoryHardwareTest, TheDoseIsHeldInMilliRoentgenAndAUnitClickKeepsTheNumber) {
    auto* limits = static_cast<QelDoseLimitSettings*>(GetDoseLimitSettings(true));
    ASSERT_NE(limits, nullptr);
    // Unit 1 is shown at one hundredth of the stored number: 500 appears as 5, and 50050 as 500.5.
    // In the second row 5 is typed and the unit switched, so 5 * 100 = 500 is saved. In the last
    // row the number 50000 stays while its unit changes, and the stored dose grows to 5000000.
    struct Case {
        int storedDose, storedUnit;
        QString shown;
        const char* typed;  // null: untouched
        int clickUnit;      // -1: none
        int savedDose;
    };
    for (const Case& c : {Case{500, 1, QStringLiteral("5"), nullptr, -1, 500}, Case{1000, 0, QStringLiteral("1000"), "5", 1, 500},
                          Case{50050, 1, QStringLiteral("500.5"), nullptr, -1, 50050},
                          Case{50000, 0, QStringLiteral("50000"), nullptr, 1, 5000000}}) {
        limits->SetMaxAnnualDose(c.storedDose);
        limits->SetDoseUnit(c.storedUnit);
        auto* page = Open<CFactoryHardwareMiscDlg>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Text(page, CFactoryHardwareMiscDlg::kMaxDose), c.shown);
        if (c.typed) SetText(page, CFactoryHardwareMiscDlg::kMaxDose, QString::fromUtf8(c.typed));
        if (c.clickUnit >= 0) {
            // Boxes from opening the page are dropped here, so the unit warning is expected alone.
            ClearBoxes();
            Click(page, c.clickUnit ? CFactoryHardwareMiscDlg::kUnitMilliSievert : CFactoryHardwareMiscDlg::kUnitMilliRoentgen);
            EXPECT_EQ(Boxes(), std::vector<std::u16string>{String(CFactoryHardwareMiscDlg::kUnitWarning)});
            EXPECT_EQ(Text(page, CFactoryHardwareMiscDlg::kMaxDose), c.typed ? QString::fromUtf8(c.typed) : c.shown)
                << "the number is not converted";
        }
        Click(page, CFactoryHardwareMiscDlg::kSaveButton);
        EXPECT_EQ(limits->GetMaxAnnualDose(), c.savedDose) << c.storedDose;
    }
    // The dose limits do not belong to the fixture, so the defaults are put back and saved for the
    // tests that follow.
    limits->SetMaxAnnualDose(QelDoseLimitSettings::kDefaultMaxAnnualDose);
    limits->SetDoseUnit(0);
    limits->Save();
}

TEST(FactoryHardwareDose, ThePercentageIsFifteenMilliRoentgenPerTubeHour) {
    // Both functions are static, so no dialog or system is needed. Zero seconds give a plain
    // 0.000%, while a small amount above zero is marked as below the last digit shown. A limit of
    // 0 gives 0.000% instead of a division by zero. In the last row 10 h make 150 mR, the whole
    // limit of 150.
    struct Case {
        float seconds;
        int maxDose;
        const char* shown;
    };
    // 1 h of tube time is 15 mR: 15 / 50000 = 0.03 %; 1 s is 0.0000083 %.
    for (const Case& c : {Case{0.0f, 50000, "0.000%"}, Case{1.0f, 50000, "< .001%"}, Case{3600.0f, 50000, "0.030%"},
                          Case{3600.0f, 0, "0.000%"}, Case{36000.0f, 150, "100.000%"}})
        EXPECT_EQ(CFactoryHardwareMiscDlg::PercentText(c.seconds, c.maxDose), QString::fromUtf8(c.shown)) << c.seconds;
    EXPECT_EQ(CFactoryHardwareMiscDlg::DoseText(50050, 1), QStringLiteral("500.5"));
    EXPECT_EQ(CFactoryHardwareMiscDlg::DoseText(500, 1), QStringLiteral("5"));
    // A unit that is neither 0 nor 1 gives an empty text rather than a number in a wrong unit.
    EXPECT_EQ(CFactoryHardwareMiscDlg::DoseText(500, 2), QString());
}

TEST_F(FactoryHardwareTest, TheSwitchesGoToTheirStoresAndTheAcousticSignalReadsBackAsTrue) {
    auto* page = Open<CFactoryHardwareMiscDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(FindControl<QComboBox>(page, CFactoryHardwareMiscDlg::kMcaTransfer)->currentIndex(), 0)
        << "no stored transfer type shows the first";
    // setChecked changes the state without sending a click, so nothing that hangs on a click runs
    // here. The values reach their stores through the Save button below.
    FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kHistoryAverage)->setChecked(true);
    FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kSignalTestEnd)->setChecked(true);
    FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kSignalTestStart)->setChecked(false);
    FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kRegression)->setChecked(true);
    FindControl<QComboBox>(page, CFactoryHardwareMiscDlg::kMcaTransfer)->setCurrentIndex(2);
    Click(page, CFactoryHardwareMiscDlg::kSaveButton);
    EXPECT_EQ(System()->GetSettingInt(u"User1", u"General", u"SupportHistAverage", 0), 1);
    EXPECT_EQ(System()->GetSettingInt(u"user", u"Tools", u"Regression", 0), 1);
    EXPECT_EQ(System()->GetSettingInt(u"User1", u"Hardware", u"DPPDataTransferType", 0), 2);
    std::u16string end, start;
    // Number 3 is the signal at the end of a test and number 1 the one at its start. They are
    // stored as words rather than as 1 and 0, so the page has to understand the word True when it
    // is opened again.
    System()->GetAcousticSignal(3, end);
    System()->GetAcousticSignal(1, start);
    EXPECT_EQ(end, u"True");
    EXPECT_EQ(start, u"False");
    // The streaming component is not registered: its switch stays off.
    Click(page, CFactoryHardwareMiscDlg::kBluetooth);
    EXPECT_FALSE(FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kBluetooth)->isChecked());
    page = Open<CFactoryHardwareMiscDlg>();
    EXPECT_TRUE(FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kSignalTestEnd)->isChecked());
    EXPECT_TRUE(FindControl<QAbstractButton>(page, CFactoryHardwareMiscDlg::kHistoryAverage)->isChecked());
}

// ---- the runs these pages steer ----

TEST_F(FactoryHardwareTest, ATargetRateAboveTheSimulatedOneFailsTheCalCheckAndEndsStandardisation) {
    // A target of 500 lies below what the simulation counts, so the first check passes. The bounds
    // on the count rate further down make sure of both halves of the test: above 500 for this
    // pass, below 80000 for the failure at the end.
    System()->SetInstrumentParameter(3, 500.0f);
    System()->SetInstrumentParameter(2, 400.0f);
    ASSERT_TRUE(Run(kTestCommandCalCheck));
    EXPECT_TRUE(System()->IsStandardized());
    {
        QelObject* object = nullptr;
        ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelCalCheckResultId, &object)));
        auto check = QelPtr<QelCalCheckResult>::Adopt(static_cast<QelCalCheckResult*>(object));
        ASSERT_TRUE(System()->LoadReferenceResult(u"Cal Check", 0, check.Get()));
        // The simulated check counts well below the page's highest target of 80000 cps.
        EXPECT_GT(check->GetCountRate(), 500.0);
        EXPECT_LT(check->GetCountRate(), 80000.0);
    }
    // A passed check lasts the pause's hours: one made 3 h ago counts with a pause of 4 h, not of 2 h.
    const std::u16string threeHoursAgo = plat::Format(u"%lld", static_cast<long long>(std::time(nullptr)) - 3 * 3600);
    // Moving the stored time back three hours replaces waiting for them. Only the pause changes
    // between the next two checks, from 4 h to 2 h, so the same moment counts once as valid and
    // once as expired.
    System()->SetSetting(u"Hardware", u"User1", u"StandardizedAt", threeHoursAgo.c_str(), true);
    System()->SetInstrumentParameter(9, 4.0f);
    EXPECT_TRUE(System()->IsStandardized());
    System()->SetInstrumentParameter(9, 2.0f);
    EXPECT_FALSE(System()->IsStandardized());
    // A new check renews the time, so it is valid even with the 2 h pause. This also gives the
    // last step its starting point: the loss of standardisation there must come from the failed
    // check, not from an old time.
    ASSERT_TRUE(Run(kTestCommandCalCheck));
    EXPECT_TRUE(System()->IsStandardized());
    auto* page = Open<CFactoryDPPSTDDlg>();
    ASSERT_NE(page, nullptr);
    SetText(page, CFactoryDPPSTDDlg::kTargetRate, QStringLiteral("80000"));
    Click(page, CFactoryDPPSTDDlg::kSaveButton);
    // If the page had not saved the target, the next run would be judged by the old 500 and pass,
    // so the test stops here instead of failing misleadingly below.
    ASSERT_EQ(InstrumentParameter(3), u"80000");
    ASSERT_TRUE(Run(kTestCommandCalCheck));
    EXPECT_FALSE(System()->IsStandardized());
}

TEST_F(FactoryHardwareTest, ThePeakingTimeSetOnThePageSetsTheCheckedResolution) {
    // Si detector at Fe Ka (6.404 keV): Fano part 2.3548^2 * 0.115 * 3.65 eV * E, series noise
    // 93.7 eV at 4 us (150 eV at Mn Ka), falling as 1/sqrt(peaking time):
    // 2 us: sqrt(0.11713^2 * 6.404 / 5.895 + 0.0937^2 * 4 / 2) = 0.1802 keV; 24 us: 0.1279 keV.
    struct Case {
        const char* peaking;
        double fwhmEv;
    };
    // A low target keeps the count rate from failing the check, which leaves the resolution as the
    // subject of this test.
    System()->SetInstrumentParameter(3, 500.0f);
    for (const Case& c : {Case{"2", 180.2}, Case{"24", 127.9}}) {
        auto* page = Open<CFactoryAdvanceDPPDlg>();
        ASSERT_NE(page, nullptr);
        FindControl<QComboBox>(page, CFactoryAdvanceDPPDlg::kPeakingTimeCombo)->setEditText(QString::fromUtf8(c.peaking));
        ASSERT_TRUE(page->OnSave());
        ASSERT_TRUE(Run(kTestCommandCalCheck));
        QelObject* object = nullptr;
        ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelCalCheckResultId, &object)));
        auto check = QelPtr<QelCalCheckResult>::Adopt(static_cast<QelCalCheckResult*>(object));
        ASSERT_TRUE(System()->LoadReferenceResult(u"Cal Check", 0, check.Get()));
        // With 5 % either way the accepted ranges are about 171 to 189 eV and 122 to 134 eV. They
        // do not overlap, and the 154 eV that the same formula gives for 4 us lies in neither, so
        // a peaking time that never reached the simulation is noticed.
        EXPECT_NEAR(check->GetResolution(), c.fwhmEv, 0.05 * c.fwhmEv) << c.peaking;
    }
    // Puts the peaking time back to 4 us, because the loop leaves it at 24.
    System()->SetDppParameter(0, 4.0f);
}

TEST_F(FactoryHardwareTest, ARunAddsItsTubeSecondsToTheDosePercentage) {
    auto* limits = static_cast<QelDoseLimitSettings*>(GetDoseLimitSettings(true));
    // With a limit of 1 mR even a short run is visible: 10 s of tube time are 15 * 10 / 3600 =
    // 0.042 mR, about 4 % of it. Against the usual limit of 50000 the text would stay at "< .001%"
    // and the last comparison could not tell the two readings apart.
    limits->SetMaxAnnualDose(1);
    limits->Save();
    // The counter adds up over earlier runs, so the test looks at the difference between two
    // readings and not at the reading itself.
    const float before = ExposureSeconds();
    auto* page = Open<CFactoryHardwareMiscDlg>();
    ASSERT_NE(page, nullptr);
    const QString shownBefore = Text(page, CFactoryHardwareMiscDlg::kDosePercent);
    ASSERT_TRUE(Run(kTestCommandStart));
    const float after = ExposureSeconds();
    // Mode 20's beam measures 10 s of live time; the tube is on for the real time, dead time included.
    EXPECT_GT(after - before, 10.0f);
    EXPECT_LT(after - before, 15.0f);
    page = Open<CFactoryHardwareMiscDlg>();
    // The expected text is made by the page's own function from the new reading. This checks that
    // the page takes up the current counter and limit; the arithmetic has its own test above.
    EXPECT_EQ(Text(page, CFactoryHardwareMiscDlg::kDosePercent), CFactoryHardwareMiscDlg::PercentText(after, 1));
    EXPECT_NE(Text(page, CFactoryHardwareMiscDlg::kDosePercent), shownBefore);
    limits->SetMaxAnnualDose(QelDoseLimitSettings::kDefaultMaxAnnualDose);
    limits->Save();
}

// ---- reaching and laying out the pages ----

TEST_F(FactoryHardwareTest, EachPageOpensFromTheFactoryMenuAfterAFactoryLogin) {
    dialog_->ShowPage(CMainDlg::kLoginPage);
    auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
    login->UserNameEdit()->setText(QStringLiteral("Factory"));
    login->PasswordEdit()->setText(QStringLiteral("5968"));
    FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
    Pump();
    ASSERT_EQ(g_LoginLevel, kLevelFactory);
    for (int page : {CFactoryDPPSTDDlg::kPageIndex, CFactoryAdvanceDPPDlg::kPageIndex, CFactoryHardwareMiscDlg::kPageIndex}) {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(CFactorySetup::kPageIndex, true);
        Pump();
        // The button is found through the menu's table of entries by its page index, so the test
        // follows the table if controls are renumbered. A page without an entry causes no click,
        // and the check of the current index below fails.
        for (const CFactorySetup::Entry& entry : CFactorySetup::Entries())
            if (entry.page == page) Click(Settings()->Page(CFactorySetup::kPageIndex), entry.control);
        EXPECT_EQ(GetCurrentSetupPageIndex(), page);
        // The hardware page has its own id for the way back, while the other two pages answer to
        // control 2. All of them must return to the factory menu and not to some page shown
        // earlier.
        Click(Settings()->Page(page), page == CFactoryHardwareMiscDlg::kPageIndex ? CFactoryHardwareMiscDlg::kBackButton : 2);
        EXPECT_EQ(GetCurrentSetupPageIndex(), CFactorySetup::kPageIndex) << page;
    }
}

TEST_F(FactoryHardwareTest, TheDetectorDefaultsButtonIsHiddenWhileTheOnScreenKeyboardIsOn) {
    // The touch setting is static and outlives the test, so its value is kept and put back at the
    // end. Inside the loop it is set before the page is opened, so that the entry already sees it.
    const bool before = CBaseForm::IsTouchPlatform();
    for (bool touch : {true, false}) {
        CBaseForm::SetTouchPlatform(touch);
        auto* page = Open<CFactoryDPPSTDDlg>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(FindControl<QWidget>(page, CFactoryDPPSTDDlg::kDefaultsButton)->isVisible(), !touch) << touch;
        // The layout is measured here only with the button hidden. ThePagesLayOutCleanly measures
        // the same page under a name of its own.
        if (touch) pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-dpp-standard-touch"));
    }
    CBaseForm::SetTouchPlatform(before);
}

TEST_F(FactoryHardwareTest, AFieldsOnScreenKeyboardLiesWithinTheWindowItTypesFor) {
    auto* page = Open<CFactoryDPPSTDDlg>();
    ASSERT_NE(page, nullptr);
    for (const QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
        dialog_->resize(size);
        Pump();
        QRect keyboard;
        int minimum = 0;
        // The runner is called in place of showing the keyboard, the one moment at which its
        // geometry can be read. It answers as cancelled, so EditWithKeyboard returns false. It
        // refers to local variables of this round and must be removed again before they go.
        CKeyboard::SetRunner([&](CKeyboard& k) {
            keyboard = k.frameGeometry();
            minimum = k.minimumSizeHint().width();
            return static_cast<int>(QDialog::Rejected);
        });
        auto* field = FindControl<QLineEdit>(page, CFactoryDPPSTDDlg::kGain);
        EXPECT_FALSE(CKeyBoardEdit::EditWithKeyboard(field, u"Gain", false)) << "cancelled";
        CKeyboard::SetRunner(nullptr);
        // The rectangle stays empty if the runner was never called. That is checked first, so that
        // a keyboard which did not open is not reported as one lying outside the window.
        ASSERT_FALSE(keyboard.isEmpty()) << "the keyboard did not open";
        EXPECT_TRUE(dialog_->frameGeometry().contains(keyboard))
            << size.width() << "x" << size.height() << ": keyboard at " << keyboard.x() << "," << keyboard.y() << " "
            << keyboard.width() << "x" << keyboard.height() << ", needs " << minimum;
    }
    dialog_->resize(plat::gui::kDesktopWindowSize);
}

// The measuring function gets the whole settings container, so each page has to be opened first,
// and an ASSERT stops the test if one is not shown. Otherwise the page still in view would be
// measured under the wrong name. The advanced page opens thanks to the password set in
// BeforeMainDialog.
TEST_F(FactoryHardwareTest, ThePagesLayOutCleanly) {
    ASSERT_NE(Open<CFactoryDPPSTDDlg>(), nullptr);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-dpp-standard"));
    ASSERT_NE(Open<CFactoryAdvanceDPPDlg>(), nullptr);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-dpp-advanced"));
    ASSERT_NE(Open<CFactoryHardwareMiscDlg>(), nullptr);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-hardware"));
}

} // namespace
