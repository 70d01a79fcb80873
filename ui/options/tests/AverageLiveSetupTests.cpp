// The live-averaging setup dialog on the stand-ins: the stop-rule table, Cancel, the count field,
// and the main dialog's average button starting live averaging with the chosen count.
#include "OptionFixture.h"
#include "options/AverageLiveSetupDlg_PC.h"
#include "pages/SettingWrappers.h"
#include "results/ActiveSelectionAverageSet.h"
#include "shell/MainDlg.h"
#include <QRadioButton>
#include <QValidator>

namespace {

using namespace options;
using Dlg = CAverageLiveSetupDlg_PC;

// Works on two stored texts, the stop rule and the count. A test clears them, stores what it
// needs, drives the dialog through its controls and reads the texts back, so it checks what was
// really saved and not just what the dialog shows.
class AverageLiveSetupTest : public OptionTest {
protected:
    // A null rule or count is skipped, so its key stays absent if Forget ran before; that is how
    // the first case reaches the dialog's own defaults.
    void Store(const char16_t* rule, const char16_t* count) {
        for (const auto& [key, value] : {std::pair{u"AverageLiveAutoStop", rule}, std::pair{u"AverageLiveAutoStopCount", count}})
            if (value) {
                ASSERT_TRUE(SUCCEEDED(system_->SetSetting(u"General", u"User1", key, value, true)));
            }
    }
    // The "(none)" text keeps a key that is absent apart from one stored as an empty string.
    std::u16string Stored(const char16_t* key) {
        std::u16string text;
        return GetProfileSettingWString(system_, u"General", u"User1", key, &text) ? text : u"(none)";
    }
    void Forget() {
        for (const char16_t* key : {u"AverageLiveAutoStop", u"AverageLiveAutoStopCount"})
            system_->DeleteSetting(u"User1", u"General", key);
    }
};

// In the table, a stored rule of "1" opens as manual and is saved as "0", and an emptied count is
// saved as "0". With manual stop RequiredCount is 0 whatever the field holds: the last case stores
// "12" and still answers 0.
TEST_F(AverageLiveSetupTest, TheStoredRuleShowsItsRadioAndOkStoresWhatIsChosen) {
    struct Case {
        const char16_t* rule;
        const char16_t* count;
        int shownRadio;
        const char* shownCount;
        int click;  // 0: none
        const char* typed;
        const char16_t* storedRule;
        const char16_t* storedCount;
        bool manual, autoWarn;
        int required;
    };
    const Case cases[] = {
        {nullptr, nullptr, Dlg::kManualRadio, "5", 0, nullptr, u"0", u"5", true, false, 0},
        {u"1", u"7", Dlg::kManualRadio, "7", 0, nullptr, u"0", u"7", true, false, 0},
        {u"2", u"4", Dlg::kAutoStopRadio, "4", 0, "9", u"2", u"9", false, false, 9},
        {u"3", u"6", Dlg::kAutoWarnRadio, "6", Dlg::kAutoStopRadio, nullptr, u"2", u"6", false, false, 6},
        {u"0", u"5", Dlg::kManualRadio, "5", Dlg::kAutoWarnRadio, "", u"3", u"0", false, true, 0},
        {u"2", u"5", Dlg::kAutoStopRadio, "5", Dlg::kManualRadio, "12", u"0", u"12", true, false, 0},
    };
    for (const Case& c : cases) {
        Forget();
        Store(c.rule, c.count);
        Dlg dialog(context_, nullptr);
        dialog.show();
        for (int id : {Dlg::kManualRadio, Dlg::kAutoStopRadio, Dlg::kAutoWarnRadio})
            EXPECT_EQ(Checked(&dialog, id), id == c.shownRadio) << plat::ToUtf8(c.rule ? c.rule : u"-") << " " << id;
        EXPECT_EQ(Shown(&dialog, Dlg::kCountEdit), QString::fromLatin1(c.shownCount));
        EXPECT_TRUE(Control(&dialog, Dlg::kCountEdit)->isEnabled()) << "enabled on opening whatever the rule";
        // The count field follows the radio from the first click on; until then it stays enabled
        // even for manual.
        if (c.click) {
            Click(&dialog, c.click);
            EXPECT_EQ(Control(&dialog, Dlg::kCountEdit)->isEnabled(), c.click != Dlg::kManualRadio);
        }
        // Typing comes after the click, so in the last case it reaches a field that manual has
        // just disabled, and the typed 12 is still expected to be stored.
        if (c.typed) Type(&dialog, Dlg::kCountEdit, c.typed);
        Click(&dialog, Dlg::kOk);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Stored(u"AverageLiveAutoStop"), c.storedRule);
        EXPECT_EQ(Stored(u"AverageLiveAutoStopCount"), c.storedCount);
        EXPECT_EQ(dialog.IsManualStop(), c.manual);
        EXPECT_EQ(dialog.IsAutoWarn(), c.autoWarn);
        EXPECT_EQ(dialog.RequiredCount(), c.required);
    }
}

TEST_F(AverageLiveSetupTest, CancelWritesNothingAndTheCountTakesDigitsOnly) {
    Forget();
    Store(u"2", u"8");
    Dlg dialog(context_, nullptr);
    dialog.show();
    // Changes the rule before cancelling, so there is something to throw away: had Cancel saved
    // it, the stored rule would be "3" and not "2".
    Click(&dialog, Dlg::kAutoWarnRadio);
    auto* count = Control<QLineEdit>(&dialog, Dlg::kCountEdit);
    for (const char* text : {"-3", "3x", "1.5"}) {
        QString input = QString::fromLatin1(text);
        int position = 0;
        // Invalid means that a line edit refuses the text outright, whereas Intermediate would let
        // the user go on typing. validate takes both arguments by reference and may change them,
        // hence the local copies.
        EXPECT_EQ(count->validator()->validate(input, position), QValidator::Invalid) << text;
    }
    Click(&dialog, Dlg::kCancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Stored(u"AverageLiveAutoStop"), u"2");
    EXPECT_EQ(Stored(u"AverageLiveAutoStopCount"), u"8");
}

TEST_F(AverageLiveSetupTest, TheDialogFitsTheDesktopAndTouchScreens) {
    Dlg dialog(context_, nullptr);
    dialog.resize(dialog.sizeHint());
    dialog.show();
    QCoreApplication::processEvents();
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize})
        EXPECT_TRUE(plat::gui::LaysOutCleanly(dialog, size));
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // Creates the folder with any missing parents, since QImage::save would fail without it.
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(dialog.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    dialog.render(&image);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/average-live-setup.png")));
}

TEST_F(AverageLiveSetupTest, TheAverageButtonStartsLiveAveragingWithTheChosenCount) {
    Forget();
    Store(u"0", u"5");
    InstallActiveSelectionProvider([] { return GetSystem(true); });
    int opened = 0;
    // The runner drives the real dialog as a user would, instead of its modal loop.
    CMainDlg::SetLiveAverageSetupRunner(
        [&opened](QWidget* parent, const PageContext& context) -> std::optional<CMainDlg::LiveAverageSetup> {
            ++opened;
            Dlg setup(context, parent);
            setup.show();
            Click(&setup, Dlg::kAutoWarnRadio);
            Type(&setup, Dlg::kCountEdit, "3");
            Click(&setup, Dlg::kOk);
            if (setup.result() != QDialog::Accepted) return std::nullopt;
            return CMainDlg::LiveAverageSetup{setup.IsAutoWarn(), setup.RequiredCount()};
        });
    {
        // The inner block destroys the main dialog while the runner is still installed.
        CMainDlg dialog(context_, false);
        dialog.resize(plat::gui::kDesktopWindowSize);
        dialog.show();
        QCoreApplication::processEvents();
        ASSERT_FALSE(dialog.IsLiveAverageOn());
        dialog.OnAverageButton();
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(dialog.IsLiveAverageOn());
        // The 3 typed in the runner must arrive by two routes, in the main dialog through the
        // returned setup and in the stored settings through the dialog's OK. The stored 5 from the
        // start shows that neither is left over.
        EXPECT_EQ(dialog.RequiredCount(), 3);
        EXPECT_EQ(Stored(u"AverageLiveAutoStop"), u"3");
        EXPECT_EQ(Stored(u"AverageLiveAutoStopCount"), u"3");
        // While it runs the button stops it; the dialog does not open.
        prompter_->Answer(plat::gui::IDNO);
        dialog.OnAverageButton();
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(dialog.IsLiveAverageOn());
    }
    CMainDlg::SetLiveAverageSetupRunner(nullptr);
}

} // namespace
