// The alloy mode's SmartBeam and Al mode.
#include "options/AlloyCtl.h"
#include "calc/CalculationModule.h"
#include "options/OptionPage.h"
#include "pages/SettingWrappers.h"
#include "platform/gui/Controls.h"
#include "pages/VariantConversions.h"
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>

namespace {
constexpr int kSmartBeamOffString = 58112;
constexpr int kFastSortString = 459;
constexpr int kPrecisionString = 458;
constexpr int kSmartBeamGroupString = 462;
// SmartBeam needs the mode's second beam.
constexpr int kSmartBeamBeam = 2;
} // namespace

CAlloyCtl::CAlloyCtl(const PageContext& context, QWidget* parent) : COptionPart(context, kDialogId, parent) {
    // The two groups side by side: the touch screen has no height to spare.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QGroupBox* smart = AddGroup(layout, kSmartBeamGroup, {});
    for (int id : {kSmartBeamOff, kFastSort, kPrecision}) AddRadio(smart, id, {});
    QGroupBox* al = AddGroup(layout, kAlModeGroup, QStringLiteral("Режим Al"));
    AddRadio(al, kAlModeOn, QStringLiteral("Вкл.  "));
    AddRadio(al, kAlModeOff, QStringLiteral("Выкл."));

    Bindings().Bind(Binding::Choice(kSmartBeamGroup,
                                    SettingRef::FieldOf(
                                        [this](plat::Variant& out) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloy);
                                            int value = mode && smartBeamAvailable_ ? GetSmartBeamSetting(mode.Get()) : 0;
                                            out = IntVariant(value >= 0 && value <= 2 ? value : 0);
                                            return true;
                                        },
                                        [this](const plat::Variant& value) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloy);
                                            int setting = 0;
                                            if (!mode || FAILED(FromVariant(value, setting))) return false;
                                            SetSmartBeamSetting(mode.Get(), smartBeamAvailable_ ? setting : 0);
                                            return true;
                                        }),
                                    {{0, kSmartBeamOff}, {1, kFastSort}, {2, kPrecision}})
                        .Fallback(kSmartBeamOff));
    Bindings().Bind(Binding::Choice(kAlModeGroup,
                                    SettingRef::FieldOf(
                                        [this](plat::Variant& out) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloy);
                                            if (!mode) return false;
                                            out = IntVariant(mode->GetAlMode(0) ? 1 : 0);
                                            return true;
                                        },
                                        [this](const plat::Variant& value) {
                                            QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloy);
                                            int on = 0;
                                            if (!mode || FAILED(FromVariant(value, on))) return false;
                                            return StoreAlMode(Context(), mode.Get(), on != 0);
                                        }),
                                    {{1, kAlModeOn}, {0, kAlModeOff}}));
    Bindings().EnableWhen(kSmartBeamGroup, [this] { return smartBeamAvailable_; });
}

void CAlloyCtl::Fill() {
    QelPtr<QelMode> mode = ModeOf(Context(), kModeAlloy);
    int minMs = 0, maxMs = 0, timeType = 0;
    smartBeamAvailable_ = mode && SUCCEEDED(mode->GetBeamTimes(kSmartBeamBeam, &minMs, &maxMs, &timeType));
    SetCaption(kSmartBeamOff, kSmartBeamOffString);
    SetCaption(kFastSort, kFastSortString);
    SetCaption(kPrecision, kPrecisionString);
    SetCaption(kSmartBeamGroup, kSmartBeamGroupString);
    Bindings().Fill();
}

void CAlloyCtl::Store() { Bindings().Save(); }
