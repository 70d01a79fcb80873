// The alloy option page.
#include "options/AlloySetup.h"
#include "pages/PageMakers.h"
#include "options/AlloyCtl.h"
#include "options/AlloyPlusCtl.h"
#include "pages/DataRecord.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {
// Edits two match numbers and, below them, one of two embedded alloy parts picked by the current
// mode's id. Showing the page fills the bound fields and then the part that fits the mode. Saving
// goes the other way: bindings first, then the part, and last a record for the engine built from
// the values as stored. The mode is asked for anew on each refresh and save, so a change of mode
// between the two is followed.
constexpr int kLimitPromptString = 356;
constexpr int kNSigmaPromptString = 515;
constexpr double kMatchMax = 9999;

} // namespace

CAlloySetup::CAlloySetup(const PageContext& context, QWidget* parent) : COptionPage(context, kDialogId, parent) {
    auto* match = new QGroupBox(QStringLiteral("Совпад. Марок"));
    plat::gui::SetControlId(match, kMatchGroup);
    match->setFont(SetupFont16());
    auto* grid = new QGridLayout(match);
    page::EditRow(grid, 0, QStringLiteral("Огранич.совпад:"), kLimitEdit, context.String(kLimitPromptString), {},
                  kLimitLabel);
    page::EditRow(grid, 1, QStringLiteral("nSigma:"), kNSigmaEdit, context.String(kNSigmaPromptString), {}, kNSigmaLabel);
    Body()->addWidget(match);

    // The parts sit where the template's placeholder is, below the match group.
    alloy_ = new CAlloyCtl(context, this);
    plat::gui::SetControlId(alloy_, CAlloyCtl::kDialogId);
    alloyPlus_ = new CAlloyPlusCtl(context, this);
    plat::gui::SetControlId(alloyPlus_, CAlloyPlusCtl::kDialogId);
    Body()->addWidget(alloy_);
    Body()->addWidget(alloyPlus_);
    alloy_->hide();
    alloyPlus_->hide();

    connect(AddButton(kEditGrades, QStringLiteral("Редактир. марки")), &QAbstractButton::clicked, this,
            &CAlloySetup::EditGrades);
    AddSaveButton(kSaveButton, QStringLiteral("Сохранить"));

    Bind(Binding::Int(kLimitEdit, SettingRef::Indexed(kLimitIndex)).Range(0, kMatchMax).Truncated());
    Bind(Binding::Int(kNSigmaEdit, SettingRef::Indexed(kNSigmaIndex)).Range(0, kMatchMax).Truncated());
}

// With no current mode the result is -1, which the callers compare with the two alloy ids like any
// other id.
int CAlloySetup::CurrentModeId() const {
    QelPtr<QelMode> mode = Context().CurrentMode();
    return mode ? mode->GetModeId() : -1;
}

void CAlloySetup::ShowPartOf(int modeId) {
    alloy_->setVisible(modeId == kModeAlloy);
    alloyPlus_->setVisible(modeId == kModeAlloyPlus);
}

void CAlloySetup::showEvent(QShowEvent* event) {
    COptionPage::showEvent(event);
    RefreshPage();
}

void CAlloySetup::hideEvent(QHideEvent* event) {
    alloy_->hide();
    alloyPlus_->hide();
    COptionPage::hideEvent(event);
}

void CAlloySetup::RefreshPage() {
    const int modeId = CurrentModeId();
    // On a hidden page the parts stay as hideEvent left them; the next showEvent comes back here
    // and picks the part again.
    if (isVisible()) ShowPartOf(modeId);
    Bindings().Fill();
    if (modeId == kModeAlloy) alloy_->Fill();
    if (modeId == kModeAlloyPlus) alloyPlus_->Fill();
}

void CAlloySetup::OnSave() {
    // The match numbers are checked first: a refused one stops the whole save.
    if (!Bindings().Save()) return;
    const int modeId = CurrentModeId();
    // Only the part that fits the mode stores its fields, so the hidden one cannot write what it
    // last held.
    if (modeId == kModeAlloy) alloy_->Store();
    if (modeId == kModeAlloyPlus) alloyPlus_->Store();

    QelPtr<QelMode> mode = Context().CurrentMode();
    QelEngine* engine = Context().Engine();
    // By now the values are saved; without a mode or an engine just the record is left out.
    if (!mode || !engine) return;
    DataRecord record;
    record.kind = kMatchRecordCode;
    // Sent as shown: whole numbers, a stored 12.7 left alone on the page goes as 12.
    record.value = std::trunc(GetIndexedValueFloat(mode.Get(), kLimitIndex));
    // The record takes both numbers from the mode, not from the fields, so it must follow the
    // save.
    record.parameter = std::trunc(GetIndexedValueFloat(mode.Get(), kNSigmaIndex));
    engine->SendRecord(&record);
}

void CAlloySetup::EditGrades() {
    // Without a container there is no page to go to and the click does nothing.
    if (m_pContainer) m_pContainer->ShowPage(kGradeEditorPage, true);
}
