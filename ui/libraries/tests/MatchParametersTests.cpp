// The match parameters page over the stand-in: stored numbers shown and kept when left alone,
// the step buttons, the range check, the alerts, a fingerprint mode's library numbers with the
// calculation module told, and the layout at both sizes.
#include "LibraryPagesFixture.h"
#include "calc/CalculationModule.h"
#include "libraries/MatchParametersDlg.h"
#include "pages/SettingWrappers.h"
#include <filesystem>
#include <fstream>

namespace {

using namespace libpages;
using Page = CMatchParametersDlg;

// Drives the page through a suite-wide page set-up that is handed this page's maker alone, with
// the numbers read back from the selected mode or from the fingerprint library. Each test stores
// known values, opens the page, types or clicks, and then reads the store directly instead of
// trusting the page's text. The order matters: values go into the store before Open, because the
// tests expect the fields to show them. Stored values such as 1.55 and 2.7 are chosen so that the
// displayed text differs from them, which exposes a save that writes the text back.
class MatchParametersTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() { SetUpPages({{Page::kPageIndex, CreateSetupPage<Page>}}); }
    static void TearDownTestSuite() { TearDownPages(); }
    // A failed read is reported with EXPECT because gtest's ASSERT macros need a function that
    // returns void; the test then carries on with whatever the variant holds.
    double Indexed(int index) {
        plat::Variant v;
        v.vt = plat::VT_R8;
        EXPECT_TRUE(SUCCEEDED(Mode()->GetIndexedValue(index, &v)));
        return v.dblVal;
    }
    // Saving the mode as well puts the value in its file, not just in memory. A failing ASSERT
    // here leaves only this helper, so the calling test still runs on.
    void StoreIndexed(int index, double value) {
        ASSERT_TRUE(SUCCEEDED(Mode()->SetIndexedValue(index, plat::Variant::FromDouble(value))));
        ASSERT_TRUE(SUCCEEDED(Mode()->Save()));
    }
    // The file is read afresh on each call, so a check sees the latest save. A file that can't be
    // opened gives an empty string, and the searches for a key then fail.
    static std::string ModeFile() {
        std::ifstream in(std::filesystem::path(std::getenv("QUELVA_SETTINGS")) / "QelModes.dat");
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(MatchParametersTest, StoredNumbersAreShownAndKeptWhenLeftAlone) {
    StoreIndexed(27, 1.55);
    StoreIndexed(28, 2.7);
    Page* page = Open<Page>(Page::kPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, Page::kLimitEdit), QStringLiteral("1.6"));
    // The two fields shorten differently: 1.55 is shown with one decimal as 1.6, while 2.7 loses
    // its fraction and shows 2, where rounding would give 3.
    EXPECT_EQ(Text(page, Page::kSigmaEdit), QStringLiteral("2"));
    // No alert values stored: messages on, pop-up and sound off.
    EXPECT_TRUE(Checked(page, Page::kAlertsOn));
    EXPECT_FALSE(Checked(page, Page::kAlertsPopup));
    EXPECT_FALSE(Checked(page, Page::kAlertsBeep));
    Click(page, Page::kSave);
    // Exact equality is intended: saving the shown text would leave 1.6 and 2 here.
    EXPECT_EQ(Indexed(27), 1.55) << "the display's rounding is not saved";
    EXPECT_EQ(Indexed(28), 2.7);
    EXPECT_EQ(Shown(), Page::kHubPage);

    // Typed numbers and an alert are stored, and the mode is saved to its file.
    page = Open<Page>(Page::kPageIndex);
    Type(page, Page::kLimitEdit, QStringLiteral("4.25"));
    Type(page, Page::kSigmaEdit, QStringLiteral("5"));
    Tap(page, Page::kAlertsBeep);
    Click(page, Page::kSave);
    // Compared in single precision, where gtest allows a few units in the last place, so a value
    // that passed through a float on its way to the store still matches.
    EXPECT_FLOAT_EQ(static_cast<float>(Indexed(27)), 4.25f);
    EXPECT_EQ(Indexed(28), 5.0);
    int beep = 0;
    EXPECT_TRUE(SUCCEEDED(GetIntProperty(Mode().Get(), u"EnableGradeAlertsBeep", beep)));
    EXPECT_EQ(beep, 1);
    // The checks above read the mode in memory; these search the file's text, so a save that never
    // reached the disk fails here.
    EXPECT_NE(ModeFile().find("Index 27=4.25"), std::string::npos);
    EXPECT_NE(ModeFile().find("EnableGradeAlertsBeep=1"), std::string::npos);
}

TEST_F(MatchParametersTest, StepsNeverGoBelowZeroAndTheRangeRefusesWhatItMust) {
    Page* page = Open<Page>(Page::kPageIndex);
    ASSERT_NE(page, nullptr);
    const struct {
        int edit;
        const char* start;
        int button;
        const char* shown;
    } steps[] = {
        {Page::kLimitEdit, "0.5", Page::kLimitDown, "0.0"}, {Page::kLimitEdit, "3.0", Page::kLimitUp, "4.0"},
        {Page::kLimitEdit, "9999.0", Page::kLimitUp, "10000.0"}, {Page::kSigmaEdit, "0", Page::kSigmaDown, "0"},
        {Page::kSigmaEdit, "2", Page::kSigmaUp, "3"},
    };
    // All steps run on one open page, and each types its own start text, so no case depends on the
    // one before. A step is 1: 3.0 becomes 4.0, and 0.5 stops at 0.0 instead of going to -0.5. The
    // up button does reach 10000.0, a number that Save refuses below.
    for (const auto& s : steps) {
        Type(page, s.edit, QString::fromLatin1(s.start));
        Click(page, s.button);
        EXPECT_EQ(Text(page, s.edit), QString::fromLatin1(s.shown)) << s.start;
    }
    // Nothing was saved during the steps, so these known values are what every refusal must leave
    // behind.
    StoreIndexed(27, 2.0);
    StoreIndexed(28, 3.0);
    const struct {
        int edit;
        const char* text;
    } refused[] = {{Page::kLimitEdit, "10000"}, {Page::kLimitEdit, "-1"}, {Page::kLimitEdit, "abc"},
                   {Page::kSigmaEdit, "10000"}};
    for (const auto& r : refused) {
        page = Open<Page>(Page::kPageIndex);
        // Counted after the page is open, so that only boxes raised by the typing and the save are
        // measured; exactly one is expected.
        const std::size_t boxes = prompter_->Boxes().size();
        Type(page, r.edit, QString::fromLatin1(r.text));
        Click(page, Page::kSave);
        EXPECT_EQ(prompter_->Boxes().size(), boxes + 1) << r.text;
        EXPECT_EQ(Shown(), Page::kPageIndex) << "the page stays";
        // Both numbers are checked although one was typed: a refusal must not store the other
        // field either.
        EXPECT_EQ(Indexed(27), 2.0);
        EXPECT_EQ(Indexed(28), 3.0);
    }
    // Cancel drops a change.
    page = Open<Page>(Page::kPageIndex);
    Type(page, Page::kLimitEdit, QStringLiteral("7"));
    Click(page, Page::kCancel);
    EXPECT_EQ(Indexed(27), 2.0);
}

TEST_F(MatchParametersTest, AFingerprintModeEditsItsLibrarysNumbersAndNoAlerts) {
    int index = -1;
    ASSERT_TRUE(context_.system->SetFingerprintLibrarySelected(kFingerprintLibrary, true, index));
    FingerprintLibraryParams stored;
    stored.libraryName = kFingerprintLibrary;
    // The whole record is read before three of its fields are changed, so the write below puts the
    // rest back as it was.
    ASSERT_TRUE(context_.system->GetFingerprintLibraryParams(stored));
    stored.matchCutoff = 2.5;
    stored.sigmaCutoff = 2.7;
    // The page is expected to carry this number through a save untouched; a save that built a new
    // record instead of starting from the stored one would lose the 11.0.
    stored.value6 = 11.0;
    ASSERT_TRUE(context_.system->SetFingerprintLibraryParams(stored));
    SelectMode(kFingerprintMode);
    Page* page = Open<Page>(Page::kPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, Page::kLimitEdit), QStringLiteral("2.5"));
    EXPECT_EQ(Text(page, Page::kSigmaEdit), QStringLiteral("2"));
    for (int id : {Page::kAlertsOn, Page::kAlertsPopup, Page::kAlertsBeep}) EXPECT_FALSE(Visible(page, id)) << id;
    Click(page, Page::kSave);
    FingerprintLibraryParams back;
    back.libraryName = kFingerprintLibrary;
    ASSERT_TRUE(context_.system->GetFingerprintLibraryParams(back));
    EXPECT_EQ(back.matchCutoff, 2.5);
    EXPECT_EQ(back.sigmaCutoff, 2.7) << "left alone: not re-saved from its display";
    EXPECT_EQ(back.value6, 11.0) << "the other values pass through";

    page = Open<Page>(Page::kPageIndex);
    Type(page, Page::kLimitEdit, QStringLiteral("1.5"));
    Type(page, Page::kSigmaEdit, QStringLiteral("4"));
    Click(page, Page::kSave);
    // The same record is read again after the second save, so the three checks below see the typed
    // 1.5 and 4 next to the untouched 11.0.
    ASSERT_TRUE(context_.system->GetFingerprintLibraryParams(back));
    EXPECT_EQ(back.matchCutoff, 1.5);
    EXPECT_EQ(back.sigmaCutoff, 4.0);
    EXPECT_EQ(back.value6, 11.0);
    auto* calc = static_cast<CCalculationModule*>(context_.Engine()->GetCalculationModule());
    ASSERT_NE(calc, nullptr);
    // The library record and the calculation module hold the cutoffs separately. A save that
    // updated only the record would pass the checks above and fail here.
    EXPECT_EQ(calc->Fingerprints().GetFPMatchCutoff(), 1.5);
    EXPECT_EQ(calc->Fingerprints().GetFPSigmaCutoff(), 4.0);
    int alerts = -1;
    // The read itself has to fail: an alert stored as 0 would also be wrong, since it would mean
    // that the page wrote values for boxes it had hidden.
    EXPECT_FALSE(SUCCEEDED(GetIntProperty(Mode().Get(), u"EnableGradeAlerts", alerts))) << "no alert written";
}

TEST_F(MatchParametersTest, LaysOutAtBothSizes) {
    for (int mode : {kModeAlloy, kFingerprintMode}) {
        SelectMode(mode);
        Page* page = Open<Page>(Page::kPageIndex);
        ASSERT_NE(page, nullptr);
        // The fingerprint mode hides the alert boxes, so its layout differs and is checked under a
        // name of its own.
        pagelayout::ExpectPageFitsEverySize(*page, mode == kModeAlloy ? QStringLiteral("match-parameters")
                                                                      : QStringLiteral("match-parameters-fingerprint"));
    }
}

} // namespace
