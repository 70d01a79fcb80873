// Test-conditions container: option tabs by mode.
#include "shell/TestCondition2.h"
#include "shell/EmptySetupPage.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "shell/UserFactorsPage.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TabCaptions.h"
#include <QLabel>
#include <QTabBar>
#include <algorithm>

namespace {

struct OptionInfo {
    int templateId;
    int captionId;  // the tab's caption in the string table; 0: the test-time tab's own
};
// Rows are indexed by option, in the same order as pages_, so a new option needs its row at the
// matching place.
constexpr OptionInfo kOptions[CTestCondition2::kOptionPageCount] = {
    {734, 0},     {733, 406},   {736, 404},   {737, 405},   {11611, 660}, {738, 452},
    {11607, 647}, {11615, 669}, {11606, 743}, {11616, 674}, {11617, 675}, {11636, 768}};

const QString kTestTimeCaption = QStringLiteral("Test Time");

// A static inside the function is built on first use, so creators can be registered even during
// static initialisation elsewhere.
std::map<int, CTestCondition2::OptionCreator>& Creators() {
    static std::map<int, CTestCondition2::OptionCreator> creators;
    return creators;
}

QString Text(int id) { return QString::fromStdU16String(plat::gui::LoadStringById(id)); }

} // namespace

void CTestCondition2::SetOptionCreator(Option option, OptionCreator creator) { Creators()[option] = std::move(creator); }

// Returns a copy: changing it does not alter the registered creators.
CTestCondition2::OptionCreators CTestCondition2::RegisteredOptionCreators() { return Creators(); }

CTestCondition2::CTestCondition2(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    auto* title = new QLabel(QStringLiteral("Условия анализа"), this);
    title->setGeometry(5, 0, 300, 20);
    tabs_ = new QTabBar(this);
    plat::gui::SetControlId(tabs_, kTabControl);
    tabs_->setGeometry(5, 22, plat::gui::DluToPixelsX(361) - 10, 24);
    placeholder_ = new QWidget(this);
    plat::gui::SetControlId(placeholder_, kPlaceholder);
    placeholder_->setGeometry(5, 48, plat::gui::DluToPixelsX(361) - 10, plat::gui::DluToPixelsY(229) - 52);
    placeholder_->lower();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        // Only a tab change that did not come from this class's own guarded code switches the
        // page.
        if (!rebuilding_) OnTabChanged(tab);
    });
}

void CTestCondition2::OnInitialUpdate() {
    // A set of creators given to this object takes the place of the shared one completely; the two
    // are not merged.
    const OptionCreators& creators = creators_ ? *creators_ : Creators();
    for (int i = 0; i < kOptionPageCount; ++i) {
        CSetupBaseFormView* page = nullptr;
        // An option with no creator, or whose creator returns null, gets an empty page below, so
        // no entry of pages_ stays null.
        if (auto it = creators.find(i); it != creators.end() && it->second) page = it->second(this);
        if (!page)
            page = new CEmptySetupPage(kOptions[i].templateId, -1,
                                       kOptions[i].captionId ? Text(kOptions[i].captionId) : kTestTimeCaption, this);
        page->setParent(this);
        page->hide();
        // The pages navigate through this view, which forwards ShowPage, NavigateBack and Page to
        // its own container.
        page->m_pContainer = this;
        pages_[i] = page;
    }
    LayoutPages();
    // The first tab added to a QTabBar becomes current and signals it, which would show a page too
    // early.
    rebuilding_ = true;
    tabs_->addTab(kTestTimeCaption);
    rebuilding_ = false;
    tabPages_[0] = pages_[TestTime];
    tabs_->setCurrentIndex(0);
}

// Entries left from a longer earlier set of tabs are not erased, so callers should ask only for
// tabs below tabs_->count().
CSetupBaseFormView* CTestCondition2::PageOfTab(int tab) const {
    const auto it = tabPages_.find(tab);
    return it == tabPages_.end() ? nullptr : it->second;
}

void CTestCondition2::HideAll() {
    for (CSetupBaseFormView* page : pages_)
        if (page) page->hide();
}

void CTestCondition2::AddTab(const QString& caption, Option option) {
    const int tab = tabs_->addTab(caption);
    tabPages_[tab] = pages_[option];
}

void CTestCondition2::RefreshTestTimePage() {
    if (!context_.CurrentMode()) return;
    if (pages_[TestTime]) pages_[TestTime]->RefreshPage();
}

void CTestCondition2::RebuildTabs(QelMode* mode, QelSystem* system, QelMeasurementControl* control) {
    // Back from a sub-page of a tab (a model's name, say), the user finds that tab again.
    CSetupBaseFormView* shown = PageOfTab(tabs_->currentIndex());
    rebuilding_ = true;
    while (tabs_->count() > 1) tabs_->removeTab(tabs_->count() - 1);
    rebuilding_ = false;
    // With -1 no tab matches, so ShowTabPage leaves the user factors unrestricted.
    baseSpecificTab_ = -1;
    if (mode) {
        const int id = mode->GetModeId();
        tabPages_[0] = pages_[TestTime];
        // A missing system reads as 0 for each value, which leaves out the tabs that depend on it.
        auto systemValue = [system](int n) { return system ? system->GetSystemValue(n) : 0; };
        auto* userFactors = dynamic_cast<UserFactorsPage*>(pages_[UserFactors]);
        rebuilding_ = true;
        if (id == 5 || id == 15) AddTab(Text(404), Alloy);
        if (mode->GetModeValue(keys::ModeGoldKaratSupported) != 0) AddTab(Text(768), AuKarat);
        if (mode->GetModeValue(keys::ModeSoilBeamOption) != 0) AddTab(Text(405), Soil);
        if (mode->GetModeValue(keys::ModeUserFactors) != 0 ||
            mode->GetModeValue(keys::ModePerBeamUserFactors) != 0) {
            AddTab(Text(406), UserFactors);
            if (userFactors) {
                userFactors->SetUnitIndex(mode->GetUnitIndex());
                userFactors->SetRestrictedMode(false);
            }
        }
        // This tab needs both the mode's and the system's consent. It uses the same page as the
        // tab above, so its number is kept to tell the two apart.
        if (mode->GetModeValue(keys::ModeBaseSpecificUserFactors) != 0 &&
            systemValue(keys::SystemPmUserFactors) != 0) {
            AddTab(Text(406), UserFactors);
            baseSpecificTab_ = tabs_->count() - 1;
            if (userFactors) {
                userFactors->SetUnitIndex(mode->GetUnitIndex());
                userFactors->SetRestrictedMode(true);
            }
        }
        // Mode 24 has the RoHS page under caption 2067, modes 22 and 29 under 452. The Surface tab
        // is offered only in these three modes.
        if (id == 22 || id == 24 || id == 29) {
            AddTab(Text(id == 24 ? 2067 : 452), RoHS);
            if (systemValue(keys::SystemPbInCoating) != 0) AddTab(Text(674), Surface);
        }
        if (id == 26) AddTab(Text(647), Empirical);
        if (id == 28) AddTab(Text(660), LeadPaint);
        if (control && control->HasCamera()) AddTab(Text(743), Camera);
        if (control && control->HasCollimator()) AddTab(Text(675), Collimator);
        int packaging = 0;
        GetIntProperty(mode, u"EnablePackagingDirective", packaging);
        if (packaging != 0) AddTab(Text(669), Packaging);
        // Starts at 1 because tab 0 is never removed and is current if no other tab matches.
        for (int tab = 1; tab < tabs_->count() && shown; ++tab)
            if (PageOfTab(tab) == shown) {
                tabs_->setCurrentIndex(tab);
                break;
            }
        rebuilding_ = false;
    }
    LayoutPages();
    // The guarded changes above showed nothing, so the page of the final tab is shown here, once.
    HideAll();
    ShowTabPage(tabs_->currentIndex());
}

void CTestCondition2::ShowTabPage(int tab) {
    CSetupBaseFormView* page = PageOfTab(tab);
    if (!page) return;
    // Two tabs can share this page, so the restriction is set again at each switch. With ordinary
    // user factors on tab 1 and the base-specific ones on tab 2, tab 1 gives false and tab 2 gives
    // true.
    if (page == pages_[UserFactors])
        if (auto* userFactors = dynamic_cast<UserFactorsPage*>(page)) userFactors->SetRestrictedMode(tab == baseSpecificTab_);
    page->show();
    page->RefreshPage();
}

void CTestCondition2::OnTabChanged(int tab) {
    HideAll();
    ShowTabPage(tab);
    update();
}

// Kind 0 is the test-time page and kinds 2 to 13 index the order table: kind 6 takes entry 4,
// LeadPaint. Any other kind shows the current tab's page. The option pages are used without a null
// check, so OnInitialUpdate must have run.
void CTestCondition2::SelectPage(int kind) {
    HideAll();
    if (kind == 0) {
        pages_[TestTime]->show();
        pages_[TestTime]->RefreshPage();
        rebuilding_ = true;
        tabs_->setCurrentIndex(0);
        rebuilding_ = false;
        return;
    }
    if (kind >= 2 && kind <= 13) {
        // Kinds 2 to 13 follow the order in which the option pages are created.
        const int order[] = {TestTime, UserFactors, Alloy, Soil, LeadPaint, RoHS, Empirical,
                             Packaging, Camera, Surface, Collimator, AuKarat};
        CSetupBaseFormView* page = pages_[order[kind - 2]];
        page->show();
        // A page that has no tab in this mode is still shown; the tab bar then keeps its
        // selection.
        for (int tab = 0; tab < tabs_->count(); ++tab) {
            if (PageOfTab(tab) == page) {
                rebuilding_ = true;
                tabs_->setCurrentIndex(tab);
                rebuilding_ = false;
                break;
            }
        }
        return;
    }
    ShowTabPage(tabs_->currentIndex());
}

void CTestCondition2::ShowPage(int page, bool show) {
    if (m_pContainer) m_pContainer->ShowPage(page, show);
}

void CTestCondition2::NavigateBack() {
    if (m_pContainer) m_pContainer->NavigateBack();
}

CSetupBaseFormView* CTestCondition2::Page(int index) const { return m_pContainer ? m_pContainer->Page(index) : nullptr; }

void CTestCondition2::CheckUserFactorsDensity() {
    if (auto* userFactors = dynamic_cast<UserFactorsPage*>(pages_[UserFactors])) userFactors->CheckDisplayDensity();
}

void CTestCondition2::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshTestTimePage();
    // The temporary returned by CurrentMode() lives until the call ends, and RebuildTabs keeps no
    // copy of the mode pointer.
    RebuildTabs(context_.CurrentMode().Get(), context_.system, context_.MeasurementControl());
}

void CTestCondition2::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    LayoutPages();
}

// Captions read whole in the setup pages' 16-pixel font: the tabs that do not fit side by side
// are reached with the bar's arrows, as on a tab control of fixed-width tabs.
void CTestCondition2::FitTabs() {
    tabs_->setFont(SetupFont16());
    plat::gui::FitTabCaptions(*tabs_);
}

void CTestCondition2::LayoutPages() {
    const int width = std::max(0, this->width() - 10);
    tabs_->resize(width, tabs_->height());
    // The captions are fitted first, because the height hint below depends on their font.
    FitTabs();
    const int tabHeight = std::max(24, tabs_->sizeHint().height());
    tabs_->setGeometry(5, 22, width, tabHeight);
    // bottom() is the last row inside the bar: at y 22 and height 24 it is 45, so the pages start
    // at 48. In a view 300 high they get 300 - 48 - 5 = 247.
    const int top = tabs_->geometry().bottom() + 3;
    placeholder_->setGeometry(5, top, width, std::max(0, height() - top - 5));
    for (CSetupBaseFormView* page : pages_)
        if (page) page->setGeometry(placeholder_->geometry());
}

void CTestCondition2::hideEvent(QHideEvent* event) {
    CSetupBaseFormView::hideEvent(event);
    // Leaves no page marked visible, so the next showing starts with just the one that RebuildTabs
    // picks.
    HideAll();
}
