// The soil beam page.
#include "options/SoilOption.h"
#include "display/SpecDispOptions.h"
#include "platform/gui/Controls.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {
constexpr int kBeamIds[] = {CSoilOption::kBeam1, CSoilOption::kBeam2, CSoilOption::kBeam3};
} // namespace

CSoilOption::CSoilOption(const PageContext& context, QWidget* parent) : COptionPage(context, kDialogId, parent) {
    auto* group = new QGroupBox(QStringLiteral("Лучи"));
    plat::gui::SetControlId(group, kBeamsGroup);
    group->setFont(SetupFont16());
    auto* layout = new QVBoxLayout(group);
    const QString names[] = {QStringLiteral("Луч 1"), QStringLiteral("Луч 2"), QStringLiteral("Луч 3")};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(names[i]);
        plat::gui::SetControlId(box, kBeamIds[i]);
        box->setFont(SetupFont16());
        layout->addWidget(box);
        connect(box, &QAbstractButton::clicked, this, &CSoilOption::OnBeamClicked);
    }
    Body()->addWidget(group);
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));

    // The three boxes are one value of the mode, its beam selection.
    CustomBinding beams;
    beams.fill = [this](QWidget&) { Show(GetLeapSetting(Context().CurrentMode().Get())); };
    beams.texts = [this](const QWidget&) {
        std::vector<QString> ticked;
        for (bool on : Ticked()) ticked.push_back(on ? QStringLiteral("1") : QStringLiteral("0"));
        return ticked;
    };
    beams.write = [this](const QWidget&, const std::vector<bool>&) { return StoreShown(); };
    // A stored choice with a beam this measuring mode lacks is shown without it, and saved so.
    beams.alwaysWritten = true;
    Bind(Binding::Custom(kBeamsGroup, std::move(beams)));
}

int CSoilOption::SelectionOf(const std::array<bool, 3>& beams) {
    const int mask = (beams[0] ? 1 : 0) | (beams[1] ? 2 : 0) | (beams[2] ? 4 : 0);
    return mask ? mask - 1 : 0;
}

std::array<bool, 3> CSoilOption::BeamsOf(int selection) {
    if (selection < 0 || selection > 6) selection = 0;
    const int mask = selection + 1;
    return {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
}

void CSoilOption::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    RefreshPage();
}

std::array<bool, 3> CSoilOption::Ticked() const {
    std::array<bool, 3> ticked{};
    for (int i = 0; i < 3; ++i) {
        auto* box = plat::gui::FindControl<QCheckBox>(this, kBeamIds[i]);
        ticked[static_cast<std::size_t>(i)] = box->isChecked();
    }
    return ticked;
}

void CSoilOption::Show(int selection) {
    const std::array<bool, 3> beams = BeamsOf(selection);
    // A beam the measuring mode does not have stays clear.
    for (int i = 0; i < 3; ++i) {
        auto* box = plat::gui::FindControl<QCheckBox>(this, kBeamIds[i]);
        box->setChecked(beams[static_cast<std::size_t>(i)] && !box->isHidden());
    }
}

void CSoilOption::RefreshPage() {
    // Beam 3 only where the measuring mode has it; without an active mode it stays as it is.
    QelPtr<QelMode> active;
    if (Context().engineModule && SUCCEEDED(Context().engineModule->GetActiveMode(active.Out())) && active)
        plat::gui::FindControl<QCheckBox>(this, kBeam3)->setVisible(active->GetBeamCount() > 2);
    Bindings().Fill();
}

bool CSoilOption::StoreShown() {
    QelPtr<QelMode> mode = Context().CurrentMode();
    return mode && SUCCEEDED(mode->SetLeap(SelectionOf(Ticked()))) && SUCCEEDED(mode->Save());
}

void CSoilOption::OnBeamClicked() {
    // At least one beam stays chosen: clearing the last one shows the stored choice again.
    const std::array<bool, 3> ticked = Ticked();
    if (!ticked[0] && !ticked[1] && !ticked[2]) Bindings().Revert();
    OnSave();
}
