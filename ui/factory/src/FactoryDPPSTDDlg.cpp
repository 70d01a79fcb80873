// The DPP standard settings page.
#include "factory/FactoryDPPSTDDlg.h"
#include "pages/BaseForm.h"
#include "pages/PageText.h"
#include "common/Elements.h"
#include "factory/FactoryFields.h"
#include "pages/PageMakers.h"
#include "pages/VariantConversions.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <sstream>

namespace {
// These two numbers go to DppParameter. Ranges also uses 2 and 3, but those go to
// InstrumentParameter, which calls other methods of the system, so the equal numbers don't clash.
constexpr int kGainParameter = 2;
constexpr int kRcDecayParameter = 3;
constexpr int kDetectorChanged = 610;
constexpr int kApplyingDefaults = 611;
constexpr int kNoDefaults = 612;
} // namespace

// Each row holds the control, its instrument parameter number, the lowest and highest value, and
// the string shown on refusal. For example, 150 typed into kPeak1 lies outside 200 to 400 and is
// refused with string 596. The parameter numbers don't follow the row order, so a new row needs
// its own number rather than the next one. The table is built once and lives until the program
// ends, so the returned reference stays valid.
const std::array<CFactoryDPPSTDDlg::Range, 6>& CFactoryDPPSTDDlg::Ranges() {
    static const std::array<Range, 6> ranges = {{{kPeak1, 0, 200, 400, 596},
                                                 {kPeak2, 1, 650, 1000, 597},
                                                 {kTargetRate, 3, 500, 80000, 598},
                                                 {kResolution, 2, 120, 400, 599},
                                                 {kAnalysisTime, 8, 10000, 120000, 600},
                                                 {kPause, 9, 2, 24, 601}}};
    return ranges;
}

// The controls are made first, each with its id, and the bindings then refer to the fields by
// those same ids. No value is read here: EnterPage fills the page each time it is shown.
CFactoryDPPSTDDlg::CFactoryDPPSTDDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    auto* check = new QGroupBox(QStringLiteral("Cal Check"), this);
    auto* checkForm = new QFormLayout(check);
    const struct {
        int control;
        const char16_t* label;
        int prompt;
    } fields[] = {{kPeak1, u"Макс 1 Bin", 602},         {kPeak2, u"Макс 2 Bin", 603},  {kTargetRate, u"Цель CPS", 604},
                  {kResolution, u"Разрешение", 605},      {kAnalysisTime, u"Время анализа (мс)", 606},
                  {kPause, u"Пауза (ч)", 607}};
    // The strings 602 to 607 are the fields' prompts; the refusal messages come from Ranges
    // instead.
    for (const auto& f : fields)
        page::EditRow(checkForm, QString::fromUtf16(f.label), f.control, context_.String(f.prompt));
    auto* dpp = new QGroupBox(QStringLiteral("DPP"), this);
    auto* dppForm = new QFormLayout(dpp);
    page::EditRow(dppForm, QStringLiteral("Усиление"), kGain, context_.String(608));
    page::EditRow(dppForm, QStringLiteral("Затух.RC "), kRcDecay, context_.String(609));

    auto* info = new QGridLayout;
    // Makes one read-only line of the information grid and returns its value label, which
    // EnterPage fills. These labels have no binding, so a save doesn't touch them.
    auto shown = [this, info](int control, const QString& label, int row) {
        info->addWidget(new QLabel(label, this), row, 0);
        auto* value = new QLabel(this);
        plat::gui::SetControlId(value, control);
        value->setFont(SetupFont16());
        info->addWidget(value, row, 1);
        return value;
    };
    anode_ = shown(kAnode, QStringLiteral("Анод трубки"), 0);
    detector_ = shown(kDetector, QStringLiteral("Детектор"), 1);
    slope_ = shown(kSlope, QStringLiteral("Уклон"), 2);
    serial_ = shown(kSerial, QStringLiteral("Серийный #"), 3);
    auto* dppColumn = new QVBoxLayout;
    dppColumn->addWidget(dpp);
    dppColumn->addLayout(info);
    dppColumn->addStretch(1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(check, 1);
    groups->addLayout(dppColumn, 1);

    auto* save = factory::MakeButton(this, kSaveButton, QStringLiteral("Сохр."));
    auto* back = factory::MakeButton(this, kBackButton, QStringLiteral("Назад"));
    auto* defaults = factory::MakeButton(this, kDefaultsButton, QStringLiteral("Загр.установки по умолч.для детектора"));
    for (CK73Button* b : {save, back, defaults}) b->setFont(SetupFont16());
    QHBoxLayout* buttons = factory::ButtonRow(back, save, defaults);
    auto* page = new QVBoxLayout(this);
    page->addLayout(groups, 1);
    page->addLayout(buttons);
    m_bUseSetupFonts = false;
    // Each checked field in its order, with its own message; the DPP's two are any number.
    for (const Range& r : Ranges())
        bindings_.Bind(Binding::Double(r.control, factory::InstrumentParameter(context_, r.parameter)).Range(r.low, r.high).Refusal(r.message));
    bindings_.Bind(Binding::Double(kGain, factory::DppParameter(context_, kGainParameter)));
    bindings_.Bind(Binding::Double(kRcDecay, factory::DppParameter(context_, kRcDecayParameter)));
    connect(save, &QAbstractButton::clicked, this, &CFactoryDPPSTDDlg::OnSave);
    connect(defaults, &QAbstractButton::clicked, this, &CFactoryDPPSTDDlg::OnLoadDefaults);
    // Leaving this way doesn't call Save, so typed values that were not saved are not written.
    // Without a container there is no page to go to and the click does nothing.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
    });
}

// The fields are filled before CheckDetector runs, so any message it shows appears over a filled
// page. If CheckDetector loads defaults, OnLoadDefaults fills the fields again. The labels are set
// last and so describe the detector after that step.
bool CFactoryDPPSTDDlg::EnterPage() {
    QelSystem* system = context_.system;
    // Hidden while the on-screen keyboard is on (the touch layout).
    if (QWidget* defaults = plat::gui::FindControl<QWidget>(this, kDefaultsButton))
        defaults->setVisible(!CBaseForm::IsTouchPlatform());
    bindings_.Fill();
    CheckDetector();
    QelMeasurementControl* control = context_.MeasurementControl();
    anode_->setText(control ? Q(ElementSymbol(control->GetAnodeElement(), false, false)) : QString());
    std::u16string name;
    if (control) control->GetDetectorName(name);
    detector_->setText(Q(name));
    // The stream's default format drops trailing zeros and keeps up to six significant digits, so
    // 0.02 shows as "0.02" and not "0.020000". Without a system the label shows "0".
    std::ostringstream slope;
    slope << (system ? system->GetEnergySlope() : 0.0f);
    slope_->setText(QString::fromStdString(slope.str()));
    // Pads to six digits: 1234 shows as "001234", and a missing control gives "000000".
    serial_->setText(Q(plat::Format(u"%06d", control ? control->GetSerialNumber() : 0)));
    return true;
}

// Compares the connected detector's pair of ids with the stored pair. A stored first id of 0 or an
// equal pair needs nothing. A differing pair with -1 stored loads the defaults; any other
// difference only brings a message. For example, stored 5/1 against connected 5/2 differs in the
// second id alone and still brings the message. Without a control the connected ids count as 0/0.
void CFactoryDPPSTDDlg::CheckDetector() {
    QelMeasurementControl* control = context_.MeasurementControl();
    const int a = control ? control->GetDetectorIdA() : 0;
    const int b = control ? control->GetDetectorIdB() : 0;
    QelSystem* system = context_.system;
    if (!system) return;
    const int storedA = system->GetStoredDetectorIdA();
    const int storedB = system->GetStoredDetectorIdB();
    if (storedA == 0 || (storedA == a && storedB == b)) return;
    if (storedA == -1)
        OnLoadDefaults();
    else
        context_.Ask(this, context_.String(kDetectorChanged), u"", plat::gui::MB_OK);
}

// Reached from the button and from CheckDetector. The message with the detector's name offers only
// OK and its answer is not used, so it announces the change and doesn't ask for consent.
void CFactoryDPPSTDDlg::OnLoadDefaults() {
    QelMeasurementControl* control = context_.MeasurementControl();
    std::u16string name;
    if (control) control->GetDetectorName(name);
    context_.Ask(this, plat::Format(context_.String(kApplyingDefaults).c_str(), name.c_str()), u"", plat::gui::MB_OK);
    const int a = control ? control->GetDetectorIdA() : 0;
    const int b = control ? control->GetDetectorIdB() : 0;
    const bool flag = control && control->GetDetectorFlag();
    // A missing system ends in the same message as a detector without defaults, because the test
    // stops before the call.
    if (!context_.system || !context_.system->ApplyDetectorDefaults(a, b, flag))
        context_.Ask(this, context_.String(kNoDefaults), u"", plat::gui::MB_OK);
    // The flag is also false without a control, so the setting is then written as well. With no
    // current mode the step is skipped.
    if (!flag)
        if (QelPtr<QelMode> mode = context_.CurrentMode()) mode->SetSettingInt(u"factory", u"general", u"VacuumPressureLevel", -1);
    // The fields show the defaults now in place, so a save keeps them.
    bindings_.Fill();
}

void CFactoryDPPSTDDlg::OnSave() { bindings_.Save(); }
