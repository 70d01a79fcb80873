// Calculation settings page: the mode list, loading a mode's calculation settings into the
// page's own calculation object, the tabs' enabling, and the live object's re-read on leaving.
#include "factory/FactoryCalculation.h"
#include "pages/SettingKeys.h"
#include "factory/CalculationSettingsModes.h"
#include "factory/CalculationTab.h"
#include "factory/TabCorrections.h"
#include "factory/TabElements.h"
#include "factory/TabFactors.h"
#include "factory/TabRegions.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
constexpr int kNoModes = 2037;
constexpr int kNotEditable = 2039;
constexpr int kSelectedNotListed = 2042;
constexpr int kCannotOpen = 774;
// Captions, control IDs and the tabs_ array share one index: factors, elements, corrections,
// regions. A new tab must take the same position in each.
constexpr int kTabCaptions[] = {2021, 2022, 2023, 2024};
constexpr int kTabTemplates[] = {824, 825, 821, 827};
} // namespace

CFactoryCalculation::CFactoryCalculation(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kTemplateId, 0, 0, parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Настройки вычисл."), this));
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Выбрать режим:"), this));
    combo_ = new QComboBox(this);
    plat::gui::SetControlId(combo_, kModeCombo);
    combo_->setMinimumContentsLength(14);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    top->addWidget(combo_);
    top->addStretch(1);
    back_ = new CK73Button(this);
    plat::gui::SetControlId(back_, kBackButton);
    back_->setText(QStringLiteral("Назад"));
    back_->setMinimumSize(72, 30);
    top->addWidget(back_);
    layout->addLayout(top);

    tabBar_ = new QTabBar(this);
    plat::gui::SetControlId(tabBar_, kTabControl);
    tabBar_->setExpanding(true);
    tabBar_->setDrawBase(true);
    for (int caption : kTabCaptions) tabBar_->addTab(QString::fromStdU16String(context_.String(caption)));
    layout->addWidget(tabBar_);
    frame_ = new QWidget(this);
    plat::gui::SetControlId(frame_, kTabFrame);
    auto* stack = new QStackedLayout(frame_);
    stack->setContentsMargins(0, 0, 0, 0);
    tabs_[0] = new CTabFactors(context_, frame_);
    tabs_[1] = new CTabElements(context_, frame_);
    tabs_[2] = new CTabCorrections(context_, frame_);
    tabs_[3] = new CTabRegions(context_, frame_);
    for (int i = 0; i < kTabCount; ++i) {
        plat::gui::SetControlId(tabs_[static_cast<std::size_t>(i)], kTabTemplates[i]);
        stack->addWidget(tabs_[static_cast<std::size_t>(i)]);
    }
    layout->addWidget(frame_, 1);
    ApplySetupFonts();

    // Connected after the tabs exist. QTabBar makes the first added tab current and signals it,
    // and RefreshPage would then use frame_ and tabs_ before they were set.
    connect(tabBar_, &QTabBar::currentChanged, this, [this] { RefreshPage(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // FillModeList can move the selection without starting a load.
    connect(combo_, &QComboBox::activated, this, [this] { OnModeChanged(); });
    connect(back_, &CK73Button::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(5, true);
    });
}

CFactoryCalculation::~CFactoryCalculation() = default;

// Gives an empty pointer when there is no mode manager or the lookup fails, so callers need to
// test just the pointer.
QelPtr<QelMode> CFactoryCalculation::ModeOf(int modeId) const {
    QelPtr<QelMode> mode;
    if (!context_.modeManager || plat::Failed(context_.modeManager->GetMode(mode.Out(), modeId))) mode.Reset();
    return mode;
}

void CFactoryCalculation::Message(int stringId) {
    context_.Ask(this, context_.String(stringId), {}, plat::gui::MB_OK);
}

bool CFactoryCalculation::EnterPage() {
    // Every edit was saved when it was made: the object of the last visit goes without saving.
    calc_.reset();
    return FillModeList();
}

// Rebuilds the combo and listed_ in step, so that row i stands for listed_[i], then loads the
// selected mode. It returns false only when no mode can be offered. A mode that fails to load
// still opens the page, with its tabs disabled.
bool CFactoryCalculation::FillModeList() {
    combo_->clear();
    listed_.clear();
    for (int id : CalculationSettingsModes) {
        // Without a system no mode passes, which leads to the "no modes" message below.
        if (!context_.system || !context_.system->IsBeamEnabled(id, 1)) continue;
        // A mode the mode manager does not have cannot be loaded: it is not offered.
        QelPtr<QelMode> mode = ModeOf(id);
        if (!mode) continue;
        combo_->addItem(QString::fromStdU16String(mode->GetCaption()));
        // Entries a finger can pick.
        combo_->setItemData(combo_->count() - 1, QSize(0, 30), Qt::SizeHintRole);
        listed_.push_back(id);
    }
    if (listed_.empty()) {
        Message(kNoModes);
        return false;
    }
    combo_->setCurrentIndex(0);
    QelPtr<QelMode> selected;
    if (context_.modeManager && plat::Failed(context_.modeManager->GetSelectedMode(selected.Out()))) selected.Reset();
    // An index of -1 covers both no selected mode and a selected mode that is not in the list. The
    // user is told, and the first entry is used.
    const int index = selected ? ComboIndexOfMode(selected->GetModeId()) : -1;
    if (index < 0) {
        Message(kSelectedNotListed);
        combo_->setCurrentIndex(0);
    } else {
        combo_->setCurrentIndex(index);
    }
    // Set directly rather than through OpenMode, which returns early for an unchanged ID.
    // EnterPage has just dropped calc_, so even the mode of the last visit has to be loaded again.
    modeId_ = ModeIdFromSelection();
    LoadSelectedMode();
    ApplyLoadState();
    return true;
}

int CFactoryCalculation::ModeIdFromSelection() const {
    const int index = combo_->currentIndex();
    return index >= 0 && index < static_cast<int>(listed_.size()) ? listed_[static_cast<std::size_t>(index)] : 1;
}

int CFactoryCalculation::ComboIndexOfMode(int modeId) const {
    for (std::size_t i = 0; i < listed_.size(); ++i)
        if (listed_[i] == modeId) return static_cast<int>(i);
    return -1;
}

void CFactoryCalculation::OnModeChanged() {
    // While the combo is hidden no other mode can be picked, even when OpenMode stops at a message
    // box.
    combo_->hide();
    OpenMode(ModeIdFromSelection());
    combo_->show();
}

void CFactoryCalculation::OpenMode(int modeId) {
    if (modeId == modeId_) return;
    modeId_ = modeId;
    LoadSelectedMode();
    ApplyLoadState();
}

void CFactoryCalculation::LoadSelectedMode() {
    // A mode that may not be edited never reaches the load, so calc_ can still hold the previous
    // mode's object. For that reason loaded_, and not calc_, tells whether the tabs may be used.
    loaded_ = CanEditMode(modeId_);
    if (loaded_) loaded_ = LoadCalculationModule(modeId_);
}

bool CFactoryCalculation::CanEditMode(int modeId) {
    QelPtr<QelMode> mode = ModeOf(modeId);
    if (mode && mode->GetModeValue(keys::ModeCalculationEditable) != 0) return true;
    Message(kNotEditable);
    return false;
}

// Saves and frees the previous calculation object before it makes one for the new mode. Success
// leaves calc_ and mode_ belonging together; failure leaves calc_ empty and shows a message.
bool CFactoryCalculation::LoadCalculationModule(int modeId) {
    if (calc_) {
        calc_->SaveFile();
        calc_.reset();
    }
    calc_ = std::make_unique<CCalculationModule>();
    mode_ = ModeOf(modeId);
    QelEngine* engine = context_.Engine();
    // A missing engine, a missing mode and an empty name all end as an empty path, which skips the
    // load and falls through to the failure branch.
    const std::u16string file = engine && mode_ ? engine->GetMethodFileName(mode_.Get()) : std::u16string();
    if (!file.empty()) calc_->SetSettingsFile(plat::ToUtf8(file));
    if (!file.empty() && calc_->LoadMode(mode_.Get(), true, false, true)) return true;
    calc_.reset();
    Message(kCannotOpen);
    return false;
}

// Brings the tabs in line with loaded_. The tabsDisabled_ flag remembers their state, so enabling
// and disabling are done just when it changes.
void CFactoryCalculation::ApplyLoadState() {
    if (loaded_) {
        // Attached before RefreshPage so that the visible tab reads the new object and not the one
        // just freed.
        if (calc_)
            for (CCalculationTab* tab : tabs_) tab->AttachCalculation(this);
        if (tabsDisabled_) {
            for (CCalculationTab* tab : tabs_) tab->EnableTab();
            tabsDisabled_ = false;
        }
        RefreshPage();
    } else if (!tabsDisabled_) {
        for (CCalculationTab* tab : tabs_) tab->DisableTab();
        tabsDisabled_ = true;
    }
}

void CFactoryCalculation::RefreshPage() {
    int index = tabBar_->currentIndex();
    // With no current tab the index is -1, and the first page is shown instead.
    if (index < 1 || index > 3) index = 0;
    static_cast<QStackedLayout*>(frame_->layout())->setCurrentIndex(index);
    // The stack follows the tab bar even without a loaded mode, but a tab reads the calculation
    // only when there is one.
    if (loaded_) tabs_[static_cast<std::size_t>(index)]->RefreshPage();
}

// Runs whenever the page is hidden, not just through the Back button, so the engine's own
// calculation picks up the changes on other ways out too.
void CFactoryCalculation::hideEvent(QHideEvent* event) {
    CSetupBaseFormView::hideEvent(event);
    // The live calculation reads the files this page changed.
    if (QelEngine* engine = context_.Engine())
        if (auto* live = static_cast<CCalculationModule*>(engine->GetCalculationModule())) live->Init(true, false, true);
}
