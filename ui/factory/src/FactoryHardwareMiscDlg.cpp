// The hardware and miscellaneous settings page.
#include "factory/FactoryHardwareMiscDlg.h"
#include "common/NumberFormat.h"
#include "factory/CalculationSettingsModes.h"
#include "factory/FactoryFields.h"
#include "interfaces/QelFactoryHardware.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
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

constexpr int kMilliRoentgenPerMilliSievert = 100;
constexpr const char16_t* kHardwareColumns[] = {u"TempMin", u"TempMax", u"SetRate", u"FirstDataDelay",
                                                u"DPPAcquisitionDelay"};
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

CFactoryHardwareMiscDlg::CFactoryHardwareMiscDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    Build();
}

void CFactoryHardwareMiscDlg::Build() {
    auto group = [this](const QString& title) {
        auto* g = new QGroupBox(title, this);
        groups_.push_back(g);
        return g;
    };
    auto tight = [](QLayout* layout) {
        layout->setSpacing(2);
        layout->setContentsMargins(6, 4, 6, 4);
    };
    auto check = [this](int id, const char16_t* text, QLayout* layout) {
        auto* c = new QCheckBox(QString::fromUtf16(text), this);
        plat::gui::SetControlId(c, id);
        layout->addWidget(c);
        return c;
    };
    auto radio = [this](int id, const char16_t* text) {
        auto* r = new QRadioButton(QString::fromUtf16(text), this);
        plat::gui::SetControlId(r, id);
        r->setAutoExclusive(false);
        return r;
    };
    auto field = [this](int id, int prompt) {
        QLineEdit* f = CreateEditField(this, prompt ? context_.String(prompt) : std::u16string());
        plat::gui::SetControlId(f, id);
        return f;
    };

    QGroupBox* admin = group(QStringLiteral("Админ. предпочт."));
    auto* adminLayout = new QVBoxLayout(admin);
    for (auto [id, text] : {std::pair{kAuCarat, u"Au Карат"}, std::pair{kGoldPurity, u"Чистота золота (караты)"},
                            std::pair{kPlatingSignal, u"Показ. сигнал позолоты"}, std::pair{kEditTestLabel, u"Ред. ЗаголовокТеста"},
                            std::pair{kShowError, u"Показать ошибку"}, std::pair{kLiveAverage, u"Текущ.средняя"},
                            std::pair{kHistoryAverage, u"Предыд.средняя"}, std::pair{kPmUserFactors, u"Enable PM User Factors"}})
        check(id, text, adminLayout);
    QGroupBox* misc = group(QStringLiteral("Разные настройки"));
    auto* miscLayout = new QVBoxLayout(misc);
    for (auto [id, text] : {std::pair{kRegression, u"Инстр. регрессии"}, std::pair{kSimulatedSpectrum, u"Искусственный спектр"},
                            std::pair{kRohsCoating, u"RoHS: Pb в покрытии"}, std::pair{kBluetooth, u"Передача ч/з Bluetooth "},
                            std::pair{kSuppressSpectra, u"Не отображать спектры"}})
        check(id, text, miscLayout);

    QGroupBox* highVoltage = group(QStringLiteral("Опции 50kV"));
    auto* hvLayout = new QGridLayout(highVoltage);
    hvLayout->addWidget(radio(kTestStandRequired, u"Необх. наст.тест.стенд"), 0, 0);
    hvLayout->addWidget(radio(kShieldOrStand, u"Необх.Защит.Экран или Тест.Стенд"), 1, 0);
    hvLayout->addWidget(radio(kMonitorAndWarn, u"Контрол. использ. и предупрежд."), 2, 0);
    hvLayout->addWidget(new QLabel(QStringLiteral("Макс.допустим.годовая доза:"), this), 3, 0);
    auto* doseRow = new QHBoxLayout;
    QLineEdit* dose = field(kMaxDose, 0);
    dose->setMinimumWidth(dose->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    doseRow->addWidget(dose, 1);
    QRadioButton* mR = radio(kUnitMilliRoentgen, u"мР");
    QRadioButton* mSv = radio(kUnitMilliSievert, u"мЗв");
    mR->setAutoExclusive(true);
    mSv->setAutoExclusive(true);
    doseRow->addWidget(mR);
    doseRow->addWidget(mSv);
    hvLayout->addLayout(doseRow, 3, 1);
    hvLayout->addWidget(new QLabel(QStringLiteral("Процент годовой дозы:"), this), 4, 0);
    QLineEdit* percent = field(kDosePercent, 0);
    percent->setReadOnly(true);
    hvLayout->addWidget(percent, 4, 1);

    QGroupBox* temperature = group(QStringLiteral("Пределы. темп. БлокаПит"));
    auto* tempForm = new QFormLayout(temperature);
    tempForm->addRow(QStringLiteral("Мин Темп. (C)"), field(kTempMin, 1873));
    tempForm->addRow(QStringLiteral("Макс Темп. (C)"), field(kTempMax, 1874));
    QGroupBox* hardware = group(QStringLiteral("Настр.Оборуд-ия"));
    auto* hwForm = new QFormLayout(hardware);
    hwForm->addRow(QStringLiteral("Задать коэфф."), field(kSetRate, 1875));
    hwForm->addRow(QStringLiteral("Уст. давл-ие вакуума"), field(kVacuum, 1876));
    hwForm->addRow(QStringLiteral("Задерж. сбора данных"), field(kFirstDataDelay, 1877));
    hwForm->addRow(QStringLiteral("DPP Задержка"), field(kDppDelay, 1878));
    mca_ = new QComboBox(this);
    plat::gui::SetControlId(mca_, kMcaTransfer);
    for (int id = 811; id <= 814; ++id) mca_->addItem(Q(context_.String(id)));
    hwForm->addRow(new QLabel(QStringLiteral("Передача данныхMCA"), this));
    hwForm->addRow(mca_);
    auto* counts = new QCheckBox(QStringLiteral("Коррект.подсчет"), this);
    plat::gui::SetControlId(counts, kCountCorrection);
    hwForm->addRow(counts);
    QGroupBox* acoustic = group(QStringLiteral("Акустич. X-ray"));
    auto* acousticLayout = new QHBoxLayout(acoustic);
    check(kSignalContinuous, u"Продолж.", acousticLayout);
    check(kSignalTestStart, u"Начало теста", acousticLayout);
    check(kSignalTestEnd, u"Конец теста", acousticLayout);

    // The collimation group is never disabled: it is not among groups_.
    auto* collimation = new QGroupBox(QStringLiteral("Коллимация"), this);
    auto* colLayout = new QFormLayout(collimation);
    collimation_ = new QComboBox(this);
    plat::gui::SetControlId(collimation_, kCollimationMode);
    colLayout->addRow(QStringLiteral("Режим:"), collimation_);
    auto* allowed = new QCheckBox(QStringLiteral("Допустим."), this);
    plat::gui::SetControlId(allowed, kCollimationAllowed);
    auto* overwrite = new QCheckBox(QStringLiteral("Перезап. во всех конфиг."), this);
    plat::gui::SetControlId(overwrite, kCollimationOverwrite);
    colLayout->addRow(allowed);
    colLayout->addRow(overwrite);

    for (QWidget* w : std::initializer_list<QWidget*>{mca_, collimation_}) w->setFont(SetupFont16());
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
    columns->setRowStretch(2, 1);
    auto* save = factory::MakeButton(this, kSaveButton, QStringLiteral("Сохранить"));
    auto* back = factory::MakeButton(this, kBackButton, QStringLiteral("Назад"));
    QHBoxLayout* buttons = factory::ButtonRow(back, save);
    for (QGroupBox* g : findChildren<QGroupBox*>())
        if (g->layout()) tight(g->layout());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    page->addLayout(columns, 1);
    page->addLayout(buttons);

    connect(save, &QAbstractButton::clicked, this, &CFactoryHardwareMiscDlg::OnSave);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
    });
    connect(Check(kAuCarat), &QAbstractButton::toggled, this, [this](bool on) { Check(kGoldPurity)->setEnabled(on); });
    connect(Check(kBluetooth), &QAbstractButton::clicked, this, [this] {
        if (!streaming_) Check(kBluetooth)->setChecked(false);
    });
    connect(mR, &QAbstractButton::clicked, this, &CFactoryHardwareMiscDlg::OnUnitClicked);
    connect(mSv, &QAbstractButton::clicked, this, &CFactoryHardwareMiscDlg::OnUnitClicked);
    connect(dose, &QLineEdit::editingFinished, this, &CFactoryHardwareMiscDlg::ReadDose);
    connect(collimation_, &QComboBox::currentIndexChanged, this, [this](int) { ShowCollimation(); });
    connect(allowed, &QAbstractButton::clicked, this, [this](bool on) {
        if (QelPtr<QelMode> mode = CollimationMode()) mode->SetCollimationAllowed(on);
        Check(kCollimationOverwrite)->setEnabled(on);
    });
    connect(overwrite, &QAbstractButton::clicked, this, [this](bool on) {
        if (QelPtr<QelMode> mode = CollimationMode()) mode->SetCollimationOverwrite(on);
    });
}

QAbstractButton* CFactoryHardwareMiscDlg::Check(int id) const { return plat::gui::FindControl<QAbstractButton>(this, id); }
QLineEdit* CFactoryHardwareMiscDlg::Field(int id) const { return plat::gui::FindControl<QLineEdit>(this, id); }

QelPtr<QelMode> CFactoryHardwareMiscDlg::SelectedMode() const {
    QelPtr<QelMode> mode;
    if (context_.modeManager && plat::Failed(context_.modeManager->GetSelectedMode(mode.Out()))) mode.Reset();
    return mode ? mode : context_.CurrentMode();
}

QelPtr<QelMode> CFactoryHardwareMiscDlg::CollimationMode() const {
    const int index = collimation_->currentIndex();
    QelPtr<QelMode> mode;
    if (index < 0 || index >= static_cast<int>(collimationModes_.size()) || !context_.modeManager) return mode;
    if (plat::Failed(context_.modeManager->GetMode(mode.Out(), CalculationSettingsModes[collimationModes_[index]])))
        mode.Reset();
    return mode;
}

bool CFactoryHardwareMiscDlg::EnterPage() {
    QelSystem* system = context_.system;
    if (!system) return false;
    LoadAdmin(*system);
    LoadMisc(*system);
    LoadDose();
    LoadHardware(*system);
    LoadAcoustic(*system);
    FillCollimation();
    const bool hasMode = static_cast<bool>(context_.CurrentMode());
    for (QGroupBox* g : groups_) g->setEnabled(hasMode);
    if (hasMode) {
        Check(kGoldPurity)->setEnabled(Check(kAuCarat)->isChecked());
        ShowPercent();
    }
    return true;
}

void CFactoryHardwareMiscDlg::LoadAdmin(QelSystem& system) {
    for (auto [control, value] : kAdminValues) Check(control)->setChecked(system.GetSystemValue(value) != 0);
    QelPtr<QelMode> mode = SelectedMode();
    Check(kEditTestLabel)->setChecked(mode && mode->GetSettingInt(u"user", u"MiscSettings", u"PostTestTestLabelEdit", 0) != 0);
    int value = 0;
    Check(kLiveAverage)->setChecked(GetUser1SettingInt(&system, u"General", u"SupportLiveAverage", value) && value != 0);
    value = 0;
    Check(kHistoryAverage)->setChecked(GetUser1SettingInt(&system, u"General", u"SupportHistAverage", value) && value != 0);
}

void CFactoryHardwareMiscDlg::LoadMisc(QelSystem& system) {
    for (const NamedSwitch& s : kMiscSettings) Check(s.control)->setChecked(system.GetSettingInt(u"user", s.section, s.key, 0) != 0);
    Check(kRohsCoating)->setChecked(system.GetSystemValue(keys::SystemPbInCoating) != 0);
    QelComponentRegistry* registry = context_.componentRegistry;
    streaming_ = registry && registry->IsComponentAvailable(kStreamingComponentId);
    QelPtr<QelMode> mode = SelectedMode();
    Check(kBluetooth)->setChecked(streaming_ && mode && mode->GetSettingInt(u"user", u"MiscSettings", u"BTStream", 0) != 0);
}

QString CFactoryHardwareMiscDlg::DoseText(int milliRoentgen, int unit) {
    if (unit == 0) return QString::number(milliRoentgen);
    if (unit != 1) return {};
    // Shown with its decimals, so that an untouched field reads back as the same mR.
    return QString::number(static_cast<double>(milliRoentgen) / kMilliRoentgenPerMilliSievert, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString CFactoryHardwareMiscDlg::PercentText(float seconds, int maxDose) {
    const double dose = ExposureTimeToDose(seconds);
    const double percent = maxDose > 0 ? dose * 100.0 / maxDose : 0.0;
    if (percent > 0.0 && percent < 0.001) return QStringLiteral("< .001%");
    return Q(plat::Format(u"%.3f%%", percent));
}

void CFactoryHardwareMiscDlg::LoadDose() {
    QelDoseLimitSettings* limits = context_.doseLimits;
    dose_ = 0;
    unit_ = option_ = -1;
    if (limits) {
        option_ = limits->GetHighVoltageOption();
        dose_ = limits->GetMaxAnnualDose();
        unit_ = limits->GetDoseUnit();
    }
    for (auto [control, option] : kOptions) Check(control)->setChecked(option == option_);
    Check(kUnitMilliRoentgen)->setChecked(unit_ == 0);
    Check(kUnitMilliSievert)->setChecked(unit_ == 1);
    Field(kMaxDose)->setText(DoseText(dose_, unit_));
}

void CFactoryHardwareMiscDlg::ReadDose() {
    unit_ = Check(kUnitMilliSievert)->isChecked() ? 1 : 0;
    const double number = factory::FieldNumber(Field(kMaxDose)->text());
    const double mR = unit_ == 1 ? number * kMilliRoentgenPerMilliSievert : number;
    // The service holds whole mR; a number beyond its range is kept at the range's end.
    dose_ = static_cast<int>(std::lround(std::clamp(mR, 0.0, 2.0e9)));
    ShowPercent();
}

void CFactoryHardwareMiscDlg::ShowPercent() {
    QelPtr<QelExposureCounter> counter;
    if (!context_.system || plat::Failed(context_.system->GetExposureCounter(counter.Out())) || !counter) {
        Field(kDosePercent)->clear();
        return;
    }
    Field(kDosePercent)->setText(PercentText(counter->GetSeconds(), dose_));
}

void CFactoryHardwareMiscDlg::OnUnitClicked() {
    const int before = unit_;
    ReadDose();
    // The number stays as typed; the message asks the user to correct it.
    if (unit_ != before) context_.Ask(this, context_.String(kUnitWarning), u"", plat::gui::MB_OK);
}

void CFactoryHardwareMiscDlg::LoadHardware(QelSystem& system) {
    QelPtr<QelRecordSet> rows;
    if (system.QueryTable(0,
                          u"SELECT TempMin, TempMax, SetRate, FirstDataDelay, DPPAcquisitionDelay, CountsDebug FROM "
                          u"GeneralSettings WHERE NAME = 'HH'",
                          rows.Out()) &&
        rows && rows->GetRowCount() > 0) {
        for (std::size_t i = 0; i < std::size(kHardwareColumns); ++i) {
            plat::Variant cell;
            if (plat::Succeeded(rows->GetCell(0, kHardwareColumns[i], &cell)) && cell.vt == plat::VT_BSTR)
                Field(kHardwareFields[i])->setText(Q(cell.bstrVal ? std::u16string(cell.bstrVal) : std::u16string()));
        }
        plat::Variant counts;
        std::u16string text;
        Check(kCountCorrection)->setChecked(plat::Succeeded(rows->GetCell(0, u"CountsDebug", &counts)) &&
                                            counts.ToString(text) && plat::EqualsNoCase(plat::Trim(text), u"True"));
    }
    if (Field(kDppDelay)->text().isEmpty()) Field(kDppDelay)->setText(QStringLiteral("0"));
    Field(kVacuum)->setText(QString::number(system.GetSystemValue(keys::SystemVacuumPressure)));
    for (std::size_t i = 0; i < std::size(kHardwareFields); ++i)
        if (!factory::FieldInteger(Field(kHardwareFields[i])->text(), hardware_[i])) hardware_[i] = 0;
    for (int id : kHardwareFields) shown_[id] = Field(id)->text();
    shown_[kVacuum] = Field(kVacuum)->text();
    countCorrection_ = Check(kCountCorrection)->isChecked();
    unsigned transfer = 0;
    GetProfileSettingUInt(&system, u"Hardware", u"User1", u"DPPDataTransferType", &transfer);
    mca_->setCurrentIndex(transfer < static_cast<unsigned>(mca_->count()) ? static_cast<int>(transfer) : -1);
}

void CFactoryHardwareMiscDlg::LoadAcoustic(QelSystem& system) {
    for (auto [control, index] : kSignals) {
        std::u16string text;
        system.GetAcousticSignal(index, text);
        Check(control)->setChecked(text == u"True");
    }
}

void CFactoryHardwareMiscDlg::FillCollimation() {
    const QSignalBlocker block(collimation_);
    collimation_->clear();
    collimationModes_.clear();
    for (std::size_t i = 0; i < CalculationSettingsModes.size(); ++i) {
        const int id = CalculationSettingsModes[i];
        QelPtr<QelMode> mode;
        if (!context_.system || !context_.system->IsBeamEnabled(id, 1) || !context_.modeManager ||
            plat::Failed(context_.modeManager->GetMode(mode.Out(), id)) || !mode || !mode->SupportsCollimation())
            continue;
        collimation_->addItem(Q(mode->GetName()));
        collimationModes_.push_back(static_cast<int>(i));
    }
    collimation_->setCurrentIndex(collimation_->count() ? 0 : -1);
    ShowCollimation();
}

void CFactoryHardwareMiscDlg::ShowCollimation() {
    QelPtr<QelMode> mode = CollimationMode();
    const bool allowed = mode ? mode->IsCollimationAllowed() : true;
    Check(kCollimationAllowed)->setChecked(allowed);
    Check(kCollimationOverwrite)->setChecked(mode && mode->GetCollimationOverwrite());
    Check(kCollimationOverwrite)->setEnabled(allowed);
}

bool CFactoryHardwareMiscDlg::CheckFields() {
    struct Rule {
        int id;
        const char16_t* name;
        double low, high;
    };
    // °C, counts per second, ms, the vacuum gauge's units.
    constexpr Rule kRules[] = {{kTempMin, u"Мин Темп. (C)", -50, 150},
                               {kTempMax, u"Макс Темп. (C)", -50, 150},
                               {kSetRate, u"Задать коэфф.", 0, 1.0e6},
                               {kFirstDataDelay, u"Задерж. сбора данных", 0, 600000},
                               {kDppDelay, u"DPP Задержка", 0, 600000},
                               {kVacuum, u"Уст. давл-ие вакуума", 0, 1.0e6}};
    std::vector<factory::CheckedField> fields;
    for (const Rule& rule : kRules)
        if (Field(rule.id)->text() != shown_[rule.id])
            fields.push_back({Field(rule.id), NumberRule{true, std::pair{rule.low, rule.high}, u"%g", rule.name}});
    if (context_.doseLimits) {
        // Whole mR are kept: up to 2·10⁹ mR, in mSv a hundredth of that.
        const bool mSv = Check(kUnitMilliSievert)->isChecked();
        fields.push_back({Field(kMaxDose), NumberRule{false, std::pair{0.0, mSv ? 2.0e7 : 2.0e9}, u"%.0f",
                                                      u"Макс.допустим.годовая доза"}});
    }
    if (!factory::CheckFields(fields, *this, context_)) return false;
    // The range itself, once either end was changed.
    const bool temperatures = Field(kTempMin)->text() != shown_[kTempMin] || Field(kTempMax)->text() != shown_[kTempMax];
    const std::optional<double> low = ReadNumber(Field(kTempMin)->text()), high = ReadNumber(Field(kTempMax)->text());
    if (temperatures && low && high && *high < *low) {
        factory::Refuse(*this, Field(kTempMax), context_.String(kTemperatureOrder), context_);
        return false;
    }
    return true;
}

void CFactoryHardwareMiscDlg::OnSave() {
    if (!CheckFields()) return;
    QelSystem* system = context_.system;
    QelPtr<QelMode> mode = context_.CurrentMode();
    if (system) {
        for (auto [control, value] : kAdminValues) system->SetSystemValue(value, Check(control)->isChecked() ? 1 : 0);
        if (mode) mode->SetSettingInt(u"user", u"MiscSettings", u"PostTestTestLabelEdit", Check(kEditTestLabel)->isChecked() ? 1 : 0);
        SetProfileSettingInt(system, u"General", u"User1", u"SupportLiveAverage", Check(kLiveAverage)->isChecked() ? 1 : 0, false);
        SetProfileSettingInt(system, u"General", u"User1", u"SupportHistAverage", Check(kHistoryAverage)->isChecked() ? 1 : 0, true);
        for (const NamedSwitch& s : kMiscSettings) system->SetSettingInt(u"user", s.section, s.key, Check(s.control)->isChecked() ? 1 : 0);
        system->SetSystemValue(keys::SystemPbInCoating, Check(kRohsCoating)->isChecked() ? 1 : 0);
        if (mode) mode->SetSettingInt(u"user", u"MiscSettings", u"BTStream", Check(kBluetooth)->isChecked() ? 1 : 0);
    }
    for (auto [control, option] : kOptions)
        if (Check(control)->isChecked()) option_ = option;
    ReadDose();
    if (QelDoseLimitSettings* limits = context_.doseLimits) {
        if (option_ >= 0) limits->SetHighVoltageOption(option_);
        limits->SetMaxAnnualDose(dose_);
        limits->SetDoseUnit(unit_);
        limits->Save();
    }
    if (!system) return;

    QelObject* object = nullptr;
    QelPtr<QelNamedValueSet> changed;
    if (plat::Succeeded(CreateObjectById(kQelNamedValueSetId, &object)) && object)
        changed = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(object));
    std::array<long long, 5> now = hardware_;
    for (std::size_t i = 0; i < std::size(kHardwareFields); ++i) {
        long long value = 0;
        if (!factory::FieldInteger(Field(kHardwareFields[i])->text(), value)) value = 0;
        now[i] = static_cast<std::int32_t>(value);
        if (changed && now[i] != hardware_[i])
            changed->Add(kHardwareColumns[i], plat::Variant::FromInt(static_cast<std::int32_t>(now[i])));
    }
    if (changed && changed->GetCount() > 0 &&
        plat::Succeeded(system->UpdateTable(0, u"GeneralSettings", u"NAME = 'HH'", changed.Get()))) {
        hardware_ = now;
        for (int id : kHardwareFields) shown_[id] = Field(id)->text();
    }
    if (QelInstrument* instrument = context_.instrument) instrument->Refresh();
    long long vacuum = 0;
    factory::FieldInteger(Field(kVacuum)->text(), vacuum);
    system->SetSystemValue(keys::SystemVacuumPressure, static_cast<int>(std::clamp<long long>(vacuum, INT32_MIN, INT32_MAX)));
    shown_[kVacuum] = Field(kVacuum)->text();
    const bool counts = Check(kCountCorrection)->isChecked();
    if (counts != countCorrection_ && plat::Succeeded(system->SetDebugValue(0, counts ? 1.0 : 0.0))) countCorrection_ = counts;
    SetProfileSettingInt(system, u"Hardware", u"User1", u"DPPDataTransferType", std::max(mca_->currentIndex(), 0), true);
    for (auto [control, index] : kSignals) system->SetAcousticSignal(index, Check(control)->isChecked() ? u"1" : u"0");
}
