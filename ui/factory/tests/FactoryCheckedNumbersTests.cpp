// Numbers typed on the factory pages are checked before anything is written: a text that is no
// number, one out of its range and a temperature range upside down are refused with the page
// toolkit's message, the field keeps the typed text and the focus, and nothing is stored.
#include "FactoryCalculationFixture.h"
#include "factory/FactoryHardwareMiscDlg.h"
#include "interfaces/QelFactoryHardware.h"
#include "interfaces/QelRecordSet.h"
#include "pages/SettingKeys.h"
#include "pages/SystemAccess.h"
#include "platform/gui/Controls.h"
#include "testing/ModeFile.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <string>

namespace {

using plat::gui::FindControl;
using Hardware = CFactoryHardwareMiscDlg;

const std::string kModes = uitest::modes::File(20, {{20, "Металлы", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\n"}});

// Each test runs as a factory user over a single mode, 20. A bad number has to leave its mark in
// two kinds of storage: the GeneralSettings row read back by SQL, and the live dose limit and
// system value objects. The message boxes are counted through the prompter, which collects them.
class FactoryCheckedNumbersTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }
    static void TearDownTestSuite() {
        // The page creator is registered statically, so it would stay in place for later suites
        // unless cleared here.
        CSetupInst::SetPageCreator(Hardware::kPageIndex, nullptr);
        FactoryPageFixture::TearDownTestSuite();
    }
    void SetUp() override {
        FactoryPageFixture::SetUp();
        // The level is set directly, without the login page, and anew for each test.
        g_LoginLevel = kLevelFactory;
    }
    // Entered afresh from the factory menu, so the fields show what is stored.
    Hardware* OpenHardware() {
        Show(CFactorySetup::kPageIndex);
        Show(Hardware::kPageIndex);
        // A missing page or one of another type gives null, which the callers have to check before
        // use.
        return dynamic_cast<Hardware*>(Settings()->Page(Hardware::kPageIndex));
    }
    // The name is pasted into the SQL unescaped, so pass only column names written in the test. A
    // failed query or cell read gives an empty text; the expected values here are never empty, so
    // such a failure cannot pass for a match.
    std::u16string Column(const char16_t* name) const {
        QelPtr<QelRecordSet> rows;
        const std::u16string sql = u"SELECT " + std::u16string(name) + u" AS V FROM GeneralSettings WHERE NAME = 'HH'";
        plat::Variant cell;
        std::u16string text;
        if (context_.system->QueryTable(0, sql.c_str(), rows.Out()) && rows && plat::Succeeded(rows->GetCell(0, u"V", &cell)))
            cell.ToString(text);
        return text;
    }
    std::size_t BoxCount() const { return prompter_->Boxes().size(); }
    // With no box yet the text is empty, because back() on an empty list is undefined.
    std::u16string LastBox() const { return prompter_->Boxes().empty() ? u"" : prompter_->Boxes().back().text; }
};

TEST_F(FactoryCheckedNumbersTest, TheHardwarePageRefusesBadNumbersAndWritesNothing) {
    auto* limits = context_.doseLimits;
    ASSERT_NE(limits, nullptr);
    // A known start for the dose checks: in unit 1 the stored value is a hundred times the typed
    // one, as the 7.5 stored as 750 below shows.
    limits->SetMaxAnnualDose(5000);
    limits->SetDoseUnit(1);
    QelPtr<QelRecordSet> none;
    ASSERT_TRUE(context_.system->QueryTable(0, u"UPDATE GeneralSettings SET TempMin = '10', TempMax = '45' WHERE NAME = 'HH'",
                                            none.Out()));
    const int vacuum = context_.system->GetSystemValue(keys::SystemVacuumPressure);
    struct Case {
        int field;
        const char* typed;
        std::u16string message;  // a part of it
    };
    // "12abc" must not be taken as 12, and "1.5" is refused where only whole numbers go. The "5"
    // lies within -50 to 150 and fails only because the stored minimum is 10.
    const Case cases[] = {
        {Hardware::kTempMin, "abc", u"Мин Темп. (C): Введите целое число от -50 до 150"},
        {Hardware::kTempMin, "12abc", u"Мин Темп. (C): Введите целое число от -50 до 150"},
        {Hardware::kTempMax, "-1000", u"Макс Темп. (C): Введите целое число от -50 до 150"},
        {Hardware::kTempMax, "5", context_.String(Hardware::kTemperatureOrder)},
        {Hardware::kSetRate, "1.5", u"Задать коэфф.: Введите целое число от 0 до 1000000"},
        {Hardware::kMaxDose, "-5", u"Введите число от 0 до 20000000"},
        {Hardware::kMaxDose, "", u"Введите число от 0 до 20000000"},
    };
    for (const Case& c : cases) {
        Hardware* page = OpenHardware();
        ASSERT_NE(page, nullptr);
        // The stored 10 is back, so the text refused in the previous case has not leaked into this
        // one.
        ASSERT_EQ(FindControl<QLineEdit>(page, Hardware::kTempMin)->text(), QStringLiteral("10")) << c.typed;
        // A good vacuum value beside the bad field is not written either.
        FindControl<QLineEdit>(page, Hardware::kVacuum)->setText(QString::number(vacuum + 7));
        FindControl<QLineEdit>(page, c.field)->setText(QString::fromUtf8(c.typed));
        // Boxes pile up over the cases, so each case compares with its own starting count and
        // wants exactly one more.
        const std::size_t boxes = BoxCount();
        FindControl<QAbstractButton>(page, Hardware::kSaveButton)->click();
        Pump();
        ASSERT_EQ(BoxCount(), boxes + 1) << c.typed;
        EXPECT_NE(LastBox().find(c.message), std::u16string::npos) << c.typed << ": " << plat::ToUtf8(LastBox());
        EXPECT_EQ(FindControl<QLineEdit>(page, c.field)->text(), QString::fromUtf8(c.typed));
        // A widget has the focus only while its window is active, so without an active window this
        // check is waived.
        EXPECT_TRUE(FindControl<QLineEdit>(page, c.field)->hasFocus() || !page->isActiveWindow()) << c.typed;
        EXPECT_EQ(Column(u"TempMin"), u"10") << c.typed;
        EXPECT_EQ(Column(u"TempMax"), u"45") << c.typed;
        EXPECT_EQ(limits->GetMaxAnnualDose(), 5000) << c.typed;
        EXPECT_EQ(context_.system->GetSystemValue(keys::SystemVacuumPressure), vacuum) << c.typed;
        // The layout is checked once, for the first case. Comparing addresses works because the
        // loop takes the cases by reference; a copy would never match.
        if (&c == &cases[0]) pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-hardware-refused"));
    }
    // Good numbers are written, an equal minimum and maximum among them.
    Hardware* page = OpenHardware();
    FindControl<QLineEdit>(page, Hardware::kTempMin)->setText(QStringLiteral("-20"));
    // -20 lies below the stored minimum of 10, so this save passes only if the two typed values
    // are compared with each other.
    FindControl<QLineEdit>(page, Hardware::kTempMax)->setText(QStringLiteral("-20"));
    FindControl<QLineEdit>(page, Hardware::kMaxDose)->setText(QStringLiteral("7.5"));
    const std::size_t boxes = BoxCount();
    FindControl<QAbstractButton>(page, Hardware::kSaveButton)->click();
    Pump();
    EXPECT_EQ(BoxCount(), boxes) << plat::ToUtf8(LastBox());
    EXPECT_EQ(Column(u"TempMin"), u"-20");
    EXPECT_EQ(Column(u"TempMax"), u"-20");
    EXPECT_EQ(limits->GetMaxAnnualDose(), 750);
    // The limits are put back and saved so that the test's unit and dose do not remain stored.
    limits->SetMaxAnnualDose(QelDoseLimitSettings::kDefaultMaxAnnualDose);
    limits->SetDoseUnit(0);
    limits->Save();
}

}  // namespace
