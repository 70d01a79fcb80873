// A mode's label, the name reports give it: the label its file stores, else its title; kept
// across a write of the mode file.
#include "ModeStore.h"
#include "ProfileFiles.h"
#include "TestContext.h"
#include <fstream>

namespace {

constexpr const char* kModes =
    "[Modes]\nCurrent=-1\n\n"
    "[Mode 5]\nTitle=Сплавы\nLabel=Alloy 5\nBeam 1=40|10|10|1|Cu\n\n[Method 5 1]\nName=M\n\n"
    "[Mode 7]\nTitle=Почвы\nBeam 1=40|10|10|1|Cu\n\n[Method 7 1]\nName=M\n";

class ModeLabelTest : public ServicesTest {
protected:
    std::u16string Label(int modeId) {
        QelPtr<QelMode> mode;
        if (Get<QelModeManager>(kQelModeManagerId)->GetModeEx(mode.Out(), modeId, -1) != plat::S_OK || !mode) return u"<none>";
        return mode->GetModeLabel();
    }
};

} // namespace

TEST_F(ModeLabelTest, AStoredLabelNamesTheModeAndATitleStandsInForAMissingOne) {
    const auto file = profile::ModesFile(*context_);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << kModes;
    EXPECT_EQ(Label(5), u"Alloy 5");
    EXPECT_EQ(Label(7), u"Почвы");

    // A change of the mode writes the file again; the label stays.
    QelPtr<QelMode> soil;
    ASSERT_EQ(plat::S_OK, Get<QelModeManager>(kQelModeManagerId)->GetModeEx(soil.Out(), 7, -1));
    ASSERT_EQ(plat::S_OK, soil->SetValue(u"ShowLOD", plat::Variant::FromString(u"1")));
    ASSERT_EQ(plat::S_OK, soil->Save());
    Reopen();
    EXPECT_EQ(Label(5), u"Alloy 5");
    EXPECT_EQ(Label(7), u"Почвы");
}

TEST(ModeStoreLabel, OnlyAModeWithALabelWritesOne) {
    ModeStore store;
    std::u16string error;
    ASSERT_TRUE(store.Parse(kModes, error)) << plat::ToUtf8(error);
    const std::string written = store.Serialize();
    EXPECT_NE(written.find("Label=Alloy 5\n"), std::string::npos);
    EXPECT_EQ(written.find("Label="), written.rfind("Label=")) << "the soil mode has none";
}
