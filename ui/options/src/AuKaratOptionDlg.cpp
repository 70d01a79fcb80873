// The karat page.
#include "options/AuKaratOptionDlg.h"
#include "pages/PageMakers.h"
#include "pages/SettingWrappers.h"
#include "pages/VariantConversions.h"
#include "platform/gui/Controls.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

// Sets how gold is shown in karats for one mode: on or off, the chemistry display and the number
// of decimals. The mode is the one the user settings name as last used, and each binding fetches
// it through LastMode when it reads or writes, so the page holds no mode of its own. A write sets
// the value on the mode and then saves the mode. The last two groups hang on KaratChosen, which
// both enables them and decides whether their writes do anything.
CAuKaratOptionDlg::CAuKaratOptionDlg(const PageContext& context, QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    page::RadioGroup(Body(), kKaratGroup, QStringLiteral("Au в каратах"),
                     {{kKaratOn, QStringLiteral("Вкл.")}, {kKaratOff, QStringLiteral("Выкл.")}}, Qt::Horizontal);
    page::RadioGroup(Body(), kChemistryGroup, QStringLiteral("Показ. ХимСостав"),
                     {{kChemistryOn, QStringLiteral("Вкл.")}, {kChemistryOff, QStringLiteral("Выкл.")}}, Qt::Horizontal);
    page::RadioGroup(Body(), kDecimalsGroup, QStringLiteral("Опция десятич.знаков"),
                     {{kDecimals0, QStringLiteral("0(Ex 22K)")},
                      {kDecimals1, QStringLiteral("1(Ex 22.4K)")},
                      {kDecimals2, QStringLiteral("2(Ex 22.45K)")}},
                     Qt::Horizontal);
    AddSaveButton(kSave, QStringLiteral("Сохр."));

    Bind(Binding::Choice(kKaratGroup,
                         SettingRef::FieldOf(
                             [this](plat::Variant& out) {
                                 QelPtr<QelMode> mode = LastMode();
                                 if (!mode) return false;
                                 // Brought to 1 or 0, the two numbers the radio map below knows.
                                 out = IntVariant(GetDisplayAuKaratSetting(mode.Get()) ? 1 : 0);
                                 return true;
                             },
                             [this](const plat::Variant& value) {
                                 QelPtr<QelMode> mode = LastMode();
                                 int on = 0;
                                 // The mode and the value are both checked before the mode is
                                 // touched, so a failed write leaves it as it was.
                                 if (!mode || FAILED(FromVariant(value, on))) return false;
                                 SetDisplayAuKaratSetting(mode.Get(), on != 0);
                                 return SUCCEEDED(mode->Save());
                             }),
                         {{1, kKaratOn}, {0, kKaratOff}}));
    // With karats off the other two keep what is stored.
    Bind(Binding::Choice(kChemistryGroup,
                         SettingRef::FieldOf(
                             [this](plat::Variant& out) {
                                 QelPtr<QelMode> mode = LastMode();
                                 if (!mode) return false;
                                 // Preset because the result of the read is not looked at: if the
                                 // property yields nothing, the group shows off.
                                 bool on = false;
                                 GetBoolProperty(mode.Get(), u"DisplayAuKaratChemistryOption", on);
                                 out = IntVariant(on ? 1 : 0);
                                 return true;
                             },
                             [this](const plat::Variant& value) {
                                 QelPtr<QelMode> mode = LastMode();
                                 int on = 0;
                                 if (!mode || FAILED(FromVariant(value, on))) return false;
                                 // Reports success, not failure: leaving the stored value alone is
                                 // the wanted outcome here, and the save of the page should not
                                 // fail over it.
                                 if (!KaratChosen()) return true;
                                 // The mode is saved only after the property was accepted; either
                                 // step failing makes the write fail.
                                 return SUCCEEDED(SetBoolProperty(mode.Get(), u"DisplayAuKaratChemistryOption", on != 0)) &&
                                        SUCCEEDED(mode->Save());
                             }),
                         {{1, kChemistryOn}, {0, kChemistryOff}}));
    Bind(Binding::Choice(kDecimalsGroup,
                         SettingRef::FieldOf(
                             [this](plat::Variant& out) {
                                 QelPtr<QelMode> mode = LastMode();
                                 if (!mode) return false;
                                 int decimals = 0;
                                 GetIntProperty(mode.Get(), u"DisplayAuKaratDecimalOption", decimals);
                                 // Only 0, 1 and 2 have a radio. A stored 2 is shown as 2, while a
                                 // stored 3 or -1 is shown as 0. Reading does not correct the
                                 // stored number.
                                 out = IntVariant(decimals >= 0 && decimals <= 2 ? decimals : 0);
                                 return true;
                             },
                             [this](const plat::Variant& value) {
                                 QelPtr<QelMode> mode = LastMode();
                                 int decimals = 0;
                                 if (!mode || FAILED(FromVariant(value, decimals))) return false;
                                 // With 2 decimals stored and karats switched off, a save leaves
                                 // the 2 in place, and it is there again when karats are switched
                                 // back on.
                                 if (!KaratChosen()) return true;
                                 return SUCCEEDED(SetIntProperty(mode.Get(), u"DisplayAuKaratDecimalOption", decimals)) &&
                                        SUCCEEDED(mode->Save());
                             }),
                         {{0, kDecimals0}, {1, kDecimals1}, {2, kDecimals2}})
             .Fallback(kDecimals0));
    // The same test as in the two writes, so a group that is greyed out is also one that is not
    // written.
    EnableWhen(kChemistryGroup, [this] { return KaratChosen(); });
    EnableWhen(kDecimalsGroup, [this] { return KaratChosen(); });
}

// Finds the mode by the id kept under "LastMode" in the user's UI settings. The default id serves
// both when the setting is absent and when there is no system to ask. The result can be empty, so
// each caller tests it first. As the setting is read on each call, a read and a later write may
// meet different modes if it changes in between.
QelPtr<QelMode> CAuKaratOptionDlg::LastMode() const {
    QelSystem* system = Context().system;
    const int id = system ? system->GetSettingInt(u"user", u"UI", u"LastMode", kDefaultLastMode) : kDefaultLastMode;
    return ModeOf(Context(), id);
}
