// Mode page: mode and method lists, selection with the busy flag, and the beam information.
#include "shell/Mode.h"
#include "pages/PageFont.h"
#include "interfaces/QelPtr.h"
#include "shell/LoginState.h"
#include "shell/ModeBitmapTable.h"
#include "shell/ModeInfoText.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <map>

namespace {
// Shows the modes of a collection as icons, opens a second list where a mode has several methods,
// and hands the choice to the mode manager. A click goes from OnModeListClick either to
// FillMethodList or straight to SelectMode, which disables both lists, passes the method on and
// rebuilds the beam text. Mode items carry an index into collection_, method items a bare pointer
// kept alive by methods_, so the items and what they refer to have to be replaced together. The
// beam text is put off while the page is hidden and built when it is shown.
constexpr int kCollimatedMode = 32;

const QPixmap* g_currentModePicture = nullptr;

bool IsCollimated(const std::u16string& name) {
    return QString::fromStdU16String(name).compare(QStringLiteral("Collimated"), Qt::CaseInsensitive) == 0;
}

QListWidget* MakeList(QWidget* parent, int id) {
    auto* list = new QListWidget(parent);
    plat::gui::SetControlId(list, id);
    list->setViewMode(QListView::IconMode);
    // Static stops the user from dragging icons about, which icon mode otherwise allows; Adjust
    // lays them out again when resizeEvent changes the list's size.
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(48, 48));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// A method list item: the method object as an interface pointer.
QelMode* MethodOf(QListWidgetItem* item) {
    // The pointer is borrowed from methods_. An item without data, such as the back entry, gives
    // null, which SelectMode refuses.
    return item ? static_cast<QelMode*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}
} // namespace

// Ids without an entry share picture 160: 7 gives 166, while 5 gives 160.
int CMode::PictureResource(int index) {
    static const std::map<int, int> special = {{4, 165}, {7, 166},  {8, 163},  {9, 164},   {14, 537}, {16, 197},
                                               {21, 197}, {30, 167}, {31, 836}, {32, 2070}, {33, 2069}, {34, 837}};
    auto it = special.find(index);
    return it == special.end() ? 160 : it->second;
}

const QPixmap* CMode::ModePicture(int modeId) { return ModeBitmapTable(modeId); }

// Null until SelectMode has taken a mode. The picture belongs to ModeBitmapTable, which keeps its
// tiles, so callers must not delete it.
const QPixmap* CMode::CurrentModePicture() { return g_currentModePicture; }

QIcon CMode::ModeIcon(int modeId) const {
    const QPixmap* picture = ModePicture(modeId);
    // ModeBitmapTable has no tile for a negative id; the first page picture stands in for it.
    return QIcon(picture ? *picture : pictures_[0]);
}

CMode::CMode(const PageContext& context, QWidget* parent) : CBaseForm(kTemplateId, parent), context_(context) {
    resize(plat::gui::DluRect(0, 0, 513, 247).size());
    // The bound is inclusive because pictures_[kBackImage] is the icon of the back entry.
    for (int i = 0; i <= kBackImage; ++i) pictures_.push_back(DrawModeTile(PictureResource(i), i));

    modeList_ = MakeList(this, kModeList);
    methodListView_ = MakeList(this, kMethodList);
    methodListView_->hide();
    info_ = new QLabel(this);
    plat::gui::SetControlId(info_, kInfoText);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An element line longer than the page is wide goes on at the next line, not past the edge.
    info_->setWordWrap(true);
    info_->setAttribute(Qt::WA_TranslucentBackground);
    info_->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    // Both lists get the same place, since ShowMethodList shows one and hides the other.
    const QRect listRect = plat::gui::DluRect(7, 7, 250, 230);
    modeList_->setGeometry(listRect);
    methodListView_->setGeometry(listRect);
    info_->setGeometry(plat::gui::DluRect(265, 7, 240, 230));
    // itemClicked answers the user's clicks but not setCurrentRow, so RefreshAndSelectCurrent can
    // move the highlight without starting a selection here.
    connect(modeList_, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { OnModeListClick(); });
    connect(methodListView_, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { OnMethodListClick(); });
}

CMode::~CMode() {
    // The items go first because they hold bare pointers to the objects that methods_ releases
    // next.
    methodListView_->clear();
    methods_.clear();
}

void CMode::OnInitialUpdate() {
    const QFont listFont = PageFont(15, QFont::Bold);
    for (QListWidget* list : {modeList_, methodListView_}) {
        list->setFont(listFont);
        // The vertical icon spacing is two pixels less than the list's default.
        list->setSpacing(std::max(0, list->spacing() - 1));
    }
    FitInfoText();
}

void CMode::FitInfoText() {
    // A method with many elements per beam has more lines than the page is high at the usual
    // face; a smaller one keeps every element readable instead of clipping the last beam.
    constexpr int kUsualPixels = 23, kSmallestPixels = 14;
    int pixels = kUsualPixels;
    info_->setFont(PageFont(pixels));
    // Starts from the usual face on each call, so a short text grows back after a long one. The
    // size falls one pixel at a time from 23 and stops at 14 even if the text is still too high.
    while (pixels > kSmallestPixels && info_->heightForWidth(info_->width()) > info_->height())
        info_->setFont(PageFont(--pixels));
}

bool CMode::HidesCollimated(int modeId) const { return modeId == kCollimatedMode && context_.LoginLevel() != kLevelFactory; }

// Counts what the user may see: a collimated mode with three methods, one of them named
// Collimated, gives 2 below factory level and 3 at it. An item that can't be read is still
// counted, because only a recognised name lowers the number.
int CMode::VisibleMethodCount(int modeId) {
    QelModeManager* manager = context_.modeManager;
    if (!manager) return 0;
    QelPtr<QelMethodList> list;
    if (FAILED(manager->GetModeList(modeId, list.Out())) || !list) return 0;
    int count = 0;
    list->GetCount(&count);
    if (!HidesCollimated(modeId)) return count;
    int visible = count;
    for (int j = 0; j < count; ++j) {
        plat::IUnknown* object = nullptr;
        if (FAILED(GetItemObject(list.Get(), j, &object)) || !object) continue;
        auto method = QelPtr<QelMode>::Adopt(static_cast<QelMode*>(static_cast<QelObject*>(object)));
        if (IsCollimated(method->GetMethodName())) --visible;
    }
    return visible;
}

// Null means that the manager is asked for its collection; otherwise the given one is shared and
// kept. Either way collection_ has to stay in place as long as the items, whose indexes point into
// it.
void CMode::FillModeList(QelModeCollection* collection) {
    if (!collection) {
        if (QelModeManager* manager = context_.modeManager) manager->GetModeCollection(collection_.Out());
    } else {
        collection_ = QelPtr<QelModeCollection>::Share(collection);
    }
    modeList_->clear();
    if (collection_) {
        const int count = collection_->GetCount();
        for (int i = 0; i < count; ++i) {
            QelPtr<QelMode> mode;
            if (FAILED(collection_->GetItem(i, mode.Out())) || !mode) continue;
            if (mode->GetModeValue(keys::ModeNotOffered) != 0) continue;
            const int modeId = mode->GetModeId();
            std::u16string caption = mode->GetTitle();
            const int methods = VisibleMethodCount(modeId);
            if (methods > 1) caption += plat::Format(u" (%d)", methods);
            auto* item = new QListWidgetItem(ModeIcon(modeId), QString::fromStdU16String(caption));
            // Skipped modes make rows and indexes differ: if entry 1 of three is not offered, row
            // 1 carries index 2. Readers must therefore use this value and not the row.
            item->setData(Qt::UserRole, i);
            modeList_->addItem(item);
        }
    }
    ShowMethodList(false);
}

// SelectMode passes false and does not enable the lists again itself, so a later call with true is
// needed before another mode can be picked.
void CMode::SetListsEnabled(bool enabled) {
    busy_ = !enabled;
    modeList_->setEnabled(enabled);
    methodListView_->setEnabled(enabled);
}

void CMode::ShowMethodList(bool show) {
    methodListView_->setVisible(show);
    modeList_->setVisible(!show);
}

// Gives false when there is nothing to choose, and OnModeListClick then selects the collection's
// own entry.
bool CMode::FillMethodList(int modeId) {
    // Items before objects, as in the destructor, so no item is left with a pointer to a released
    // method.
    methodListView_->clear();
    methods_.clear();
    methodList_.Reset();
    QelModeManager* manager = context_.modeManager;
    if (!manager || FAILED(manager->GetModeList(modeId, methodList_.Out())) || !methodList_) return false;
    int count = 0;
    methodList_->GetCount(&count);
    if (count <= 1) return false;
    const QIcon icon = ModeIcon(modeId);
    for (int j = 0; j < count; ++j) {
        plat::IUnknown* object = nullptr;
        if (FAILED(GetItemObject(methodList_.Get(), j, &object)) || !object) continue;
        auto method = QelPtr<QelMode>::Adopt(static_cast<QelMode*>(static_cast<QelObject*>(object)));
        const std::u16string name = method->GetMethodName();
        if (HidesCollimated(modeId) && IsCollimated(name)) continue;
        auto* item = new QListWidgetItem(icon, QString::fromStdU16String(name));
        // The item gets the bare pointer; moving the owner into methods_ below leaves the object
        // where it is, so the pointer stays good until methods_ is cleared.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(method.Get())));
        methodListView_->addItem(item);
        methods_.push_back(std::move(method));
    }
    // Hiding can leave a single method: two in the manager's list, one of them Collimated, make
    // one item here, and a list of one is not worth opening.
    if (methodListView_->count() == 1) {
        methodListView_->clear();
        methods_.clear();
        return false;
    }
    // OnMethodListClick knows the back entry by its place, so it has to be added last.
    methodListView_->addItem(new QListWidgetItem(QIcon(pictures_[kBackImage]), QString()));
    return true;
}

void CMode::OnModeListClick() {
    if (busy_) return;
    methodName_.clear();
    bool shown = false;
    const QList<QListWidgetItem*> selected = modeList_->selectedItems();
    if (!selected.isEmpty() && collection_) {
        const int index = selected.front()->data(Qt::UserRole).toInt();
        if (FillMethodList(collection_->GetItemModeId(index))) {
            ShowMethodList(true);
            shown = true;
        } else {
            QelPtr<QelMode> mode;
            // A failed call leaves mode empty, and SelectMode returns without doing anything for
            // null.
            collection_->GetItem(index, mode.Out());
            SelectMode(mode.Get());
        }
    }
    methodListShown_ = shown;
}

void CMode::OnMethodListClick() {
    QListWidgetItem* item = methodListView_->currentItem();
    if (!item) return;
    // Three methods fill rows 0 to 2 and the back entry is row 3 of 4. It is handled before the
    // busy_ test because going back selects nothing.
    if (methodListView_->row(item) == methodListView_->count() - 1) {
        methodListShown_ = false;
        ShowMethodList(false);
        return;
    }
    if (busy_) return;
    SelectMode(MethodOf(item));
    methodListShown_ = false;
    ShowMethodList(false);
}

bool CMode::SelectMode(QelMode* mode) {
    if (!mode) return false;
    const int modeId = mode->GetModeId();
    g_currentModePicture = ModePicture(modeId);
    const QelMethodHandle handle = mode->GetMethodHandle();
    methodName_ = mode->GetMethodName();
    // Comes before the request: a call that enables the lists again from within SelectMethod would
    // otherwise be undone here.
    SetListsEnabled(false);
    if (QelModeManager* manager = context_.modeManager) manager->SelectMethod(modeId, handle);
    currentModeId_ = modeId;
    // OnModeListClick clears methodName_ at the next click, while this copy keeps the last
    // selected name.
    methodNameCopy_ = methodName_;
    BuildModeInfoText(modeId);
    return true;
}

std::vector<double> CMode::EnabledBeamVoltages(QelMode* mode) {
    std::vector<double> voltages;
    if (!mode) return voltages;
    // Beams are numbered from 1 and the first missing record ends the walk. Disabled beams leave
    // no gap: 50 on, 30 off and 10 on give {50, 10}.
    for (int beam = 1;; ++beam) {
        const QelBeamRecord* record = mode->GetBeam(beam);
        if (!record) break;
        if (record->enabled == 1) voltages.push_back(static_cast<float>(record->kV));
    }
    return voltages;
}

// A hidden page remembers just the latest id, so several changes cost one rebuild in showEvent.
void CMode::RefreshModeInfoText(int modeId) {
    if (isVisible())
        BuildModeInfoText(modeId);
    else
        pendingInfoMode_ = modeId;
}

void CMode::showEvent(QShowEvent* event) {
    if (pendingInfoMode_) BuildModeInfoText(*pendingInfoMode_);
    CBaseForm::showEvent(event);
}

void CMode::BuildModeInfoText(int modeId) {
    // This build replaces any that was put off. The id came in by value, so the reset does not
    // disturb showEvent's call.
    pendingInfoMode_.reset();
    QelPtr<QelMode> mode = context_.Mode(modeId);
    beamVoltages_ = EnabledBeamVoltages(mode.Get());
    // The beams' regions as the method measures them: their chosen tables, the precious metals' lines.
    CCalculationModule calc;
    if (mode) calc.SetPreciousMetalMethod(mode->GetModeValue(CCalculationModule::kPreciousMetalModeValue) != 0);
    // Both the voltages and the calculation's beams come from the enabled beams of the same mode,
    // which is what lets BuildBeamInfo pair them by position.
    calc.LoadActiveMethod(CCalculationModule::EnabledBeamsOf(mode.Get()));
    const std::vector<BeamInfoRecord> beams = BuildBeamInfo(beamVoltages_, calc);
    // The leading :: is needed because the member of the same name hides the free function.
    info_->setText(QString::fromStdU16String(::BuildModeInfoText(mode ? mode->GetMethodName() : std::u16string(), beams)));
    FitInfoText();
}

void CMode::RefreshAndSelectCurrent(QelModeCollection* collection) {
    FillModeList(collection);
    QelModeManager* manager = context_.modeManager;
    QelPtr<QelMode> selected;
    if (manager) manager->GetSelectedMode(selected.Out());
    const int id = selected ? selected->GetModeId() : -1;
    const QelMethodHandle handle = selected ? selected->GetMethodHandle() : 0;
    // Row 0 is highlighted when no row matches both id and method handle, or when the manager has
    // no selected mode.
    int match = 0;
    for (int row = 0; row < modeList_->count() && collection_; ++row) {
        QelPtr<QelMode> mode;
        if (FAILED(collection_->GetItem(modeList_->item(row)->data(Qt::UserRole).toInt(), mode.Out())) || !mode)
            continue;
        if (mode->GetModeId() == id && mode->GetMethodHandle() == handle) {
            match = row;
            break;
        }
    }
    if (modeList_->count() > 0) {
        modeList_->setCurrentRow(match);
        modeList_->setFocus();
    }
    // The selected mode goes through SelectMode like a click, so the lists are disabled
    // afterwards; with no selected mode nothing is sent.
    SelectMode(selected.Get());
}

void CMode::OnEmpiricalCalibration() {
    if (openSettingsPage_) openSettingsPage_(kEmpiricalCalibrationPage);
}

void CMode::resizeEvent(QResizeEvent* event) {
    // Without a main dialog the constructor's layout stays.
    if (MainDialog()) {
        const QSize client = event->size();
        for (QListWidget* list : {modeList_, methodListView_})
            list->setGeometry(list->x(), list->y(), list->width(), client.height() - 20);
        // The text reaches to 10 pixels from the right edge: at x 400 in a page 1000 wide it gets
        // 590. The new size can call for another face, hence the fitting below.
        info_->setGeometry(info_->x(), info_->y(), client.width() - info_->x() - 10, client.height() - 20);
        FitInfoText();
    }
    CBaseForm::resizeEvent(event);
}
