// The hardware and miscellaneous settings page.
#include "factory/FactoryHardwareMiscDlg.h"
#include "common/NumberFormat.h"
#include "factory/CalculationSettingsModes.h"
#include "factory/FactoryFields.h"
#include "interfaces/QelFactoryHardware.h"
#include "pages/EditField.h"
#include "pages/Collimation.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "pages/PageMakers.h"
#include "pages/PageText.h"
#include "pages/SettingKeys.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// One mSv counts as 100 mR, so 50 mSv is held as 5000 mR.
constexpr int kMilliRoentgenPerMilliSievert = 100;
// This list, kHardwareFields, kRules and row_ share one index: entry 1 is TempMax in all of them.
// A new column needs an entry at the same place in each, and its name in the query of
// LoadHardwareRow.
constexpr const char16_t* kHardwareColumns[] = {u"TempMin", u"TempMax", u"SetRate", u"FirstDataDelay",
                                                u"DPPAcquisitionDelay"};
// The two temperatures must stay first, because the range check in DeclareHardwareRow looks at
// changed[0] and changed[1].
constexpr int kHardwareFields[] = {CFactoryHardwareMiscDlg::kTempMin, CFactoryHardwareMiscDlg::kTempMax,
                                   CFactoryHardwareMiscDlg::kSetRate, CFactoryHardwareMiscDlg::kFirstDataDelay,
                                   CFactoryHardwareMiscDlg::kDppDelay};
// The system values behind the administrator checks.
constexpr std::pair<int, int> kAdminValues[] = {{CFactoryHardwareMiscDlg::kAuCarat, keys::SystemGoldKarat},
                                                {CFactoryHardwareMiscDlg::kGoldPurity, keys::SystemGoldFineness},
                                                {CFactoryHardwareMiscDlg::kPlatingSignal, keys::SystemGoldPlatingWarning},
                                                {CFactoryHardwareMiscDlg::kPmUserFactors, keys::SystemPmUserFactors},
                                                {CFactoryHardwareMiscDlg::kShowError, keys::SystemShowError}};
// The named settings of the miscellaneous checks (store "user").
struct NamedSwitch {
    int control;
    const char16_t* section;
    const char16_t* key;
};
constexpr NamedSwitch kMiscSettings[] = {{CFactoryHardwareMiscDlg::kRegression, u"Tools", u"Regression"},
                                         {CFactoryHardwareMiscDlg::kSimulatedSpectrum, u"debug", u"SimulatedSpc"},
                                         {CFactoryHardwareMiscDlg::kSuppressSpectra, u"MiscSettings", u"SuppressSpc"}};
// The acoustic signals by index.
constexpr std::pair<int, int> kSignals[] = {{CFactoryHardwareMiscDlg::kSignalTestStart, 1},
                                            {CFactoryHardwareMiscDlg::kSignalContinuous, 2},
                                            {CFactoryHardwareMiscDlg::kSignalTestEnd, 3}};
// The high-voltage radios and their options, in the order the last one on wins.
constexpr std::pair<int, int> kOptions[] = {{CFactoryHardwareMiscDlg::kTestStandRequired, 1},
                                            {CFactoryHardwareMiscDlg::kShieldOrStand, 2},
                                            {CFactoryHardwareMiscDlg::kMonitorAndWarn, 0}};


} // namespace

// The page keeps two sets of bindings. Those in bindings_ wait for the save button, while those in
// collimation_ write on the click and are filled again whenever another mode is chosen in the
// list.
CFactoryHardwareMiscDlg::CFactoryHardwareMiscDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context), store_(context), bindings_(*this, store_, context),
      collimation_(*this, store_, context) {
    Build();
    Declare();
}

// Few controls are kept as members; the others are found again by id through Check and Field. A
// control made here without its id would be out of reach for the bindings and the slots.
void CFactoryHardwareMiscDlg::Build() {
    // Boxes made through this helper go into groups_, which EnterPage disables while there is no
    // current mode.
    auto group = [this](const QString& title) {
        auto* g = new QGroupBox(title, this);
        groups_.push_back(g);
        return g;
    };
    auto tight = [](QLayout* layout) {
        layout->setSpacing(2);
        layout->setContentsMargins(6, 4, 6, 4);
    };
    // The 50 kV radios are switched by the page itself: none excludes the others.
    auto radio = [](int id, const char16_t* text) {
        QRadioButton* r = page::Radio(static_cast<QBoxLayout*>(nullptr), id, Q(text));
        // The unit radios of the dose row end up in the same group box. Qt treats auto-exclusive
        // radios with one parent as a single set, so without this line choosing a unit would
        // switch the chosen option off.
        r->setAutoExclusive(false);
        return r;
    };
    auto field = [this](QFormLayout* form, const char* label, int id, int prompt) {
        page::EditRow(form, QString::fromUtf8(label), id, context_.String(prompt));
    };

    QGroupBox* admin = group(QStringLiteral("Админ. предпочт."));
    auto* adminLayout = new QVBoxLayout(admin);
    for (auto [id, text] : {std::pair{kAuCarat, u"Au Карат"}, std::pair{kGoldPurity, u"Чистота золота (караты)"},
                            std::pair{kPlatingSignal, u"Показ. сигнал позолоты"}, std::pair{kEditTestLabel, u"Ред. ЗаголовокТеста"},
                            std::pair{kShowError, u"Показать ошибку"}, std::pair{kLiveAverage, u"Текущ.средняя"},
                            std::pair{kHistoryAverage, u"Предыд.средняя"}, std::pair{kPmUserFactors, u"Enable PM User Factors"}})
        page::Check(adminLayout, id, Q(text));
    QGroupBox* misc = group(QStringLiteral("Разные настройки"));
    auto* miscLayout = new QVBoxLayout(misc);
    for (auto [id, text] : {std::pair{kRegression, u"Инстр. регрессии"}, std::pair{kSimulatedSpectrum, u"Искусственный спектр"},
                            std::pair{kRohsCoating, u"RoHS: Pb в покрытии"}, std::pair{kBluetooth, u"Передача ч/з Bluetooth "},
                            std::pair{kSuppressSpectra, u"Не отображать спектры"}})
        page::Check(miscLayout, id, Q(text));

    QGroupBox* highVoltage = group(QStringLiteral("Опции 50kV"));
    auto* hvLayout = new QGridLayout(highVoltage);
    hvLayout->addWidget(radio(kTestStandRequired, u"Необх. наст.тест.стенд"), 0, 0);
    hvLayout->addWidget(radio(kShieldOrStand, u"Необх.Защит.Экран или Тест.Стенд"), 1, 0);
    hvLayout->addWidget(radio(kMonitorAndWarn, u"Контрол. использ. и предупрежд."), 2, 0);
    hvLayout->addWidget(new QLabel(QStringLiteral("Макс.допустим.годовая доза:"), this), 3, 0);
    auto* doseRow = new QHBoxLayout;
    QLineEdit* dose = page::Tag(CreateEditField(this, {}), kMaxDose);
    dose->setMinimumWidth(dose->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    doseRow->addWidget(dose, 1);
    QRadioButton* mR = page::Radio(doseRow, kUnitMilliRoentgen, QStringLiteral("мР"));
    QRadioButton* mSv = page::Radio(doseRow, kUnitMilliSievert, QStringLiteral("мЗв"));
    hvLayout->addLayout(doseRow, 3, 1);
    hvLayout->addWidget(new QLabel(QStringLiteral("Процент годовой дозы:"), this), 4, 0);
    QLineEdit* percent = page::Tag(CreateEditField(this, {}), kDosePercent);
    // ShowPercent computes this field from the exposure counter and the dose limit. It has no
    // binding, so it is not stored.
    percent->setReadOnly(true);
    hvLayout->addWidget(percent, 4, 1);

    QGroupBox* temperature = group(QStringLiteral("Пределы. темп. БлокаПит"));
    auto* tempForm = new QFormLayout(temperature);
    field(tempForm, "Мин Темп. (C)", kTempMin, 1873);
    field(tempForm, "Макс Темп. (C)", kTempMax, 1874);
    QGroupBox* hardware = group(QStringLiteral("Настр.Оборуд-ия"));
    auto* hwForm = new QFormLayout(hardware);
    field(hwForm, "Задать коэфф.", kSetRate, 1875);
    field(hwForm, "Уст. давл-ие вакуума", kVacuum, 1876);
    field(hwForm, "Задерж. сбора данных", kFirstDataDelay, 1877);
    field(hwForm, "DPP Задержка", kDppDelay, 1878);
    mca_ = page::Tag(new QComboBox(this), kMcaTransfer);
    // The order of the entries matters: Declare binds the default 0, which stands for the first of
    // these four.
    for (int id = 811; id <= 814; ++id) mca_->addItem(Q(context_.String(id)));
    hwForm->addRow(new QLabel(QStringLiteral("Передача данныхMCA"), this));
    hwForm->addRow(mca_);
    hwForm->addRow(page::Tag(new QCheckBox(QStringLiteral("Коррект.подсчет"), this), kCountCorrection));
    QGroupBox* acoustic = group(QStringLiteral("Акустич. X-ray"));
    auto* acousticLayout = new QHBoxLayout(acoustic);
    page::Check(acousticLayout, kSignalContinuous, QStringLiteral("Продолж."));
    page::Check(acousticLayout, kSignalTestStart, QStringLiteral("Начало теста"));
    page::Check(acousticLayout, kSignalTestEnd, QStringLiteral("Конец теста"));

    // The collimation group is never disabled: it is not among groups_.
    auto* collimation = new QGroupBox(QStringLiteral("Коллимация"), this);
    auto* colLayout = new QFormLayout(collimation);
    collimationMode_ = page::Tag(new QComboBox(this), kCollimationMode);
    colLayout->addRow(QStringLiteral("Режим:"), collimationMode_);
    colLayout->addRow(page::Tag(new QCheckBox(QStringLiteral("Допустим."), this), kCollimationAllowed));
    colLayout->addRow(page::Tag(new QCheckBox(QStringLiteral("Перезап. во всех конфиг."), this), kCollimationOverwrite));

    for (QWidget* w : std::initializer_list<QWidget*>{mca_, collimationMode_}) w->setFont(SetupFont16());
    // Finding the fields by id works already here, since each group box was made as a child of the
    // page and its form layout puts the rows into that box.
    for (int id : kHardwareFields) Field(id)->setFont(SetupFont16());
    Field(kVacuum)->setFont(SetupFont16());

    // Three columns above, the 50 kV group across two of them below: the page fits the touch
    // screen's page area beside the container's list.
    auto* doseColumn50 = new QVBoxLayout;
    doseColumn50->addWidget(highVoltage);
    doseColumn50->addWidget(acoustic);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(temperature);
    rightColumn->addWidget(collimation);
    auto* columns = new QGridLayout;
    columns->setSpacing(4);
    columns->addWidget(admin, 0, 0);
    columns->addWidget(misc, 0, 1);
    columns->addWidget(hardware, 0, 2);
    columns->addLayout(doseColumn50, 1, 0, 1, 2);
    columns->addLayout(rightColumn, 1, 2);
    // Row 2 is empty and takes the spare height, so the boxes above it are not stretched.
    columns->setRowStretch(2, 1);
    auto* save = factory::MakeButton(this, kSaveButton, QStringLiteral("Сохранить"));
    auto* back = factory::MakeButton(this, kBackButton, QStringLiteral("Назад"));
    QHBoxLayout* buttons = factory::ButtonRow(back, save);
    // Runs after the last box is made, so that it reaches all of them, including the collimation
    // box that is not in groups_.
    for (QGroupBox* g : findChildren<QGroupBox*>())
        if (g->layout()) tight(g->layout());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    page->addLayout(columns, 1);
    page->addLayout(buttons);

    connect(save, &QAbstractButton::clicked, this, [this] { OnSave(); });
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
    });
    // Uses toggled and not clicked, so a change made by filling the page switches the purity check
    // as well as one made by the user.
    connect(Check(kAuCarat), &QAbstractButton::toggled, this, [this](bool on) { Check(kGoldPurity)->setEnabled(on); });
    // Without the streaming component a tick is taken back at once. As clicked comes from the
    // user's action and not from setChecked, this doesn't start itself again.
    connect(Check(kBluetooth), &QAbstractButton::clicked, this, [this] {
        if (!streaming_) Check(kBluetooth)->setChecked(false);
    });
    // Both radios share one slot. With clicked a change of unit runs it once; toggled would fire
    // for the radio going off as well as for the one going on.
    connect(mR, &QAbstractButton::clicked, this, &CFactoryHardwareMiscDlg::OnUnitClicked);
    connect(mSv, &QAbstractButton::clicked, this, &CFactoryHardwareMiscDlg::OnUnitClicked);
    // The dose and its percentage follow when the field is left or Enter is pressed, not with each
    // key.
    connect(dose, &QLineEdit::editingFinished, this, &CFactoryHardwareMiscDlg::ReadDose);
    connect(collimationMode_, &QComboBox::currentIndexChanged, this, [this](int) { ShowCollimation(); });
}

// The page's code uses the result of Check and Field without testing it, so the id must belong to
// a control that Build makes, and of the matching kind.
QAbstractButton* CFactoryHardwareMiscDlg::Check(int id) const { return plat::gui::FindControl<QAbstractButton>(this, id); }
QLineEdit* CFactoryHardwareMiscDlg::Field(int id) const { return plat::gui::FindControl<QLineEdit>(this, id); }

// Prefers the mode manager's selected mode and falls back to the current one when there is no
// manager, the call fails or nothing is selected. The result can still be null, so callers must
// test it.
QelPtr<QelMode> CFactoryHardwareMiscDlg::SelectedMode() const {
    QelPtr<QelMode> mode;
    if (context_.modeManager && plat::Failed(context_.modeManager->GetSelectedMode(mode.Out()))) mode.Reset();
    return mode ? mode : context_.CurrentMode();
}

// Goes from the list's position to a mode in two steps. If the second entry is shown and
// collimationModes_[1] is 3, the id asked for is CalculationSettingsModes[3]. An empty list has
// position -1 and gives null, which CollimationSwitch handles.
QelPtr<QelMode> CFactoryHardwareMiscDlg::CollimationMode() const {
    const int index = collimationMode_->currentIndex();
    QelPtr<QelMode> mode;
    if (index < 0 || index >= static_cast<int>(collimationModes_.size()) || !context_.modeManager) return mode;
    if (plat::Failed(context_.modeManager->GetMode(mode.Out(), CalculationSettingsModes[collimationModes_[index]])))
        mode.Reset();
    return mode;
}

// The order matters. The fill reads streaming_ through the Bluetooth check's gate, and row_ and
// countCorrection_ for the hardware fields, so all three must be set before it. Without a system
// the page is not filled and false is returned.
bool CFactoryHardwareMiscDlg::EnterPage() {
    QelSystem* system = context_.system;
    if (!system) return false;
    QelComponentRegistry* registry = context_.componentRegistry;
    streaming_ = registry && registry->IsComponentAvailable(kStreamingComponentId);
    LoadHardwareRow();
    bindings_.Fill();
    FillCollimation();
    // Without a current mode the boxes in groups_ are filled but can't be used, and the percentage
    // is not worked out here.
    const bool hasMode = static_cast<bool>(context_.CurrentMode());
    for (QGroupBox* g : groups_) g->setEnabled(hasMode);
    if (hasMode) {
        // The toggled signal comes only when the state changes. If the fill leaves the karat check
        // as it was, no signal arrives, so the purity check is set here in any case.
        Check(kGoldPurity)->setEnabled(Check(kAuCarat)->isChecked());
        ReadDose();
    }
    return true;
}

// Binds a check to a number among the mode's settings: any value other than 0 reads as on, and 1
// or 0 is written. The gate is passed as a pointer because Declare runs in the constructor, while
// streaming_ gets its value only in EnterPage; the closures look at it on each call. A null gate
// counts as open.
SettingRef CFactoryHardwareMiscDlg::ModeSwitch(const char16_t* key, bool* gate) const {
    return SettingRef::FieldOf(
        [this, key, gate](plat::Variant& out) {
            QelPtr<QelMode> mode = SelectedMode();
            out = plat::Variant::FromBool((!gate || *gate) && mode && mode->GetSettingInt(u"user", u"MiscSettings", key, 0) != 0);
            return true;
        },
        [this, key, gate](const plat::Variant& value) {
            bool on = false;
            QelPtr<QelMode> mode = context_.CurrentMode();
            // Having nowhere to store the switch counts as success, so a missing mode or a closed
            // gate doesn't make the write fail.
            if (!mode || (gate && !*gate)) return true;
            return SUCCEEDED(FromVariant(value, on)) && plat::Succeeded(mode->SetSettingInt(u"user", u"MiscSettings", key, on ? 1 : 0));
        });
}

// Runs once, from the constructor. The closures keep the page and look up modes and values when
// they are called, so each fill or save works with the state of that moment.
void CFactoryHardwareMiscDlg::Declare() {
    for (auto [control, value] : kAdminValues) bindings_.Bind(Binding::Bool(control, SettingRef::System(value)));
    bindings_.Bind(Binding::Bool(kEditTestLabel, ModeSwitch(u"PostTestTestLabelEdit")));
    bindings_.Bind(Binding::Bool(kLiveAverage, SettingRef::Setting(u"General", u"User1", u"SupportLiveAverage")));
    bindings_.Bind(Binding::Bool(kHistoryAverage, SettingRef::Setting(u"General", u"User1", u"SupportHistAverage")));
    for (const NamedSwitch& s : kMiscSettings) bindings_.Bind(Binding::Bool(s.control, SettingRef::Setting(s.section, u"user", s.key)));
    bindings_.Bind(Binding::Bool(kRohsCoating, SettingRef::System(keys::SystemPbInCoating)));
    bindings_.Bind(Binding::Bool(kBluetooth, ModeSwitch(u"BTStream", &streaming_)));
    DeclareDose();
    DeclareHardwareRow();
    DeclareCollimation();
    // °C of the power supply's range above; the vacuum gauge's units here.
    bindings_.Bind(Binding::Int(kVacuum, SettingRef::System(keys::SystemVacuumPressure)).Range(0, 1.0e6).Named(u"Уст. давл-ие вакуума"));
    // This check shows a member and not a stored setting: LoadHardwareRow sets countCorrection_
    // from the CountsDebug column before the fill.
    bindings_.Bind(Binding::Bool(kCountCorrection, SettingRef::FieldOf(
                                                       [this](plat::Variant& out) {
                                                           out = plat::Variant::FromBool(countCorrection_);
                                                           return true;
                                                       },
                                                       [this](const plat::Variant& value) {
                                                           bool on = false;
                                                           if (FAILED(FromVariant(value, on))) return false;
                                                           // The board's debug value is sent only when it changes.
                                                           if (on == countCorrection_) return true;
                                                           if (!context_.system || plat::Failed(context_.system->SetDebugValue(0, on ? 1.0 : 0.0))) return false;
                                                           // Remembered only after the board took the value, so
                                                           // a failed send is not mistaken for a finished one
                                                           // by the comparison above.
                                                           countCorrection_ = on;
                                                           return true;
                                                       })));
    // No stored transfer type is the first.
    bindings_.Bind(Binding::Combo(kMcaTransfer, SettingRef::Setting(u"Hardware", u"User1", u"DPPDataTransferType")).Default(IntVariant(0)));
    // The index is copied into a capture of its own, because C++17 doesn't let a lambda capture a
    // structured binding directly.
    for (auto [control, index] : kSignals)
        bindings_.Bind(Binding::Bool(control, SettingRef::FieldOf(
                                                  [this, index = index](plat::Variant& out) {
                                                      std::u16string text;
                                                      if (!context_.system) return false;
                                                      context_.system->GetAcousticSignal(index, text);
                                                      out = plat::Variant::FromBool(text == u"True");
                                                      return true;
                                                  },
                                                  [this, index = index](const plat::Variant& value) {
                                                      bool on = false;
                                                      return context_.system && SUCCEEDED(FromVariant(value, on)) &&
                                                             plat::Succeeded(context_.system->SetAcousticSignal(index, on ? u"1" : u"0"));
                                                  })));
}

// Without dose limits neither the option radios nor the dose field get a binding, so a save passes
// over them. The option is bound before the dose, because the dose's write ends with the Save that
// stores both.
void CFactoryHardwareMiscDlg::DeclareDose() {
    QelDoseLimitSettings* limits = context_.doseLimits;
    if (!limits) return;
    Binding::ChoiceMap options;
    // The table lists control and option, while the map wants the option first, so each pair is
    // turned round.
    for (auto [control, option] : kOptions) options.emplace_back(option, control);
    bindings_.Bind(Binding::Choice(kTestStandRequired, SettingRef::FieldOf(
                                                           [limits](plat::Variant& out) {
                                                               out = IntVariant(limits->GetHighVoltageOption());
                                                               return true;
                                                           },
                                                           [limits](const plat::Variant& value) {
                                                               int option = 0;
                                                               return SUCCEEDED(FromVariant(value, option)) &&
                                                                      plat::Succeeded(limits->SetHighVoltageOption(option));
                                                           }),
                                   std::move(options)));
    // The dose in its unit: the limit of the number follows the unit chosen; written (and the
    // limits saved with the option) on every save.
    auto rule = [this] {
        // Whole mR are kept: up to 2·10⁹ mR, in mSv a hundredth of that.
        const bool mSv = Check(kUnitMilliSievert)->isChecked();
        // Worked out at each check and not once, since the unit may have changed. 30000000 passes
        // in mR, but in mSv the limit is 20000000 and it is refused. The upper end of 2000000000
        // mR still fits a 32-bit int, the type in which dose_ is passed on.
        return NumberRule{false, std::pair{0.0, mSv ? 2.0e9 / kMilliRoentgenPerMilliSievert : 2.0e9}, u"%.0f",
                          u"Макс.допустим.годовая доза"};
    };
    CustomBinding dose;
    // Loads the stored dose and unit into the members as well as the controls, so a later click on
    // a unit radio has the right unit to compare with.
    dose.fill = [this, limits](QWidget&) {
        dose_ = limits->GetMaxAnnualDose();
        unit_ = limits->GetDoseUnit();
        Check(kUnitMilliRoentgen)->setChecked(unit_ == 0);
        Check(kUnitMilliSievert)->setChecked(unit_ == 1);
        Field(kMaxDose)->setText(DoseText(dose_, unit_));
    };
    dose.texts = [this](const QWidget&) {
        // The unit belongs to the compared state, because the same number in another unit is
        // another dose: 50 in mR is 50 mR, in mSv it is 5000 mR.
        return std::vector<QString>{Field(kMaxDose)->text(), QString::number(Check(kUnitMilliSievert)->isChecked() ? 1 : 0)};
    };
    dose.check = [this, rule](const QWidget&, const std::vector<bool>&) {
        const NumberField read = ReadField(Field(kMaxDose)->text(), rule(), context_);
        // A refused number is left selected, so that the next key replaces it. An empty result
        // text means that the field is accepted.
        if (!read.value) Field(kMaxDose)->selectAll();
        return read.value ? std::u16string() : read.error;
    };
    dose.write = [this, limits](const QWidget&, const std::vector<bool>&) {
        // Reads the controls again, so that what is written matches what they show now and not an
        // earlier reading. The chain then stops at the first failure, and the limits are saved
        // only after both the dose and the unit were taken.
        ReadDose();
        return plat::Succeeded(limits->SetMaxAnnualDose(dose_)) && plat::Succeeded(limits->SetDoseUnit(unit_)) &&
               plat::Succeeded(limits->Save());
    };
    dose.alwaysWritten = true;
    bindings_.Bind(Binding::Custom(kMaxDose, std::move(dose)));
}

// Drops the former texts and the collected changes first, so after a failed query or an empty
// result the fields show nothing from an earlier visit. Only the first returned row is used.
void CFactoryHardwareMiscDlg::LoadHardwareRow() {
    row_ = {};
    rowChanges_.clear();
    QelSystem* system = context_.system;
    QelPtr<QelRecordSet> rows;
    if (!system ||
        !system->QueryTable(0,
                            u"SELECT TempMin, TempMax, SetRate, FirstDataDelay, DPPAcquisitionDelay, CountsDebug FROM "
                            u"GeneralSettings WHERE NAME = 'HH'",
                            rows.Out()) ||
        !rows || rows->GetRowCount() <= 0)
        return;
    for (std::size_t i = 0; i < std::size(kHardwareColumns); ++i) {
        plat::Variant cell;
        // Only text cells are taken; a cell of another type leaves its entry empty. The pointer is
        // tested because building a string from a null pointer is undefined.
        if (plat::Succeeded(rows->GetCell(0, kHardwareColumns[i], &cell)) && cell.vt == plat::VT_BSTR)
            row_[i] = Q(cell.bstrVal ? std::u16string(cell.bstrVal) : std::u16string());
    }
    plat::Variant counts;
    std::u16string text;
    // Spaces around the word and its case don't matter, so " true " is on. Any other text, such as
    // "1", is off, and so is a cell that can't be read.
    countCorrection_ = plat::Succeeded(rows->GetCell(0, u"CountsDebug", &counts)) && counts.ToString(text) &&
                       plat::EqualsNoCase(plat::Trim(text), u"True");
}

// Saving goes in two stages. If only the upper temperature is changed, to 60, its column adds the
// pair (1, 60) to rowChanges_, and the row binding then updates TempMax alone. The row must
// therefore be bound after the columns.
void CFactoryHardwareMiscDlg::DeclareHardwareRow() {
    struct Column {
        const char16_t* name;
        double low, high;
    };
    // °C, counts per second, ms.
    constexpr Column kRules[] = {{u"Мин Темп. (C)", -50, 150},
                                 {u"Макс Темп. (C)", -50, 150},
                                 {u"Задать коэфф.", 0, 1.0e6},
                                 {u"Задерж. сбора данных", 0, 600000},
                                 {u"DPP Задержка", 0, 600000}};
    // Each column shows its stored text as it is ("05" stays "05"); a changed one is checked and
    // collected, and the row binding after them writes the collected columns in one update.
    for (std::size_t i = 0; i < std::size(kHardwareFields); ++i) {
        const int control = kHardwareFields[i];
        // The limits are copied into the rule and the closure keeps the rule, because kRules is
        // gone once this method returns.
        const NumberRule rule{true, std::pair{kRules[i].low, kRules[i].high}, u"%g", kRules[i].name};
        CustomBinding column;
        column.fill = [this, i, control](QWidget&) {
            // An empty delay shows as 0.
            Field(control)->setText(row_[i].isEmpty() && control == kDppDelay ? QStringLiteral("0") : row_[i]);
        };
        column.texts = [this, control](const QWidget&) { return std::vector<QString>{Field(control)->text()}; };
        column.check = [this, control, rule](const QWidget&, const std::vector<bool>&) {
            const NumberField read = ReadField(Field(control)->text(), rule, context_);
            if (!read.value) Field(control)->selectAll();
            return read.value ? std::u16string() : read.error;
        };
        column.write = [this, i, control](const QWidget&, const std::vector<bool>&) {
            // Counts on the check before it: the text must hold a number, as the result is used
            // without a test. The limits in kRules keep it well inside an int.
            rowChanges_.emplace_back(i, static_cast<int>(*ReadNumber(Field(control)->text(), true)));
            return true;
        };
        bindings_.Bind(Binding::Custom(control, std::move(column)));
    }
    CustomBinding row;
    // The texts come in the order of kHardwareFields, which is what makes entries 0 and 1 of
    // changed the two temperatures.
    row.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        for (int control : kHardwareFields) texts.push_back(Field(control)->text());
        return texts;
    };
    // The range itself, once either end was changed (each end passed its own check before).
    row.check = [this](const QWidget&, const std::vector<bool>& changed) {
        const std::optional<double> low = ReadNumber(Field(kTempMin)->text()), high = ReadNumber(Field(kTempMax)->text());
        // Equal ends are allowed, so 20 and 20 passes, while 20 and 10 is refused. A pair that was
        // not touched passes as it is, and so does one with an end that holds no number.
        if (!(changed[0] || changed[1]) || !low || !high || *high >= *low) return std::u16string();
        Field(kTempMax)->selectAll();
        return context_.String(kTemperatureOrder);
    };
    row.write = [this](const QWidget&, const std::vector<bool>&) {
        QelObject* object = nullptr;
        QelPtr<QelNamedValueSet> changed;
        if (plat::Succeeded(CreateObjectById(kQelNamedValueSetId, &object)) && object)
            changed = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(object));
        if (!changed || !context_.system) return false;
        for (auto [index, value] : rowChanges_) changed->Add(kHardwareColumns[index], plat::Variant::FromInt(value));
        // With nothing collected the table is left alone and the step counts as done. After a
        // successful update row_ takes over the texts as typed, so the next fill shows what was
        // saved.
        const bool written = rowChanges_.empty() ||
                             plat::Succeeded(context_.system->UpdateTable(0, u"GeneralSettings", u"NAME = 'HH'", changed.Get()));
        if (written)
            for (auto [index, value] : rowChanges_) row_[index] = Field(kHardwareFields[index])->text();
        // Emptied after a failed update too, so the next save doesn't carry these pairs along with
        // newly collected ones.
        rowChanges_.clear();
        // Reached even when no column was changed, because the row is marked as always written
        // below, and even when the update failed.
        if (QelInstrument* instrument = context_.instrument) instrument->Refresh();
        return written;
    };
    row.alwaysWritten = true;
    bindings_.Bind(Binding::Custom(kTempMax, std::move(row)));
}

// In mSv the text has two decimals, enough for a single mR, and then loses its trailing zeros
// together with a bare point. 150 mR becomes "1.50" and then "1.5"; 5000 becomes "50.00" and then
// "50". The zeros of the whole part stay, since the point stands between them and the end. A unit
// other than 0 or 1 gives an empty text.
QString CFactoryHardwareMiscDlg::DoseText(int milliRoentgen, int unit) {
    if (unit == 0) return QString::number(milliRoentgen);
    if (unit != 1) return {};
    // Shown with its decimals, so that an untouched field reads back as the same mR.
    return QString::number(static_cast<double>(milliRoentgen) / kMilliRoentgenPerMilliSievert, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// Turns the exposure time into a dose and sets it against the limit, which is in mR. A dose of 25
// with a limit of 5000 gives "0.500%". A limit of 0 or less gives "0.000%" and avoids the
// division.
QString CFactoryHardwareMiscDlg::PercentText(float seconds, int maxDose) {
    const double dose = ExposureTimeToDose(seconds);
    const double percent = maxDose > 0 ? dose * 100.0 / maxDose : 0.0;
    // Such a small share would be printed as 0.000% or rounded up to 0.001%. A dose of 0.01 with a
    // limit of 5000 is 0.0002 percent and shows as "< .001%", so it can be told from no dose at
    // all.
    if (percent > 0.0 && percent < 0.001) return QStringLiteral("< .001%");
    return Q(plat::Format(u"%.3f%%", percent));
}

// Takes the dose and unit from the controls into the members and refreshes the percentage. It
// doesn't refuse anything: a text without a number counts as 0, as the refusal belongs to the dose
// binding's check.
void CFactoryHardwareMiscDlg::ReadDose() {
    unit_ = Check(kUnitMilliSievert)->isChecked() ? 1 : 0;
    const double number = ReadNumber(Field(kMaxDose)->text()).value_or(0.0);
    // Typed 1.5 in mSv gives 150 mR. The result is rounded below and not cut off, because a
    // product such as 0.29 * 100 comes out just under 29 and would otherwise lose one mR.
    const double mR = unit_ == 1 ? number * kMilliRoentgenPerMilliSievert : number;
    // The service holds whole mR; a number beyond its range is kept at the range's end.
    dose_ = static_cast<int>(std::lround(std::clamp(mR, 0.0, 2.0e9)));
    ShowPercent();
}

// Works from dose_, so ReadDose must have set it first. Without an exposure counter the field is
// cleared, which differs from a shown 0.000%.
void CFactoryHardwareMiscDlg::ShowPercent() {
    QelPtr<QelExposureCounter> counter;
    if (!context_.system || plat::Failed(context_.system->GetExposureCounter(counter.Out())) || !counter) {
        Field(kDosePercent)->clear();
        return;
    }
    Field(kDosePercent)->setText(PercentText(counter->GetSeconds(), dose_));
}

void CFactoryHardwareMiscDlg::OnUnitClicked() {
    // Kept before the call, since ReadDose overwrites unit_. A click on the unit already chosen
    // changes nothing and brings no message. With "50" typed, going from mR to mSv turns dose_
    // from 50 into 5000, and the percentage falls to a hundredth.
    const int before = unit_;
    ReadDose();
    // The number stays as typed; the message asks the user to correct it.
    if (unit_ != before) context_.Ask(this, context_.String(kUnitWarning), u"", plat::gui::MB_OK);
}

// Lists the modes that have their beam enabled, can be fetched and support collimation. Each entry
// goes into the list and into collimationModes_ together, so that one position fits both.
void CFactoryHardwareMiscDlg::FillCollimation() {
    // Clearing the list and adding its first entry both change the current position. Unblocked,
    // that would call ShowCollimation while the list and collimationModes_ are out of step;
    // instead it is called once at the end.
    const QSignalBlocker block(collimationMode_);
    collimationMode_->clear();
    collimationModes_.clear();
    for (std::size_t i = 0; i < CalculationSettingsModes.size(); ++i) {
        const int id = CalculationSettingsModes[i];
        QelPtr<QelMode> mode;
        if (!context_.system || !context_.system->IsBeamEnabled(id, 1) || !context_.modeManager ||
            plat::Failed(context_.modeManager->GetMode(mode.Out(), id)) || !mode || !mode->SupportsCollimation())
            continue;
        collimationMode_->addItem(Q(mode->GetName()));
        // Keeps the position in CalculationSettingsModes, not the mode's id; CollimationMode does
        // the second lookup.
        collimationModes_.push_back(static_cast<int>(i));
    }
    collimationMode_->setCurrentIndex(collimationMode_->count() ? 0 : -1);
    ShowCollimation();
}

// Serves both collimation checks through a getter and a setter of the mode. The mode is looked up
// on each call, so the same binding follows the list's current entry. With no mode to ask,
// withoutMode is shown.
SettingRef CFactoryHardwareMiscDlg::CollimationSwitch(bool (QelMode::*get)(), plat::HRESULT (QelMode::*set)(bool),
                                                      bool withoutMode) const {
    return SettingRef::FieldOf(
        [this, get, withoutMode](plat::Variant& out) {
            QelPtr<QelMode> mode = CollimationMode();
            out = plat::Variant::FromBool(mode ? (mode.Get()->*get)() : withoutMode);
            return true;
        },
        [this, set](const plat::Variant& value) {
            // The rule is the mode's: every configuration of the mode gets it.
            QelPtr<QelMode> mode = CollimationMode();
            bool on = false;
            // The order matters: the value is converted into on before the closure copies it, and
            // without a mode nothing is stored and false is returned.
            return mode && SUCCEEDED(FromVariant(value, on)) &&
                   plat::Succeeded(page::StoreInEveryConfiguration(context_, mode->GetModeId(),
                                                                   [set, on](QelMode& m) { return (m.*set)(on); }));
        });
}

void CFactoryHardwareMiscDlg::DeclareCollimation() {
    // Without a mode listed: allowed, no overwrite, and a click stores nothing.
    collimation_.Bind(
        Binding::Bool(kCollimationAllowed, CollimationSwitch(&QelMode::IsCollimationAllowed, &QelMode::SetCollimationAllowed, true))
            .WriteAtOnce());
    collimation_.Bind(Binding::Bool(kCollimationOverwrite, CollimationSwitch(&QelMode::GetCollimationOverwrite,
                                                                             &QelMode::SetCollimationOverwrite, false))
                          .WriteAtOnce());
    // The overwrite check can be used only while collimation is allowed.
    collimation_.EnableWhen(kCollimationOverwrite, [this] { return collimation_.Value<bool>(kCollimationAllowed); });
}

// Fills only the two collimation checks for the mode now chosen. Filling bindings_ here as well
// would replace typed values that are not saved yet.
void CFactoryHardwareMiscDlg::ShowCollimation() { collimation_.Fill(); }

// After a successful save the dose is read once more, so the percentage fits the saved limit. When
// the save fails, the members and the percentage stay as they are at that point.
void CFactoryHardwareMiscDlg::OnSave() {
    if (bindings_.Save()) ReadDose();
}
