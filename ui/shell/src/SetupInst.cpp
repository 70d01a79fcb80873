// Settings container: page table, menu, page switching and Back.
#include "shell/SetupInst.h"
#include "display/PeriodicTableOwner.h"
#include "display/PeriodicTableView.h"
#include "display/SpectrumView.h"
#include "pages/FactoryAccess.h"
#include "pages/PageFont.h"
#include "shell/EmptySetupPage.h"
#include "shell/ExternalViewLauncher.h"
#include "shell/GenericTextInputDlg.h"
#include "shell/InternalViewLauncher.h"
#include "pages/MainDialogLink.h"
#include "pages/TestInfoEntry.h"
#include "shell/TestCondition2.h"
#include "shell/UserAddView.h"
#include "shell/UserEditView.h"
#include "shell/UserManagementView.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include <QCoreApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <map>

namespace {

// The data under this role is an index into launchers_, written by BuildMenu and read back by
// LauncherOf.
constexpr int kItemLauncherRole = Qt::UserRole + 1;

std::map<int, CSetupInst::PageCreator>& Creators() {
    // A local static is built on first use, so creators can be registered during static
    // initialisation, whatever the order of the source files.
    static std::map<int, CSetupInst::PageCreator> creators;
    return creators;
}

// The page is an index into PageTable, the caption comes from the string table, and the image
// number only picks the tile's colour.
struct MenuEntry {
    int page;
    int stringId;
    int image;
};
constexpr int kMenuWidth = 130;
// The rows appear in this order. BuildMenu marks row 3 by position, so inserting an entry above it
// moves the mark to another page.
constexpr MenuEntry kMenu[] = {{0, 151, 0}, {1, 152, 1}, {2, 153, 2}, {3, 514, 3}, {22, 155, 4},
                               {5, 156, 5}, {7, 121, 0}, {8, 122, 6}, {21, 436, 10}};

// The menu's 48 x 48 images, drawn: a framed tile in the touch buttons' colours with the
// entry's initial.
QIcon MenuImage(int image, const QString& text) {
    static const QColor faces[] = {QColor(0x3B, 0x45, 0x83), QColor(0x2E, 0x7D, 0x32), QColor(0x6A, 0x1B, 0x9A),
                                   QColor(0x00, 0x83, 0x8F), QColor(0xAD, 0x5A, 0x00), QColor(0x8E, 0x24, 0x24),
                                   QColor(0x45, 0x5A, 0x64)};
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x60, 0x69, 0xA6), 2));
    // The remainder keeps every image number inside the seven colours: image 10 gives 10 % 7 = 3
    // and shares its colour with image 3.
    painter.setBrush(faces[image % std::size(faces)]);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 6, 6);
    painter.setFont(PageFont(24, QFont::Bold));
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, text.left(1));
    return QIcon(pixmap);
}

// The caption of the menu entry that opens a page; empty for a page no entry opens.
QString MenuCaption(int page) {
    for (const MenuEntry& entry : kMenu)
        if (entry.page == page) return QString::fromStdU16String(plat::gui::LoadStringById(entry.stringId));
    return {};
}

} // namespace

// CreatePage reads this table by position, so each row must stand at its own page number. Rows 4
// and 45 have no class name and a control id of 0; they are also left out of CreationOrder, so
// they are never built.
const std::array<CSetupInst::PageEntry, CSetupInst::kPageCount>& CSetupInst::PageTable() {
    static const std::array<PageEntry, kPageCount> table = {{
        {0, 725, "CTestCondition2"}, {1, 1090, "CGradeLibView"}, {2, 723, "CTestInfoEdit"},
        {3, 718, "CSystemInfo"}, {4, 0, ""}, {5, 719, "CFactorySetup"}, {6, 724, "CTestInfoSetup"},
        {7, 726, "CSearchFilterView"}, {8, 729, "CUserManagementView"}, {9, 727, "CElementFilterView"},
        {10, 728, "CTestInfoFilterView"}, {11, 730, "CUserEditView"}, {12, 731, "CUserAddView"},
        {13, 1078, "CFactoryAdvanceDPPDlg"}, {14, 1079, "CFactoryCalibrateDlg"},
        {15, 1080, "CFactoryRegionTableDlg"}, {16, 739, "CFactoryDPPSTDDlg"},
        {17, 742, "CFactoryShotLibraryDlg"}, {18, 740, "CFactoryCalibrationSetupDlg"},
        {19, 1081, "CFactoryCalculation"}, {20, 1082, "CFactoryModeBeamSetting"},
        {21, 1083, "CCustomDisplayDlg"}, {22, 1084, "CDataManagement"}, {23, 1085, "CEditLibrary"},
        {24, 1086, "CLibInputDlg"}, {25, 1087, "CSelectGradeDlg"}, {26, 1088, "CGridEditDlg"},
        {27, 212, "CLoadLibView"}, {28, 11596, "CMatchParametersDlg"},
        {29, 11596, "CAnalyticalPassFailOptionsDlg"}, {30, 662, "CEditFPLibrary"},
        {31, 691, "CFingerprintMgr"}, {32, 671, "CElementSelectorDlg"}, {33, 11608, "CFactoryMethodsDlg"},
        {34, 11612, "CLeadPaintCalibrationSettingsDlg"}, {35, 11613, "CLeadPaintShieldingCalibrationSettingsDlg"},
        {36, 11609, "CGenericTextInputDlg"}, {37, 11597, "CFactoryHardwareMiscDlg"},
        {38, 215, "CEmpiricalCalibration"}, {39, 755, "CEmpiricalCurveView"}, {40, 756, "CCalSpectrumDlg"},
        {41, 751, "CCalStdSelectionDlg"}, {42, 11624, "CDirFileInputDlg"}, {43, 11625, "CTrendingSetupView"},
        {44, 11626, "CTrendingFilterSetupView"}, {45, 0, ""}, {46, 11621, "CCompoundSetupView"},
    }};
    return table;
}

// CreatePage only tests whether a page is listed here; pages are built when first needed, not in
// this sequence. A new page must be added to this list as well as to PageTable, or looking it up
// gives null.
const std::vector<int>& CSetupInst::CreationOrder() {
    static const std::vector<int> order = {3,  5,  22, 0,  42, 2,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                           16, 18, 17, 36, 33, 35, 34, 19, 37, 20, 21, 1,  27, 23, 30, 28,
                                           29, 31, 24, 25, 26, 32, 38, 39, 40, 41, 43, 46, 44};
    return order;
}

// A later call for the same index replaces the earlier creator. Containers copy the map in
// OnInitialUpdate, so a registration reaches only those initialised after it.
void CSetupInst::SetPageCreator(int index, PageCreator creator) { Creators()[index] = std::move(creator); }

CSetupInst::CSetupInst(const PageContext& context, QWidget* parent)
    : CBaseForm(kDialogId, parent), context_(context) {
    menu_ = new QListWidget(this);
    plat::gui::SetControlId(menu_, kMenuList);
    menu_->setViewMode(QListView::IconMode);
    menu_->setFlow(QListView::TopToBottom);
    menu_->setIconSize(QSize(48, 48));
    menu_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    menu_->setGeometry(5, 5, kMenuWidth, 400);
    pageRect_ = QRect(145, 5, 480, 400);
    // A click passes true, which is what allows an external entry to start; merely showing the
    // container passes false.
    connect(menu_, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { LaunchSelectedMenuItem(true); });
}

CSetupInst::~CSetupInst() {
    // The module-wide current page must not outlive the pages it names.
    if (QWidget* current = GetCurrentSetupPage(); current && isAncestorOf(current)) SetCurrentSetupPage(nullptr, -1);
}

void CSetupInst::OnInitialUpdate() {
    // The font must be set before BuildMenu, because FitMenu measures the captions with it.
    menu_->setFont(MainPageFont());
    // Pages are made on first show or lookup: the login window does not wait for them, and a
    // page the logged-in level never reaches is never built.
    pages_.assign(kPageCount, nullptr);
    // The pages made later are those put in by now, as when every page was made here.
    creators_ = Creators();
    // Copied at the same moment as the page creators and kept until page 0 is built, which may be
    // much later.
    optionCreators_ = CTestCondition2::RegisteredOptionCreators();
    BuildMenu();
}

// Tells whether a page exists without building it, unlike Page.
bool CSetupInst::IsPageMade(int index) const {
    return index >= 0 && index < static_cast<int>(pages_.size()) && pages_[index];
}

void CSetupInst::SetPageMadeHook(std::function<void(CSetupBaseFormView*)> hook) {
    pageMade_ = std::move(hook);
    // Pages built before the hook was set are reported at once, so the hook's owner need not be
    // there first. An empty hook ends the reports.
    if (pageMade_)
        for (CSetupBaseFormView* page : pages_)
            if (page) pageMade_(page);
}

void CSetupInst::CreatePage(int index) {
    // Until OnInitialUpdate has sized pages_, every index is out of range here and no page can be
    // built.
    if (index < 0 || index >= static_cast<int>(pages_.size()) || pages_[index]) return;
    const std::vector<int>& order = CreationOrder();
    if (std::find(order.begin(), order.end(), index) == order.end()) return;
    const PageEntry& entry = PageTable()[index];
    CSetupBaseFormView* page = nullptr;
    // A registered creator wins over the built-in classes. The typed pointers, such as
    // testConditions_, are then not set for that page, so the steps below that depend on them are
    // skipped.
    if (auto it = creators_.find(index); it != creators_.end() && it->second) {
        page = it->second(this);
    } else {
        switch (index) {
        case 0:
            page = testConditions_ = new CTestCondition2(context_, this);
            testConditions_->UseOptionCreators(optionCreators_);
            break;
        case 8: page = userManagement_ = new CUserManagementView(0, this); break;
        case 11: page = userEdit_ = new CUserEditView(context_, 0, this); break;
        case 12: page = userAdd_ = new CUserAddView(context_, this); break;
        case 36: page = textInput_ = new CGenericTextInputDlg(this); break;
        default:
            // Pages with neither a creator nor a case above get a placeholder, titled with the
            // menu caption if a menu entry opens them.
            page = new CEmptySetupPage(index == 29 ? 713 : entry.controlId, index, MenuCaption(index), this);
        }
    }
    // Nothing is stored when a creator returns null, so the next lookup tries again.
    if (!page) return;
    // A creator may have chosen another parent; taking the page over lets Qt destroy it together
    // with the container.
    page->setParent(this);
    page->hide();
    plat::gui::SetControlId(page, entry.controlId);
    page->setGeometry(PageRectIn(size()));
    page->m_pContainer = this;
    // The page is not yet in pages_ at this point, so an OnInitialUpdate must not look up its own
    // page: Page would build a second one. Members still null never match, since page is not null
    // here.
    if (page == testConditions_) testConditions_->OnInitialUpdate();
    if (page == userManagement_) userManagement_->OnInitialUpdate();
    if (page == userEdit_) userEdit_->OnInitialUpdate();
    if (page == userAdd_) userAdd_->OnInitialUpdate();
    // Set before the links: a sibling that links back finds this page instead of a second one.
    pages_[index] = page;
    // The page whose chart wants a periodic table gets one of ours, shown in the menu's place.
    if (auto* owner = dynamic_cast<PeriodicTableOwner*>(page); owner && !periodicTable_)
        if (CSpectrumView* chart = owner->PeriodicTableChart()) {
            // There is one table per container. The first page that offers a chart gets it, and
            // later owners are passed over because periodicTable_ is already set.
            periodicTable_ = new CPeriodicTableView(chart, &chart->Lines(), this);
            periodicTable_->setGeometry(menu_->geometry());
            periodicTable_->hide();
            chart->SetPeriodicTable(periodicTable_);
            owner->SetPeriodicTableWindow(periodicTable_);
        }
    page->LinkPages(*this);
    // Reported last, when the page is stored and linked. If LinkPages looks up siblings that do
    // not exist yet, they are built inside that call and reported before this page.
    if (pageMade_) pageMade_(page);
}

void CSetupInst::BuildMenu() {
    menu_->clear();
    // Items hold positions in this list, so the rows and the launchers have to be cleared and
    // rebuilt together.
    launchers_.clear();
    for (const MenuEntry& entry : kMenu) {
        const QString text = QString::fromStdU16String(plat::gui::LoadStringById(entry.stringId));
        auto* item = new QListWidgetItem(MenuImage(entry.image, text), text, menu_);
        launchers_.push_back(std::make_unique<CInternalViewLauncher>(*this, entry.page));
        // The slot is taken after the launcher is added, so the nine built-in entries get 0 to 8
        // and an external one gets 9.
        item->setData(kItemLauncherRole, static_cast<int>(launchers_.size() - 1));
    }
    if (CExternalViewLauncher* external = CreateExternalViewLauncher()) {
        external->SetNotifyWindow(this);
        const QString title = QString::fromStdU16String(external->GetTitle());
        auto* item = new QListWidgetItem(MenuImage(3, title), title, menu_);
        // From here the list owns the external launcher and deletes it on the next rebuild or with
        // the container.
        launchers_.emplace_back(external);
        item->setData(kItemLauncherRole, static_cast<int>(launchers_.size() - 1));
    }
    // The selection mark only; nothing is selected yet.
    menu_->setCurrentRow(3, QItemSelectionModel::NoUpdate);
    FitMenu();
}

// One column of icons, each caption whole on one line: the list is as wide as its widest
// caption needs (at least the template's 130 pixels) and the pages start beside it, as far
// from it as in the template. It scrolls up and down only.
void CSetupInst::FitMenu() {
    const QFontMetrics metrics(menu_->font());
    // Starting from the icon's width keeps the cell from becoming narrower than the icon when the
    // captions are short.
    int widest = menu_->iconSize().width();
    for (int row = 0; row < menu_->count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(menu_->item(row)->text()));
    const QSize cell(widest + 12, menu_->iconSize().height() + metrics.height() + 12);
    menu_->setWrapping(false);
    menu_->setGridSize(cell);
    const int scrollBar = menu_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, menu_);
    // With a 16 pixel scroll bar and a 1 pixel frame, a widest caption of 100 gives 112 + 16 + 2 =
    // 130, the minimum; a caption of 120 gives 132 + 16 + 2 = 150.
    const int width = std::max(kMenuWidth, cell.width() + scrollBar + 2 * menu_->frameWidth());
    // Measured before the menu is resized. At first the menu spans 5 to 134 and the pages start at
    // 145, a gap of 10; a menu 150 wide then ends at 154 and the pages move to 165. Measuring the
    // gap anew lets FitMenu run again without the pages drifting.
    const int gap = pageRect_.left() - menu_->geometry().right() - 1;
    menu_->resize(width, menu_->height());
    pageRect_.moveLeft(menu_->geometry().right() + 1 + gap);
    Layout();
}

// Gives null for an index out of range and for a page that CreatePage declines to build, so
// callers must test the result.
CSetupBaseFormView* CSetupInst::Page(int index) const {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    // Looking a page up makes it: the container itself is never const.
    if (!pages_[index]) const_cast<CSetupInst*>(this)->CreatePage(index);
    return pages_[index];
}

CViewLauncher* CSetupInst::LauncherOf(QListWidgetItem* item) const {
    if (!item) return nullptr;
    const QVariant data = item->data(kItemLauncherRole);
    if (!data.isValid()) return nullptr;
    const int slot = data.toInt();
    // The slot is checked against the list, so an item without usable data gives null rather than
    // a wrong launcher.
    return slot >= 0 && slot < static_cast<int>(launchers_.size()) ? launchers_[slot].get() : nullptr;
}

void CSetupInst::ShowPage(int page, bool show) {
    // Undoes the swap made by kPeriodicTableMessage, so a change of page brings the menu back.
    menu_->show();
    if (periodicTable_) periodicTable_->hide();
    // Noted on every call, before a launch can change the module-wide index; NavigateBack relies
    // on it.
    previousPage_ = GetCurrentSetupPageIndex();
    if (page == -1) {
        // An index of -1 means no page has been chosen yet, so the selected menu entry decides.
        // Without force, an external program is not started merely because the container appears.
        LaunchSelectedMenuItem(false);
        return;
    }
    // The login level can turn the requested page into another one, so the page opened may differ
    // from the argument.
    if (show) page = FactoryEntryPage(page, context_.LoginLevel());
    if (show) {
        // A temporary launcher takes the same route as a menu click but leaves the menu's
        // selection alone.
        CInternalViewLauncher(*this, page).Launch();
    } else if (IsPageMade(page)) {
        // Page would build a missing page only to hide it, hence the test before it.
        Page(page)->hide();
    }
}

void CSetupInst::OpenPage(int page, int returnTarget, int tab, void* object) {
    // Stays in force until the next OpenPage, since ShowPage does not touch it; Back keeps
    // following it after the user moves to other pages.
    returnTarget_ = returnTarget;
    ShowPage(page, true);
    // Page 2 can come from a registered creator, so it is asked whether it offers the
    // TestInfoEntry interface; if not, the buttons and the result are skipped.
    if (auto* entry = page == 2 ? dynamic_cast<TestInfoEntry*>(Page(2)) : nullptr) {
        entry->ShowBackButton(true);
        entry->ShowConfigureButton(true);
        // The cast is unchecked: for page 2 the caller must pass a QelObject pointer or null. For
        // other pages the object is ignored.
        entry->SetResult(static_cast<QelObject*>(object));
    }
    // The tab counts only for page 0, and only when the built-in class made it.
    if (page == 0 && testConditions_) testConditions_->SelectPage(tab);
}

void CSetupInst::NavigateBack() {
    MainDialogLink* dialog = MainDialog();
    const int current = GetCurrentSetupPageIndex();
    // The return target is tested before the page, so a page opened from the analysis view goes
    // back there even if it is page 7. Without a main dialog, these two returns do nothing.
    if (returnTarget_ == kReturnToAnalysis) {
        if (dialog) dialog->OnAnalysisButton();
    } else if (returnTarget_ == kReturnToData || current == 7) {
        // Page 7 goes back to the data view whatever page was shown before it, unless the analysis
        // target applies.
        if (dialog) dialog->OnDataButton();
    } else if (previousPage_ == 5 || current == 18) {
        // Page 18 belongs under page 5: with 3 as the previous page, Back from 18 still opens 5.
        ShowPage(5, true);
    } else {
        // The index is passed by value, so ShowPage can overwrite previousPage_ and still open the
        // right page. A previous page of -1 falls back to the selected menu entry.
        ShowPage(previousPage_, true);
    }
}

// Runs the first selected row. True means an internal page was launched; an external program gives
// false even when it was started.
bool CSetupInst::LaunchSelectedMenuItem(bool force) {
    QListWidgetItem* selected = nullptr;
    for (int row = 0; row < menu_->count() && !selected; ++row)
        if (menu_->item(row)->isSelected()) selected = menu_->item(row);
    CViewLauncher* launcher = LauncherOf(selected);
    if (!launcher) return false;
    if (launcher->IsExternal()) {
        // Only a click may start an external program; showing the container again with that entry
        // selected must not.
        if (!force) return false;
        launcher->Launch();
        if (lastInternalItem_ >= 0) {
            // An external program does not replace the page, so the highlight returns to the entry
            // last launched from the menu. Changing the row in code does not emit itemClicked, so
            // that page is not launched again.
            menu_->setCurrentRow(lastInternalItem_, QItemSelectionModel::ClearAndSelect);
            menu_->setFocus();
        } else {
            selected->setSelected(false);
        }
        return false;
    }
    const bool launched = launcher->Launch();
    // Remembered only after a successful launch, so the highlight never returns to an entry that
    // failed to open.
    if (launched) lastInternalItem_ = menu_->row(selected);
    return launched;
}

bool CSetupInst::IsDialogMessageHook(QEvent* event) {
    QWidget* current = GetCurrentSetupPage();
    if (!current || !event) return false;
    // Sending the key to the page would pass the main dialog's key filter again, which calls this
    // hook again without end: the page's controls are navigated here instead.
    return HandleDialogKey(current, event);
}

plat::gui::LRESULT CSetupInst::OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM) {
    if (message == kViewRanMessage) {
        // The outside view may have changed what the user factors page checks: it is made for it.
        if (CTestCondition2* conditions = TestConditions()) conditions->CheckUserFactorsDensity();
        return 0;
    }
    if (message == kPeriodicTableMessage) {
        menu_->setVisible(wParam == 0);
        if (periodicTable_) {
            // The hidden menu keeps its geometry, so the table can take exactly its place.
            periodicTable_->setGeometry(menu_->geometry());
            periodicTable_->setVisible(wParam != 0);
            if (wParam != 0) periodicTable_->raise();
        }
        return 0;
    }
    return 0;
}

void CSetupInst::showEvent(QShowEvent* event) {
    CBaseForm::showEvent(event);
    // Opening the page through ShowPage applies the login level again, so a login changed while
    // the container was hidden takes effect now.
    ShowPage(GetCurrentSetupPageIndex(), true);
}

void CSetupInst::hideEvent(QHideEvent* event) {
    CBaseForm::hideEvent(event);
    // Qt marks a hide as spontaneous when the window system causes it, as on minimising; the page
    // is then left as it is. Otherwise it is hidden, and showEvent opens it again from the
    // module-wide index.
    if (!event->spontaneous()) ShowPage(GetCurrentSetupPageIndex(), false);
}

void CSetupInst::resizeEvent(QResizeEvent* event) {
    CBaseForm::resizeEvent(event);
    Layout();
}

void CSetupInst::Layout() {
    const QRect client = rect();
    // The menu starts at 5, so taking 15 off the height leaves 10 pixels below it: a client height
    // of 415 gives the template's 400.
    menu_->setGeometry(menu_->x(), menu_->y(), menu_->width(), client.height() - 15);
    if (periodicTable_) periodicTable_->setGeometry(menu_->geometry());
    // Resize events can arrive before OnInitialUpdate, when the list is empty, and later entries
    // stay null until their page is built.
    for (CSetupBaseFormView* page : pages_) {
        if (!page) continue;
        QRect place = PageRectIn(client.size());
        // Each page keeps its own top position; only its left edge and its size follow the
        // container.
        place.moveTop(page->y());
        page->setGeometry(place);
    }
}
