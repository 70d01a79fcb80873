// The match parameters page.
#include "libraries/MatchParametersDlg.h"
#include "calc/CalculationModule.h"
#include "libraries/FingerprintMode.h"
#include "pages/DataRecord.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <cstdio>

namespace {

// Builds a page for editing two match numbers and three alert switches and ties its controls to
// their storage through bindings. The constructor lays out the controls and supplies getter and
// setter lambdas, which choose between the current mode and the fingerprint library's parameters
// by the fingerprint_ flag that EnterPage sets. The step buttons change only the text of a field.
// OnSave first writes through the bindings, then passes the stored values to the calculation
// module or the engine, while OnBack reverts the bindings. Both then return to the hub page.
CK73Button* CheckButton(QWidget* owner, int id, const QString& text) {
    auto* button = new CK73Button(owner);
    button->setText(text);
    plat::gui::SetControlId(button, id);
    button->setFont(CSetupBaseFormView::SetupFont16());
    button->SetCheckStyle(true);
    button->SetIndicatorVisible(true);
    // The width follows the text measured in the page font: a text 200 pixels wide gives a button
    // of at least 260.
    button->setMinimumSize(QFontMetrics(CSetupBaseFormView::SetupFont16()).horizontalAdvance(text) + 60, 40);
    return button;
}

} // namespace

CMatchParametersDlg::CMatchParametersDlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* group = new QGroupBox(QStringLiteral("Параметры совпадения"));
    plat::gui::SetControlId(group, kGroup);
    group->setFont(SetupFont16());
    auto* grid = new QGridLayout(group);
    const struct {
        int label, edit, up, down;
        const char16_t* text;
    } rows[] = {{kLimitLabel, kLimitEdit, kLimitUp, kLimitDown, u"Огранич. совпад:"},
                {kSigmaLabel, kSigmaEdit, kSigmaUp, kSigmaDown, u"nSigma:"}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromStdU16String(r.text));
        plat::gui::SetControlId(label, r.label);
        label->setFont(SetupFont16());
        grid->addWidget(label, row, 0);
        // The keyboard's title is the label's text.
        QLineEdit* edit = CreateEditField(nullptr, r.text);
        plat::gui::SetControlId(edit, r.edit);
        edit->setFont(SetupFont16());
        grid->addWidget(edit, row, 1);
        for (const auto& [id, text, delta] : {std::tuple{r.up, "/\\", 1.0}, std::tuple{r.down, "\\/", -1.0}}) {
            auto* button = new CK73Button(group);
            button->setText(QString::fromLatin1(text));
            plat::gui::SetControlId(button, id);
            button->setFont(SetupFont16());
            button->setMinimumSize(50, 40);
            // The click handler runs long after the constructor has returned, when rows and the
            // loop variables are gone, so it captures plain copies.
            const int editId = r.edit;
            const double d = delta;
            connect(button, &QAbstractButton::clicked, this, [this, editId, d] { Step(editId, d); });
            grid->addWidget(button, row, id == r.up ? 2 : 3);
        }
        ++row;
    }
    // The empty fourth column takes the spare width, which keeps the step buttons next to their
    // fields.
    grid->setColumnStretch(4, 1);
    Body()->addWidget(group);
    for (const auto& [id, text] : {std::pair{kAlertsOn, u"Вкл.сообщения марочника"},
                                   std::pair{kAlertsPopup, u"Вкл.всплыв.сообщ.марочника"},
                                   std::pair{kAlertsBeep, u"Вкл.звук при совпад.марки"}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(CheckButton(this, id, QString::fromStdU16String(text)));
        line->addStretch(1);
        Body()->addLayout(line);
    }
    connect(AddButton(kCancel, QStringLiteral("Отмена")), &QAbstractButton::clicked, this, &CMatchParametersDlg::OnBack);
    connect(AddButton(kSave, QStringLiteral("Сохранить")), &QAbstractButton::clicked, this, &CMatchParametersDlg::OnSave);

    // The numbers live in the mode, or with a fingerprint mode's library.
    auto number = [this](int index, bool limit) {
        return SettingRef::FieldOf(
            [this, index, limit](plat::Variant& out) {
                if (fingerprint_) {
                    const FingerprintLibraryParams p = CurrentFingerprintParams(Context());
                    out = plat::Variant::FromDouble(limit ? p.matchCutoff : p.sigmaCutoff);
                    return true;
                }
                QelPtr<QelMode> mode = Context().CurrentMode();
                if (!mode) return false;
                plat::Variant value;
                value.vt = plat::VT_R8;
                // The result goes to out only after a successful read, so a failed one leaves the
                // caller's value alone.
                if (FAILED(mode->GetIndexedValue(index, &value))) return false;
                out = value;
                return true;
            },
            [this, index, limit](const plat::Variant& value) {
                double v = 0.0;
                if (!value.ToDouble(v)) return false;
                if (fingerprint_) {
                    // The whole parameter set is read, one member replaced and the set written
                    // back. Saving the limit therefore keeps the stored sigma, and the other way
                    // round.
                    FingerprintLibraryParams p = CurrentFingerprintParams(Context());
                    (limit ? p.matchCutoff : p.sigmaCutoff) = v;
                    return Context().system && Context().system->SetFingerprintLibraryParams(p);
                }
                QelPtr<QelMode> mode = Context().CurrentMode();
                if (!mode) return false;
                SetIndexedValueFloat(mode.Get(), index, static_cast<float>(v));
                return true;
            });
    };
    Bind(Binding::Double(kLimitEdit, number(kLimitIndex, true))
             .Range(0, kMaxValue)
             .Format(u"%.1f")
             .Default(kDefaultLimit)
             .Named(u"Огранич. совпад"));
    Bind(Binding::Int(kSigmaEdit, number(kSigmaIndex, false))
             .Range(0, kMaxValue)
             .Truncated()
             .Default(plat::Variant::FromInt(kDefaultSigma))
             .Named(u"nSigma"));
    // The alerts belong to the grade modes only: a fingerprint mode never writes them.
    auto alert = [this](const char16_t* name, int fallback) {
        return SettingRef::FieldOf(
            [this, name, fallback](plat::Variant& out) {
                QelPtr<QelMode> mode = Context().CurrentMode();
                int on = fallback;
                if (mode) GetIntProperty(mode.Get(), name, on);
                out = plat::Variant::FromBool(on != 0);
                return true;
            },
            [this, name](const plat::Variant& value) {
                QelPtr<QelMode> mode = Context().CurrentMode();
                bool on = false;
                // Success is reported although nothing is written, so that the skipped switch does
                // not count as a failed save.
                if (fingerprint_) return true;
                // The order of the tests matters: the mode is checked before it is used, and
                // ToBool fills on before SetIntProperty reads it.
                return mode && value.ToBool(on) && SUCCEEDED(SetIntProperty(mode.Get(), name, on ? 1 : 0));
            });
    };
    Bind(Binding::Bool(kAlertsOn, alert(u"EnableGradeAlerts", 1)));
    Bind(Binding::Bool(kAlertsPopup, alert(u"EnableGradeAlertsPopup", 0)));
    Bind(Binding::Bool(kAlertsBeep, alert(u"EnableGradeAlertsBeep", 0)));
    for (int id : {kAlertsOn, kAlertsPopup, kAlertsBeep}) ShowWhen(id, [this] { return !fingerprint_; });
}

bool CMatchParametersDlg::EnterPage() {
    // The flag has to be current before Fill, because the getters choose their source by it. A
    // stale flag would load the numbers from the wrong place.
    fingerprint_ = IsFingerprintMode(Context());
    Bindings().Fill();
    return true;
}

// Moves one field by delta and puts the result back as text. Nothing is stored until OnSave, so
// OnBack can still drop the step.
void CMatchParametersDlg::Step(int editId, double delta) {
    auto* edit = plat::gui::FindControl<QLineEdit>(this, editId);
    if (!edit) return;
    // The field is read first, with its check: a text that is no number in range is refused
    // with its message and nothing steps.
    for (const Binding& field : Bindings().Bindings()) {
        if (field.Id() != editId) continue;
        if (const Binding::Taken taken = field.Take(*this, Context()); !taken.error.empty()) {
            Context().Ask(this, taken.error, {}, plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
            return;
        }
    }
    double value = 0.0;
    if (!plat::ParseDouble(plat::Trim(edit->text().toStdU16String()), value)) return;
    // nSigma loses its fraction before the step and the result never falls below zero. An nSigma
    // of 2.7 stepped up gives 2 + 1 = 3, and a limit of 0.4 stepped down gives -0.6, which becomes
    // 0.0.
    value = std::max(0.0, (editId == kSigmaEdit ? std::trunc(value) : value) + delta);
    char text[64];
    if (editId == kSigmaEdit)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    edit->setText(QString::fromLatin1(text));
}

void CMatchParametersDlg::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

void CMatchParametersDlg::OnBack() {
    Bindings().Revert();
    Show(kHubPage);
}

void CMatchParametersDlg::OnSave() {
    // When the bindings refuse to save, the user stays on the page and neither the calculation
    // module nor the engine is told anything.
    if (!Bindings().Save()) return;
    if (fingerprint_) {
        // Read again after the save, so the calculation module receives what was stored and not
        // the text of the fields.
        const FingerprintLibraryParams p = CurrentFingerprintParams(Context());
        if (CCalculationModule* calc = CalculationModuleOf(Context())) {
            calc->SetFPMatchCutoff(p.matchCutoff);
            // The module gets sigma as a whole number cut toward zero: 3.9 arrives as 3.
            calc->SetFPSigmaCutoff(std::trunc(p.sigmaCutoff));
        }
    } else if (QelPtr<QelMode> mode = Context().CurrentMode()) {
        // Mode writes stay in memory until the mode is saved.
        mode->Save();
        if (QelEngine* engine = Context().Engine()) {
            DataRecord record;
            record.kind = kMatchRecordKind;
            // Both numbers are read back from the mode after the save, so the record carries the
            // stored values.
            record.value = GetIndexedValueFloat(mode.Get(), kLimitIndex);
            record.parameter = static_cast<float>(GetIndexedValueInt(mode.Get(), kSigmaIndex, kDefaultSigma));
            engine->SendRecord(&record);
        }
    }
    // Comes after either branch, once the new numbers are in place for the engine to pick up.
    RefreshEngine(Context(), QelEngineModule::kRefreshMatching);
    Show(kHubPage);
}
