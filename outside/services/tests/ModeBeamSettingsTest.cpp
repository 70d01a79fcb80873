// The factory's view of the modes through the system service: beams switched on and off, their
// exposure with the filter wheel and the background, a mode's activation, and a method made
// active without changing the current mode; all kept in the mode file.
#include "ModeManagerService.h"
#include "SystemService.h"
#include "TestContext.h"
#include <cmath>

class ModeBeamSettingsTest : public ServicesTest {
protected:
    QelPtr<QelSystem> System() { return Get<QelSystem>(kQelSystemId); }
    QelPtr<QelModeManager> Modes() { return Get<QelModeManager>(kQelModeManagerId); }
    QelPtr<QelMode> Mode(int id) {
        QelPtr<QelMode> mode;
        Modes()->GetMode(mode.Out(), id);
        return mode;
    }
};

TEST_F(ModeBeamSettingsTest, BeamSwitchesAndActivationAreKeptInTheModeFile) {
    {
        auto system = System();
        ASSERT_TRUE(system->IsBeamEnabled(kModeAlloy, 2));
        ASSERT_EQ(plat::S_OK, system->DisableBeam(kModeAlloy, 2));
        ASSERT_EQ(plat::S_OK, system->EnableBeam(1, 1));
        ASSERT_EQ(plat::S_OK, system->ActivateMode(1));
        ASSERT_EQ(plat::S_OK, system->DeactivateMode(kModeSoil));
        EXPECT_EQ(plat::E_INVALIDARG, system->DisableBeam(kModeAlloy, 3));
        EXPECT_EQ(plat::E_INVALIDARG, system->EnableBeam(kModeAlloy, 0));
        EXPECT_EQ(plat::E_INVALIDARG, system->ActivateMode(999));
    }
    Reopen();
    auto system = System();
    EXPECT_TRUE(system->IsBeamEnabled(kModeAlloy, 1));
    EXPECT_FALSE(system->IsBeamEnabled(kModeAlloy, 2));
    EXPECT_TRUE(system->IsBeamEnabled(1, 1));
    // Mode value 32 is what the mode page reads to leave a mode out.
    EXPECT_EQ(0, Mode(1)->GetModeValue(32));
    EXPECT_NE(0, Mode(kModeSoil)->GetModeValue(32));
}

TEST_F(ModeBeamSettingsTest, BeamParametersGoThroughTheWheelTableAndSurviveARestart) {
    {
        auto system = System();
        // Shipped alloy beams: 40 kV 10 uA Cu, 15 kV 30 uA Al.
        EXPECT_DOUBLE_EQ(40.0, system->GetBeamParameter(kModeAlloy, 1, 0));
        EXPECT_DOUBLE_EQ(30.0, system->GetBeamParameter(kModeAlloy, 2, 1));
        EXPECT_DOUBLE_EQ(3.0, system->GetBeamParameter(kModeAlloy, 1, 2));  // Cu
        EXPECT_DOUBLE_EQ(2.0, system->GetBeamParameter(kModeAlloy, 2, 2));  // Al
        EXPECT_DOUBLE_EQ(0.0, system->GetBeamParameter(kModeAlloy, 1, 3));
        ASSERT_EQ(plat::S_OK, system->SetBeamParameter(kModeAlloy, 1, 0, 35.5f));
        ASSERT_EQ(plat::S_OK, system->SetBeamParameter(kModeAlloy, 1, 1, 12.0f));
        ASSERT_EQ(plat::S_OK, system->SetBeamParameter(kModeAlloy, 1, 2, 5.9f));  // cut to 5: Mo
        ASSERT_EQ(plat::S_OK, system->SetBeamParameter(kModeAlloy, 1, 3, 250.0f));
        // A number outside the wheel leaves the filter as it is.
        ASSERT_EQ(plat::S_OK, system->SetBeamParameter(kModeAlloy, 2, 2, 9.0f));
        EXPECT_EQ(plat::E_INVALIDARG, system->SetBeamParameter(kModeAlloy, 1, 4, 1.0f));
        EXPECT_EQ(plat::E_INVALIDARG, system->SetBeamParameter(kModeAlloy, 1, 0, std::nanf("")));
        EXPECT_EQ(plat::E_INVALIDARG, system->SetBeamParameter(kModeAlloy, 3, 0, 1.0f));
        EXPECT_DOUBLE_EQ(0.0, system->GetBeamParameter(kModeAlloy, 3, 0));
    }
    Reopen();
    auto system = System();
    EXPECT_DOUBLE_EQ(35.5, system->GetBeamParameter(kModeAlloy, 1, 0));
    EXPECT_DOUBLE_EQ(250.0, system->GetBeamParameter(kModeAlloy, 1, 3));
    const QelBeamRecord* beam1 = Mode(kModeAlloy)->GetBeam(1);
    ASSERT_NE(beam1, nullptr);
    EXPECT_EQ(u"Mo", beam1->filter);
    EXPECT_DOUBLE_EQ(12.0, beam1->uA);
    EXPECT_EQ(u"Al", Mode(kModeAlloy)->GetBeam(2)->filter);
}

TEST_F(ModeBeamSettingsTest, InstrumentParametersFourToSevenAreTheCheckModesBeam) {
    auto system = System();
    ASSERT_EQ(plat::S_OK, system->SetInstrumentParameter(4, 30.25f));
    ASSERT_EQ(plat::S_OK, system->SetInstrumentParameter(6, 3.0f));
    ASSERT_EQ(plat::S_OK, system->SetInstrumentParameter(7, 120.4f));
    std::u16string text;
    struct Case {
        int id;
        const char16_t* text;
    };
    for (const Case& c : {Case{4, u"30.2"}, Case{5, u"10.0"}, Case{6, u"3"}, Case{7, u"120"}}) {
        ASSERT_TRUE(plat::Succeeded(system->GetInstrumentParameterText(text, c.id))) << c.id;
        EXPECT_EQ(c.text, text) << c.id;
    }
    EXPECT_DOUBLE_EQ(30.25, system->GetBeamParameter(1, 1, 0));
    EXPECT_EQ(plat::E_INVALIDARG, system->SetInstrumentParameter(10, 1.0f));  // past parameter 9
}

TEST_F(ModeBeamSettingsTest, AMethodMadeActiveByItselfLeavesTheCurrentModeAlone) {
    auto modes = Modes();
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeSoil, 0));
    QelPtr<QelMode> copy;
    ASSERT_EQ(plat::S_OK, modes->CreateMethod(copy.Out(), kModeAlloy, u"Второй", 1));
    ASSERT_EQ(plat::S_OK, modes->ActivateMethod(kModeAlloy, copy->GetMethodHandle()));
    EXPECT_EQ(u"Второй", Mode(kModeAlloy)->GetMethodName());
    EXPECT_EQ(1, Mode(kModeAlloy)->GetMethodId());
    QelPtr<QelMode> current;
    ASSERT_EQ(plat::S_OK, modes->GetCurrentMode(current.Out()));
    EXPECT_EQ(kModeSoil, current->GetModeId());
    EXPECT_EQ(plat::E_INVALIDARG, modes->ActivateMethod(kModeAlloy, 77));
}

TEST_F(ModeBeamSettingsTest, BeamLayoutFlagsComeFromTheMethod) {
    // Shipped: the alloy-plus method chooses its second beam itself; the alloy method does not.
    EXPECT_TRUE(Mode(kModeAlloyPlus)->HasSmartBeam());
    EXPECT_FALSE(Mode(kModeAlloy)->HasSmartBeam());
    auto soil = Mode(kModeSoil);
    ASSERT_EQ(3, soil->GetBeamCount());
    EXPECT_FALSE(soil->HasThirdBeam());
    soil->SetSectionValue(u"ThirdBeam", u"setting", plat::Variant::FromInt(1));
    EXPECT_TRUE(soil->HasThirdBeam());
    // A mode of two beams has no third one, whatever its method says.
    auto alloy = Mode(kModeAlloy);
    alloy->SetSectionValue(u"ThirdBeam", u"setting", plat::Variant::FromInt(1));
    EXPECT_FALSE(alloy->HasThirdBeam());
    EXPECT_TRUE(alloy->SupportsCollimation());
    EXPECT_FALSE(soil->SupportsCollimation());
}

TEST_F(ModeBeamSettingsTest, TheCollimationSwitchesAreStoredAtOnce) {
    {
        auto alloy = Mode(kModeAlloy);
        EXPECT_TRUE(alloy->IsCollimationAllowed());
        EXPECT_FALSE(alloy->GetCollimationOverwrite());
        ASSERT_EQ(plat::S_OK, alloy->SetCollimationAllowed(false));
        ASSERT_EQ(plat::S_OK, alloy->SetCollimationOverwrite(true));
    }
    Reopen();
    auto alloy = Mode(kModeAlloy);
    EXPECT_FALSE(alloy->IsCollimationAllowed());
    EXPECT_TRUE(alloy->GetCollimationOverwrite());
    EXPECT_TRUE(Mode(kModeAlloyPlus)->IsCollimationAllowed());
}
