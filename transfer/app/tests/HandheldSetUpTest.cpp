// The README's steps on a factory-fresh simulated handheld: only its folder and the serial file,
// then "Импорт. на ПК" and "Пуск" as a user presses them.
#include "DialogFixture.h"

namespace app::test {
namespace {

class HandheldSetUp : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // A new handheld: nothing but its root folder.
        fs::remove(rapi::DeviceRegistryFile());
        fs::remove_all(device_);
        fs::create_directories(device_);
    }
    QPushButton* ButtonNamed(const QString& text) {
        for (auto* button : dialog_->findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }
};

TEST_F(HandheldSetUp, TheReadmeStepsImportTheProfileAndStartTheHostOnIt) {
    WriteTree(device_ / "My Documents" / "Quelva", {{"serial.txt", "AB1234"}, {"Settings/Regions.dat", "regions"}});
    auto& dialog = Open();
    Connect();
    EXPECT_EQ(Text(IDC_CONNECTED_SN), u"AB1234");
    // The handheld programs found their folder on the new handheld.
    EXPECT_TRUE(fs::is_regular_file(device_ / "Storage" / "Quelva" / "SartoComm.exe"));

    QPushButton* import = ButtonNamed(QStringLiteral("Импорт. на ПК"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isEnabled());
    import->click();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    EXPECT_EQ(dialog.StatusText(), u"Import completed successfully");
    const fs::path profile = folder_ / "pc" / "Quelva Systems" / "Profiles" / "AB1234";
    EXPECT_EQ(ReadText(profile / "serial.txt"), "AB1234");
    EXPECT_EQ(ReadText(profile / "Settings" / "Regions.dat"), "regions");

    dialog.OnTimer(kPollTimerId);
    QPushButton* start = ButtonNamed(QStringLiteral("Пуск"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    start->click();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tool_ / "Quelva.args"); }));
    // The host finds the profile's folders where the tool named them.
    EXPECT_EQ(plat::NativePath(Registry(u"RootDirectory")), profile);
    EXPECT_EQ(plat::NativePath(Registry(u"SettingsDirectory")), profile / "Settings");
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsHostRunning(); }));
}

} // namespace
} // namespace app::test
