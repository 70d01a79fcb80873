// The surface/bulk classification page.
#include "options/SurfaceElementConfig.h"
#include "pages/PageMakers.h"
#include "pages/StringIds.h"
#include "calc/CalculationModule.h"
#include "pages/EditField.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// A field in a row of the grid; the keyboard's prompt is its label.
void AddRow(QGridLayout* grid, int row, const QString& label, int editId, const QString& unit = {}) {
    page::EditRow(grid, row, label, editId, label.toStdU16String(), unit);
}
} // namespace

// The controls are bound to the members of copy_, the page's own copy of the setting. Typing and
// choosing therefore never reach the calculation module directly: RefreshPage loads copy_ from the
// module, and OnSave hands it back.
CSurfaceElementConfig::CSurfaceElementConfig(const PageContext& context, QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* classification = new QGroupBox(QStringLiteral("Классиф-ия Поверх-ть/ Объем"));
    classification->setFont(SetupFont16());
    auto* top = new QGridLayout(classification);
    auto* radios = new QHBoxLayout;
    const std::pair<int, QString> choices[] = {
        {kAutomatic, QStringLiteral("Авто")}, {kBulk, QStringLiteral("Объем")}, {kSurface, QStringLiteral("Поверхность")}};
    for (const auto& [id, text] : choices) {
        auto* radio = new QRadioButton(text);
        plat::gui::SetControlId(radio, id);
        radios->addWidget(radio);
    }
    // The radios span three columns of row 0, so the field rows start at row 1.
    top->addLayout(radios, 0, 0, 1, 3);
    AddRow(top, 1, QStringLiteral("Коэфф. спрямления:"), kStraightening);
    AddRow(top, 2, QStringLiteral("N Sigma:"), kClassificationNSigma);
    Body()->addWidget(classification);

    auto* passFail = new QGroupBox(QStringLiteral("Определение Успеш/Неуд"));
    passFail->setFont(SetupFont16());
    auto* bottom = new QGridLayout(passFail);
    AddRow(bottom, 0, QStringLiteral("Ошибка порог. уровня:"), kThresholdError, QStringLiteral("мкг/см2"));
    AddRow(bottom, 1, QStringLiteral("Порог. уровень Успеш.:"), kPassThreshold, QStringLiteral("мкг/см2"));
    AddRow(bottom, 2, QStringLiteral("N Sigma:"), kPassFailNSigma);
    Body()->addWidget(passFail);
    AddSaveButton(kSave, QStringLiteral("Сохр."));

    using C = CCalcRCSurfaceBulkClassification;
    // Each pair joins a stored mode to its radio. A stored mode outside the three pairs falls back
    // to the automatic radio.
    Bind(Binding::Choice(kAutomatic, SettingRef::Member(copy_.m_ClassificationMode),
                         {{C::kAutomatic, kAutomatic}, {C::kBulkOnly, kBulk}, {C::kSurfaceOnly, kSurface}})
             .Fallback(kAutomatic));
    // Three decimals are shown, so a stored 1.23456 reads 1.235.
    Bind(Binding::Double(kStraightening, SettingRef::Member(copy_.m_StraighteningCoefficient)).Format(u"%6.3f"));
    Bind(Binding::Double(kClassificationNSigma, SettingRef::Member(copy_.m_ClassificationNSigma)).Format(u"%3.1f"));
    Bind(Binding::Double(kThresholdError, SettingRef::Member(copy_.m_ThresholdLevelError)).Format(u"%5.1f"));
    // Left empty, the pass threshold keeps the stored one.
    Bind(Binding::Double(kPassThreshold, SettingRef::Member(copy_.m_PassThresholdLevel)).Format(u"%5.1f").EmptyKeeps());
    Bind(Binding::Double(kPassFailNSigma, SettingRef::Member(copy_.m_PassFailNSigma)).Format(u"%3.1f"));
}

// copy_ has to be replaced before the fill, because the bindings read their values from it.
// Without a calculation module the page shows a default-constructed setting.
void CSurfaceElementConfig::RefreshPage() {
    CCalculationModule* calc = CalculationModule();
    copy_ = calc ? calc->SurfaceBulkSettingOrDefault() : CCalcRCSurfaceBulkClassification();
    Bindings().Fill();
}

// The module is looked up first, since without it there is no place to save to. Then the fields go
// into copy_, copy_ goes into the module, and the module writes its file.
void CSurfaceElementConfig::OnSave() {
    CCalculationModule* calc = CalculationModule();
    if (!calc) {
        Warn(Context().String(strid::NoCalculationModule));
        return;
    }
    // Every field is checked before the copy changes; a refused one leaves the module as it was.
    if (!Bindings().Save()) return;
    // The module takes the setting as a whole, including members of copy_ that no control on this
    // page shows.
    calc->SetSurfaceBulkSetting(copy_);
    // By now the module already holds the new setting. A failed write only warns and does not
    // bring the old setting back.
    if (!calc->SaveFile()) Warn(Context().String(strid::SaveFailed));
}
