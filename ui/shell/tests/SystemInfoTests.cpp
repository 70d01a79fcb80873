// The system information page: the error log keeps the last 100 lines, also from before the
// page existed; instrument information only from code 100 on and while shown; the version text.
#include "shell/SystemInfo.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <filesystem>
#include "ShellFakes.h"

namespace {

// Drives the system information page directly, without the main dialog around it. Lines added
// before OnInitialUpdate wait in a queue, which that call moves into the list widget; later lines
// go straight to the list under the same limit. This helper numbers the lines, so a test can tell
// which ones were dropped.
std::u16string Line(int i) {
    const std::string s = "ошибка " + std::to_string(i);
    return QString::fromStdString(s).toStdU16String();
}

class SystemInfoTest : public ::testing::Test {
protected:
    // Runs once for the suite: widgets need the application, and the version text is compared with
    // loaded strings.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE));
    }
};

TEST_F(SystemInfoTest, TheErrorLogKeepsTheLast100LinesInOrder) {
    CSystemInfo page;
    for (int i = 1; i <= 130; ++i) page.AddErrorLogText(Line(i));
    EXPECT_EQ(page.PendingLines(), 100u);  // no window yet: queued, oldest dropped
    EXPECT_EQ(page.ErrorLog()->count(), 0);
    page.OnInitialUpdate();
    EXPECT_EQ(page.PendingLines(), 0u);
    ASSERT_EQ(page.ErrorLog()->count(), 100);
    EXPECT_EQ(page.ErrorLog()->item(0)->text().toStdU16String(), Line(31));
    for (int i = 131; i <= 150; ++i) page.AddErrorLogText(Line(i));
    ASSERT_EQ(page.ErrorLog()->count(), 100);
    EXPECT_EQ(page.ErrorLog()->item(0)->text().toStdU16String(), Line(51));
    EXPECT_EQ(page.ErrorLog()->item(99)->text().toStdU16String(), Line(150));
}

TEST_F(SystemInfoTest, TheToggleSwitchesBetweenStatusAndLog) {
    CSystemInfo page;
    page.OnInitialUpdate();
    auto* toggle = plat::gui::FindControl<CK73Button>(&page, CSystemInfo::kErrorLogToggle);
    auto* status = plat::gui::FindControl<QLabel>(&page, CSystemInfo::kHardwareText);
    EXPECT_TRUE(toggle->IsCheckStyle());
    // isHidden rather than isVisible: the page itself is never shown here, so isVisible would be
    // false for every child.
    EXPECT_TRUE(page.ErrorLog()->isHidden());
    toggle->SetChecked(true);
    // Called by hand, as the test sets the button's state without a tap.
    page.OnErrorLogToggle();
    EXPECT_FALSE(page.ErrorLog()->isHidden());
    EXPECT_TRUE(status->isHidden());
}

TEST_F(SystemInfoTest, InstrumentInformationFromCode100WhileShown) {
    CSystemInfo page;
    page.OnInitialUpdate();
    auto* status = plat::gui::FindControl<QLabel>(&page, CSystemInfo::kHardwareText);
    // Sends the page one event with the given code and then gives up the test's own reference.
    auto info = [&](int code) {
        auto* e = new shellfakes::NamedEvent<>(kInstrumentInfoEventId);
        e->Set(u"InfoCode", plat::Variant::FromInt(code))
            .Set(u"SerialNumber", plat::Variant::FromString(u"K7-0042"))
            .Set(u"InfoText", plat::Variant::FromString(u"Детектор: норма"));
        page.UpdateInstrumentInfo(e);
        e->Release();
    };
    // The code is high enough, so only the hidden page can keep the text empty.
    info(150);  // hidden
    EXPECT_TRUE(status->text().isEmpty());
    page.show();
    // The last code below the limit, with the page now shown.
    info(99);
    EXPECT_TRUE(status->text().isEmpty());
    info(100);
    EXPECT_EQ(status->text(), QStringLiteral("SN: K7-0042\nДетектор: норма"));
}

TEST_F(SystemInfoTest, VersionTextNeedsAModuleFileBesideTheProgram) {
    const auto folder = std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") /
                        "sysinfo";
    // A module file left by an earlier run would spoil the check for an empty text.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const QString dir = QString::fromStdString(folder.string());
    EXPECT_TRUE(CSystemInfo::VersionText(dir, false).empty());
    // An empty file is enough; only its presence beside the program is set up.
    QFile basic(dir + QStringLiteral("/QuelvaBasicPCUI.ui"));
    ASSERT_TRUE(basic.open(QIODevice::WriteOnly));
    basic.close();
    const std::u16string text = CSystemInfo::VersionText(dir, false);
    // rfind from position 0 matches only at the start, so this tests the prefix. The version
    // number itself is left open apart from needing a dot in the text.
    EXPECT_EQ(text.rfind(plat::gui::LoadStringById(128) + u"\n" + plat::gui::LoadStringById(622) + u": ", 0), 0u);
    EXPECT_NE(text.find(u'.'), std::u16string::npos);
}

} // namespace
