// The lead-paint calibration page.
#include "options/LeadPaintCalibrationSettingsDlg.h"
#include "pages/StringIds.h"
#include "calc/CalculationModule.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Edits the eleven calibration constants of the lead-paint routine, driven by one table that gives
// each its group, label, control id and member. The fields are bound to copy_, not to the module's
// routine. EnterPage refreshes copy_ from the routine and fills the fields; OnSave lets the
// bindings write into copy_, assigns the result to the routine and has the module save its file.
// Without a routine the fields are empty and disabled.
struct Constant {
    int group;  // index into kGroups
    const char16_t* label;
    int id;
    float CCalcRCLeadPaint::*member;
};
const char16_t* const kGroups[] = {u"Поверх-ть NIST 1.0", u"Насыщение", u"Zn Sigma", u"Отключ. Комптона"};
using C = CLeadPaintCalibrationSettingsDlg;
// A new constant needs just a row here and a control id: the constructor and EnterPage both loop
// over this table. The first number must be a valid index into kGroups, as it also picks the grid
// layout.
const Constant kConstants[] = {
    {0, u"La", C::kSurfaceLa, &CCalcRCLeadPaint::m_SurfaceLa},
    {0, u"Lb", C::kSurfaceLb, &CCalcRCLeadPaint::m_SurfaceLb},
    {0, u"Lg", C::kSurfaceLg, &CCalcRCLeadPaint::m_SurfaceLg},
    {1, u"K1", C::kK1, &CCalcRCLeadPaint::m_SaturationK1},
    {1, u"K2", C::kK2, &CCalcRCLeadPaint::m_SaturationK2},
    {1, u"K3", C::kK3, &CCalcRCLeadPaint::m_SaturationK3},
    {2, u"1", C::kZnSigma1, &CCalcRCLeadPaint::m_ZnSigma1},
    {2, u"2", C::kZnSigma2, &CCalcRCLeadPaint::m_ZnSigma2},
    {3, u"Высокий", C::kComptonHigh, &CCalcRCLeadPaint::m_ComptonHigh},
    {3, u"Низкий", C::kComptonLow, &CCalcRCLeadPaint::m_ComptonLow},
    {3, u"Соотнош.", C::kComptonRatio, &CCalcRCLeadPaint::m_ComptonRatio},
};
} // namespace

CLeadPaintCalibrationSettingsDlg::CLeadPaintCalibrationSettingsDlg(const PageContext& context, QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* columns = new QGridLayout;
    QGridLayout* rows[std::size(kGroups)] = {};
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        auto* group = new QGroupBox(QString::fromStdU16String(kGroups[g]));
        group->setFont(SetupFont16());
        rows[g] = new QGridLayout(group);
        // Two groups go side by side, so group 2 lands in row 1, column 0.
        columns->addWidget(group, static_cast<int>(g / 2), static_cast<int>(g % 2));
    }
    for (const Constant& c : kConstants) {
        QGridLayout* grid = rows[c.group];
        // The row count grows with the grid, which puts every constant below the previous one of
        // its group in table order.
        const int row = grid->rowCount();
        auto* label = new QLabel(QString::fromStdU16String(c.label));
        label->setFont(SetupFont16());
        grid->addWidget(label, row, 0);
        // The group is part of the name because a label such as "1" says nothing alone; that field
        // is named "Zn Sigma 1".
        const std::u16string name = std::u16string(kGroups[c.group]) + u" " + c.label;
        QLineEdit* edit = CreateEditField(nullptr, name);
        plat::gui::SetControlId(edit, c.id);
        edit->setFont(SetupFont16());
        grid->addWidget(edit, row, 1);
        // A constant left as shown keeps all its digits (0.0123 is not saved as the 0.01 shown).
        Bind(Binding::Double(c.id, SettingRef::Member(copy_.*(c.member))).Format(u"%.2f").Named(name));
    }
    Body()->addLayout(columns);

    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this, [this] { Show(kFactoryPage); });
    connect(AddButton(kShielding, QStringLiteral("Защитная калиб-ка")), &QAbstractButton::clicked, this,
            [this] { Show(kShieldingPage); });
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));
}

void CLeadPaintCalibrationSettingsDlg::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

bool CLeadPaintCalibrationSettingsDlg::EnterPage() {
    CCalculationModule* calc = CalculationModule();
    const CCalcRCLeadPaint* routine = calc ? calc->GetLeadPaintRoutine() : nullptr;
    hasRoutine_ = routine != nullptr;
    // Assigned in place, since the bindings were made in the constructor on the members of this
    // very object.
    copy_ = routine ? *routine : CCalcRCLeadPaint();
    Bindings().Fill();
    for (const Constant& c : kConstants) {
        auto* edit = plat::gui::FindControl<QLineEdit>(this, c.id);
        // copy_ then holds a default-built routine, whose numbers would otherwise look like real
        // calibration values.
        if (!hasRoutine_) edit->clear();
        edit->setEnabled(hasRoutine_);
    }
    plat::gui::FindControl<QWidget>(this, kShielding)->setEnabled(hasRoutine_);
    plat::gui::FindControl<QWidget>(this, kSaveButton)->setEnabled(hasRoutine_);
    return true;
}

// The routine is fetched anew, and nothing happens unless it was there on entry and still is.
void CLeadPaintCalibrationSettingsDlg::OnSave() {
    CCalculationModule* calc = CalculationModule();
    CCalcRCLeadPaint* routine = calc ? calc->GetLeadPaintRoutine() : nullptr;
    if (!hasRoutine_ || !routine) return;
    // Every constant is checked before any changes; the shielding table stays the module's.
    if (!Bindings().Save()) return;
    CCalcRCLeadPaint updated = copy_;
    // copy_ dates from when the page was entered. The assignment below replaces the whole routine,
    // so the table, interpolated value and change flag are taken from the live one first, or older
    // ones would overwrite them.
    updated.SetShielding(routine->La(), routine->Lb(), routine->Lg());
    updated.m_InterpolatedValue = routine->m_InterpolatedValue;
    updated.m_Changed = routine->m_Changed;
    *routine = updated;
    // After a failed save the warning is shown and the page stays open.
    if (!calc->SaveFile()) {
        Warn(Context().String(strid::SaveFailed));
        return;
    }
    Show(kFactoryPage);
}
