// The alloy-plus mode's beam state and second-beam condition.
#include "options/AlloyPlusCtl.h"
#include "calc/CalculationModule.h"
#include "options/OptionPage.h"
#include "pages/SettingWrappers.h"
#include "pages/VariantConversions.h"
#include "platform/gui/Controls.h"
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>

namespace {
constexpr int kTwoBeamsString = 455;
constexpr int kOneBeamString = 456;
constexpr int kOneBeamNoLightString = 457;
constexpr int kGroupString = 461;
constexpr int kFactoryLevel = 0;
} // namespace

int CAlloyPlusCtl::StateOf(bool alMode, int strategy) {
    switch (strategy) {
    case 0: return alMode ? 1 : 0;
    case 1: return 2;
    case 3: return 3;
    default: return 0;
    }
}

std::pair<bool, int> CAlloyPlusCtl::ModeAndStrategyOf(int state) {
    switch (state) {
    case 1: return {true, 0};
    case 2: return {true, 1};
    case 3: return {true, 3};
    default: return {false, 0};
    }
}

CAlloyPlusCtl::CAlloyPlusCtl(const PageContext& context, QWidget* parent) : COptionPart(context, kDialogId, parent) {
    // The two groups side by side: the touch screen has no height to spare.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QGroupBox* strategy = AddGroup(layout, kStrategyGroup, {});
    for (int id : {kOneBeamNoLight, kOneBeam, kTwoBeams}) AddRadio(strategy, id, {});
    AddRadio(strategy, kSmartSort, QStringLiteral("Умн.сорт-ка"));
    QGroupBox* condition = AddGroup(layout, kConditionGroup, QStringLiteral("Условия 2го Луча"));
    AddRadio(condition, kCondition13kV, QStringLiteral("13 кВ"));
    AddRadio(condition, kCondition8kV, QStringLiteral("8 кВ"));
    AddRadio(condition, kConditionSmart, QStringLiteral("УмныйВыбор"));

    Bindings().Bind(Binding::Choice(kStrategyGroup,
                                    SettingRef::FieldOf(
                                        [this](plat::Variant& out) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloyPlus);
                                            if (!mode) return false;
                                            out = IntVariant(StateOf(mode->GetAlMode(0), mode->GetSortMode()));
                                            return true;
                                        },
                                        [this](const plat::Variant& value) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloyPlus);
                                            int state = 0;
                                            if (!mode || FAILED(FromVariant(value, state))) return false;
                                            const auto [alMode, strategy] = ModeAndStrategyOf(state);
                                            if (FAILED(mode->SetSortMode(strategy))) return false;
                                            return StoreAlMode(Context(), mode.Get(), alMode);
                                        }),
                                    {{0, kOneBeamNoLight}, {1, kOneBeam}, {2, kTwoBeams}, {3, kSmartSort}})
                        .Fallback(kOneBeamNoLight));
    Bindings().Bind(Binding::Choice(kConditionGroup,
                                    SettingRef::FieldOf(
                                        [this](plat::Variant& out) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloyPlus);
                                            if (!mode) return false;
                                            out = IntVariant(mode->GetSecondBeamCondition());
                                            return true;
                                        },
                                        [this](const plat::Variant& value) {
                                            // Below the factory level the condition is neither shown nor stored.
                                            if (Context().LoginLevel() != kFactoryLevel) return true;
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloyPlus);
                                            int condition = 0;
                                            if (!mode || FAILED(FromVariant(value, condition))) return false;
                                            return SUCCEEDED(mode->SetSecondBeamCondition(condition)) &&
                                                   SUCCEEDED(mode->Save());
                                        }),
                                    {{0, kCondition13kV}, {1, kCondition8kV}, {2, kConditionSmart}})
                        .Fallback(kConditionSmart));
}

void CAlloyPlusCtl::Fill() {
    SetCaption(kOneBeamNoLight, kOneBeamNoLightString);
    SetCaption(kOneBeam, kOneBeamString);
    SetCaption(kTwoBeams, kTwoBeamsString);
    SetCaption(kStrategyGroup, kGroupString);
    plat::gui::FindControl<QGroupBox>(this, kConditionGroup)->setVisible(Context().LoginLevel() == kFactoryLevel);
    Bindings().Fill();
}

void CAlloyPlusCtl::Store() { Bindings().Save(); }
