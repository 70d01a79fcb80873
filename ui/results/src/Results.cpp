// Data page: the child views and their buttons, the splitter, the shown result with its spectra
// and image, and the navigation controls over the result list.
#include "results/Results.h"
#include "pages/PageText.h"
#include "display/CameraView.h"
#include "display/OverlaySelectDlg.h"
#include "display/PeriodicTableView.h"
#include "display/ResultsView.h"
#include "display/SpectrumView.h"
#include "display/TrendingView.h"
#include "interfaces/QelCalCheckResult.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SystemAccess.h"
#include "platform/Registry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/PainterDc.h"
#include "results/Reprocessing.h"
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimerEvent>
#include <algorithm>
#include <atomic>

namespace {

// Runs the page that shows one stored result at a time beside its spectra or image, with a movable
// splitter between two panes. The result list decides which entry is current and calls back into
// the page: ShowCurrentResult loads that entry and fills the views, then asks the list for the
// navigation state, which ShowNavigation puts on the buttons. The checked view buttons are the
// state from which UpdateViews decides what is visible, so code that changes them calls it
// afterwards. MakePage must run OnInitialUpdate after the constructor, because the views are
// created there, and the list is first searched in UpdatePage.
constexpr plat::gui::COLORREF kSplitterColour = 0xD1B7B3;  // RGB(179, 183, 209)
constexpr int kRowHeight = 30;
constexpr int kGap = 4;
// The mode text's width in the dialog template; a longer title takes more of the top row.
constexpr int kModeTextWidth = 150;

// The navigation row along the page's bottom; the page's other commands are in the top rows,
// where a touch screen's width has room for them.
// The position line holds "из 12 за 12/31/26 (123 из 4567)".
constexpr int kOfLineWidth = 210;
// The top row's commands, kept together at the page's right edge.
constexpr std::initializer_list<int> kTopCommands = {CResults::kTestDetails, CResults::kPrint, CResults::kExportToday,
                                                    CResults::kSeries, CResults::kRecalculate};
// The first test-information value keeps at least this much of the top row.
constexpr int kTestInfoMinWidth = 120;
// This is the order from left to right, used by the constructor and by both layout steps. They use
// the found control without a test, so each id here needs a control on the page.
constexpr std::initializer_list<int> kBottomRow = {CResults::kOfLine, CResults::kPreviousDay, CResults::kPrevious, CResults::kNext,
                              CResults::kGoTo,   CResults::kGoToEdit,    CResults::kNextDay,  CResults::kFilter};

// Process-wide: the first page shown binds to the stored results.
std::atomic<bool> g_firstShow{true};

// The stored camera image of a result; the camera view takes this place once it is linked.
// The stored results' camera view (21004): it shows the picture stored with the shown result.
CCameraView* MakeDetailView(const PageContext& context, QWidget* parent) { return CreateCameraView(context, parent, 1); }

plat::SYSTEMTIME Today() {
    const QDate d = QDate::currentDate();
    plat::SYSTEMTIME t{};
    t.wYear = static_cast<plat::WORD>(d.year());
    t.wMonth = static_cast<plat::WORD>(d.month());
    t.wDay = static_cast<plat::WORD>(d.day());
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME wants Sunday as 0, so 7 becomes 0 and
    // the other days keep their number.
    t.wDayOfWeek = static_cast<plat::WORD>(d.dayOfWeek() % 7);
    return t;
}


// Creates an object by its id and gives an empty pointer on failure, which callers have to test.
// The casts are not checked at run time, so the id must belong to a class that is a T and derives
// from QelEvent.
template <typename T>
QelPtr<T> CreateEvent(const char16_t* id) {
    QelObject* created = nullptr;
    if (CreateObjectById(id, &created) < 0 || !created) return {};
    return QelPtr<T>::Adopt(static_cast<T*>(static_cast<QelEvent*>(created)));
}

} // namespace

// The hooks capture this before the page is complete. That works because the constructor of
// ResultList calls just the today hook, a free function; the others run later, when the controls
// they touch exist.
CResults::CResults(const PageContext& context, QWidget* parent)
    : CDataPage(kTemplateId, parent), context_(context),
      list_(ResultList::Hooks{[this]() { return context_.system; }, [this]() { return context_.CurrentMode(); },
                              [this]() { ShowCurrentResult(); },
                              [this](const NavigationState& navigation) { ShowNavigation(navigation); },
                              [this](int ms) {
                                  // A new request replaces a pending one, so at most one reload
                                  // timer runs and timerId_ names it.
                                  if (timerId_) killTimer(timerId_);
                                  timerId_ = startTimer(ms);
                              },
                              &Today, [this]() { return context_.String(kOfLineText); }}),
      storedSpectra_(context.system), font16_(PageFont(16)), font22_(PageFont(22)) {
    // The rectangles below are laid out for this size; LayoutControls fits them to the real one
    // later. The bottom row, for example, starts at 460 - 10 - 30 = 420.
    resize(772, 460);
    auto label = [this](int id, const QRect& rect, const QString& text = {}) {
        auto* l = new QLabel(text, this);
        plat::gui::SetControlId(l, id);
        l->setGeometry(rect);
        return l;
    };
    // The top row: the mode, the first test-information value and the page's own commands.
    modePicture_ = label(kModePicture, QRect(5, 2, 34, 34));
    modePicture_->setScaledContents(true);
    modeText_ = label(kModeText, QRect(44, 5, kModeTextWidth, kRowHeight), QStringLiteral("Режим:"));
    testInfo_ = CreateEditField(this);
    plat::gui::SetControlId(testInfo_, kTestInfo);
    testInfo_->setReadOnly(true);
    testInfo_->setGeometry(198, 5, 190, kRowHeight);

    struct ButtonSpec {
        int id;
        const char* caption;
    };
    const ButtonSpec buttons[] = {
        {kTestDetails, "…"},        {kPrint, "Печать"},        {kPrintAll, "Печатать все"},
        {kExportToday, "Export Today"}, {kDataButton, "Данные"}, {kElementsButton, "Элементы"},
        {kOverlayButton, "Наложение"}, {kSpectrumButton, "Спектр"}, {kImageButton, "Изображ."},
        {kTrendButton, "Тенденция"}, {kSeries, "Серия"},         {kRecalculate, "Пересчет"},
        {kPreviousDay, "Пред. день"}, {kPrevious, "Пред."},       {kNext, "След."},
        {kGoTo, "Переход #:"},      {kNextDay, "След. день"},  {kFilter, "Фильтр"}};
    for (const ButtonSpec& spec : buttons) {
        auto* button = new CK73Button(this);
        plat::gui::SetControlId(button, spec.id);
        button->setText(QString::fromUtf8(spec.caption));
        button->setFont(font16_);
    }
    for (int id : {kDataButton, kElementsButton, kOverlayButton, kSpectrumButton, kImageButton, kTrendButton}) {
        Button(id)->SetCheckStyle(true);
        Button(id)->SetIndicatorVisible(true);
    }
    goToEdit_ = CreateEditField(this, context_.String(629));
    plat::gui::SetControlId(goToEdit_, kGoToEdit);
    ofLine_ = label(kOfLine, QRect(), QStringLiteral("Из"));
    ofLine_->setFont(font16_);

    // "Фильтр" gets the room its check mark takes when a filter is on.
    Button(kFilter)->SetCheckStyle(true);
    Button(kFilter)->SetIndicatorVisible(true);
    const int filterWidth = Button(kFilter)->sizeHint().width();
    Button(kFilter)->SetCheckStyle(false);
    Button(kFilter)->SetIndicatorVisible(false);
    // Each row takes its controls in order, every button as wide as its caption needs.
    auto row = [this, filterWidth](int x, int y, std::initializer_list<int> ids) {
        for (int id : ids) {
            QWidget* control = plat::gui::FindControl<QWidget>(this, id);
            const int width = id == kGoToEdit ? 44
                              : id == kOfLine ? kOfLineWidth
                              : id == kFilter ? filterWidth
                                              : control->sizeHint().width();
            control->setGeometry(x, y, width, kRowHeight);
            x += width + kGap;
        }
    };
    row(392, 5, {kTestDetails, kPrint, kExportToday, kSeries, kRecalculate});
    // The two print buttons share one place, and LayoutTopRow repeats this whenever the print
    // button moves.
    Button(kPrintAll)->setGeometry(Button(kPrint)->geometry());
    row(5, 40, {kDataButton, kElementsButton, kOverlayButton, kSpectrumButton, kImageButton, kTrendButton});
    row(5, 460 - 10 - kRowHeight, kBottomRow);

    // These three labels only carry the starting geometry of the panes. OnInitialUpdate copies it
    // to left_, right_ and whole_ and hides them, so the views take their places.
    label(kLeftPlaceholder, QRect(5, 76, 370, 334));
    label(kRightPlaceholder, QRect(380, 76, 387, 334));
    label(kWholePlaceholder, QRect(5, 76, 762, 334));

    connect(Button(kTestDetails), &QAbstractButton::clicked, this, [this]() {
        if (openSetupPage_) openSetupPage_(2, kReturnTarget, 1, result_.Get());
    });
    connect(Button(kFilter), &QAbstractButton::clicked, this, [this]() {
        if (openSetupPage_) openSetupPage_(7, kReturnTarget, 1, nullptr);
    });
    for (int id : {kDataButton, kElementsButton, kOverlayButton, kSpectrumButton, kImageButton, kTrendButton})
        connect(Button(id), &QAbstractButton::clicked, this, [this, id]() { OnViewButton(id); });
    connect(Button(kNext), &QAbstractButton::clicked, this, [this]() { list_.OnNext(); });
    connect(Button(kPrevious), &QAbstractButton::clicked, this, [this]() { list_.OnPrevious(); });
    connect(Button(kNextDay), &QAbstractButton::clicked, this, [this]() { list_.OnNextDay(); });
    connect(Button(kPreviousDay), &QAbstractButton::clicked, this, [this]() { list_.OnPreviousDay(); });
    connect(Button(kGoTo), &QAbstractButton::clicked, this, [this]() { OnGoTo(); });
    // Enter in the number goes there, as the button does.
    connect(goToEdit_, &QLineEdit::returnPressed, this, [this]() { OnGoTo(); });
    connect(Button(kRecalculate), &QAbstractButton::clicked, this, [this]() { OnRecalculate(); });
    connect(Button(kSeries), &QAbstractButton::clicked, this, [this]() { OnSeries(); });
    connect(Button(kPrint), &QAbstractButton::clicked, this, [this]() { PrintResultReport(nullptr); });
    connect(Button(kExportToday), &QAbstractButton::clicked, this, [this]() { OnExportToday(); });
}

CResults::~CResults() = default;

// The pictures are handed over before anything can show a result, and the page starts hidden so
// that its owner decides when it appears.
CResults* CResults::MakePage(const PageContext& context, QWidget* parent, ModePictures pictures) {
    auto* page = new CResults(context, parent);
    page->hide();
    page->SetModePictures(std::move(pictures));
    page->OnInitialUpdate();
    return page;
}

// The flag is shared by the whole process, so the next UpdatePage of whichever page comes first
// searches again with the default filter.
void CResults::ResetFirstShow() { g_firstShow = true; }

// Checked and SetChecked use this result without a test, so they may be called only with ids of
// buttons that the constructor made.
CK73Button* CResults::Button(int id) const { return plat::gui::FindControl<CK73Button>(this, id); }
bool CResults::Checked(int id) const { return Button(id)->IsChecked(); }
void CResults::SetChecked(int id, bool on) { Button(id)->SetChecked(on); }

// Second step of construction: takes the pane geometry from the placeholders, applies the stored
// splitter width, creates the views and sets the starting checks. Until it has run, results_ is
// null and UpdateViews returns at once.
void CResults::OnInitialUpdate() {
    auto place = [this](int id) { return plat::gui::FindControl<QWidget>(this, id)->geometry(); };
    left_ = place(kLeftPlaceholder);
    right_ = place(kRightPlaceholder);
    whole_ = place(kWholePlaceholder);
    plat::DWORD stored = 0;
    // A missing or zero value leaves the template's split in place.
    if (plat::RegGetDword(plat::HKEY_CURRENT_USER, kRegistryKey, kWidthValue, stored) && stored > 0) {
        // A width from a larger screen is brought within the page by ClampPanes.
        const int dx = static_cast<int>(std::min<plat::DWORD>(stored, 0x7FFF)) - left_.width();
        // Both edges move by the same amount, which keeps the gap: a stored width of 400 against
        // 370 gives 30, so the left pane ends at 404 and the right one starts at 410.
        left_.setRight(left_.right() + dx);
        right_.setLeft(right_.left() + dx);
    }
    for (int id : {kLeftPlaceholder, kRightPlaceholder, kWholePlaceholder})
        plat::gui::FindControl<QWidget>(this, id)->hide();
    plat::gui::FindControl<QWidget>(this, kRightPlaceholder)->setEnabled(false);
    plat::gui::FindControl<QWidget>(this, kWholePlaceholder)->setEnabled(false);

    resultsArea_ = new QScrollArea(this);
    plat::gui::SetControlId(resultsArea_, kResultsView);
    resultsArea_->setFrameShape(QFrame::NoFrame);
    resultsArea_->setWidgetResizable(true);
    // A bar that came and went with the length of the table would change the width left for its
    // columns.
    resultsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    results_ = new CResultsView(context_);
    // The scroll area takes ownership of the table, which is why it was created without a parent.
    resultsArea_->setWidget(results_);
    // Printing only: never shown, and without the table's id so that the id finds the shown table.
    printView_ = new CResultsView(this);
    printView_->hide();
    // The print loads its spectra here, leaving the shown spectrum as it is.
    printSpectrum_ = new CSpectrumView(false, this);
    printSpectrum_->hide();
    spectrum_ = new CSpectrumView(true, this);
    plat::gui::SetControlId(spectrum_, kSpectrumView);
    // The table needs the spectrum view and its lines at construction, so the spectrum is created
    // first and is told about the table afterwards.
    periodicTable_ = new CPeriodicTableView(spectrum_, &spectrum_->Lines(), this);
    plat::gui::SetControlId(periodicTable_, kPeriodicTable);
    periodicTable_->hide();
    spectrum_->SetPeriodicTable(periodicTable_);
    cameraView_ = MakeDetailView(context_, this);
    trendView_ = new CTrendingView(1, this);
    trendView_->SetSystem(context_.system);
    trendView_->SetModes(context_.modeManager);
    plat::gui::SetControlId(trendView_, kTrendView);
    // The chooser sits in the left pane as a child, not as a window of its own.
    overlay_ = new COverlaySelectDlg(this);
    overlay_->setWindowFlags(Qt::Widget);
    overlay_->SetOwnerView(spectrum_);
    overlay_->SetStoredSpectra(&storedSpectra_);
    overlay_->hide();

    modeText_->setFont(font22_);
    for (QLineEdit* edit : {testInfo_, goToEdit_}) edit->setFont(font16_);
    SetChecked(kSpectrumButton, true);
    SetChecked(kDataButton, true);
    // The button appears when ShowResultImage finds a stored image for the shown result.
    Button(kImageButton)->hide();
    // Nothing to print every result of on this page.
    Button(kPrintAll)->hide();
    // Both stay hidden until UpdatePage takes the first-show flag and binds the page to the stored
    // results.
    for (int id : {kSeries, kRecalculate}) Button(id)->hide();
    ClampPanes();
    ComputeSplitter();
    UpdateViews();
}

// Maps a view button to the widget it controls. UpdateViews uses the answer without a test, so a
// new view button needs a case here.
QWidget* CResults::ViewOf(int id) const {
    switch (id) {
    case kDataButton: return resultsArea_;
    case kElementsButton: return periodicTable_;
    case kOverlayButton: return overlay_;
    case kSpectrumButton: return spectrum_;
    case kImageButton: return cameraView_;
    case kTrendButton: return trendView_;
    default: return nullptr;
    }
}

void CResults::UpdatePage() {
    // The exchange reads and clears the flag in one step, so just one call gets to bind. Until
    // then showEvent leaves the list alone.
    if (g_firstShow.exchange(false)) {
        for (int id : {kSeries, kRecalculate}) Button(id)->show();
        if (context_.system) list_.ApplySearchFilter(true);
        // The two buttons shown above now need room in the top row, which skips hidden controls.
        LayoutControls();
    }
    UpdateTrendSource();
}

void CResults::UpdateTrendSource() {
    QelPtr<QelTrendFilterSet> filters;
    QelPtr<QelTrendFilter> filter;
    if (context_.system && context_.system->GetTrendFilterTemplates(filters.Out()) >= 0 && filters) {
        filters->GetActiveFilter(filter.Out());
        // When no filter is active, the set is committed and asked once more; if there is still
        // none, the trend view is treated as unavailable.
        if (!filter) {
            filters->Commit();
            filters->GetActiveFilter(filter.Out());
        }
    }
    trendAvailable_ = static_cast<bool>(filter);
    // Loaded again each time the page is shown: results stored since, and a template's changed
    // elements or X axis, reach the chart even when the filter is the same object.
    if (filter) {
        if (filter.Get() != trendView_->GetTrendSource()) trendView_->SetTrendSource(filter.Get());
        trendView_->StartTrendLoader();
    }
    // UpdateViews reads trendAvailable_, so it runs after the flag is set, and it hides the trend
    // button when there is no filter.
    UpdateViews();
}

void CResults::RefreshView() {
    if (results_) results_->repaint();
}

void CResults::ShowDetailWindow(int show) {
    if (!cameraView_) return;
    // Shown only where the image button put it: an empty window must not cover the spectrum.
    cameraView_->setVisible(show != 0 && Checked(kImageButton) && !Button(kImageButton)->isHidden());
}

void CResults::HandleArrowKey(int key) {
    // The keys move between spectrum lines, so they do nothing while the spectrum is not the
    // chosen view.
    if (!spectrum_ || !Checked(kSpectrumButton)) return;
    if (key == 0x25) spectrum_->OnPreviousLine();
    if (key == 0x27) spectrum_->OnNextLine();
}

void CResults::ReloadResultList() { list_.ReloadResultList(); }

// ---- views ----

void CResults::OnViewButton(int id) {
    // The click has already changed the button, so this is its new state. Data, elements and
    // overlay share the left pane, spectrum and image the right one, and the trend takes the whole
    // area. Each case clears what cannot stand beside the new choice.
    const bool on = Checked(id);
    auto uncheck = [this](std::initializer_list<int> ids) {
        for (int other : ids) SetChecked(other, false);
    };
    // The element table and the overlay chooser both work on the spectrum view, so without the
    // spectrum they are unchecked and cannot be chosen.
    auto enableLeft = [this](bool enable) {
        for (int other : {kOverlayButton, kElementsButton}) {
            if (!enable) SetChecked(other, false);
            Button(other)->setEnabled(enable);
        }
    };
    switch (id) {
    case kDataButton:
        if (on) uncheck({kElementsButton, kOverlayButton, kTrendButton});
        break;
    case kElementsButton:
        if (on) {
            uncheck({kDataButton, kOverlayButton, kImageButton, kTrendButton});
            periodicTable_->RebuildLayout();
            SetChecked(kSpectrumButton, true);
        } else {
            // Turning the element table off brings the data back into the left pane, so the
            // spectrum does not stay alone.
            SetChecked(kDataButton, true);
        }
        break;
    case kOverlayButton:
        if (on) {
            uncheck({kElementsButton, kDataButton, kImageButton, kTrendButton});
            SetChecked(kSpectrumButton, true);
        } else {
            SetChecked(kDataButton, true);
        }
        break;
    case kSpectrumButton:
        if (on) uncheck({kTrendButton, kImageButton});
        // If the overlay and the spectrum were shown and the spectrum is turned off, the overlay
        // is unchecked too. Nothing is left then, and UpdateViews returns to data and spectrum
        // with both left buttons enabled.
        enableLeft(on);
        break;
    case kImageButton:
        if (on) {
            uncheck({kSpectrumButton, kTrendButton});
            enableLeft(false);
            // The image is shown next to the data, the one left view that does not need the
            // spectrum.
            SetChecked(kDataButton, true);
        }
        break;
    case kTrendButton:
        if (on) {
            uncheck({kSpectrumButton, kImageButton, kDataButton});
            // Turning the trend off has no branch of its own: no view is checked then, and
            // UpdateViews falls back to data and spectrum.
            enableLeft(false);
        }
        Button(kPrint)->setVisible(!on);
        break;
    default:
        return;
    }
    UpdateViews();
    // The chooser is placed and shown first, and its stored spectra are read after that.
    if (id == kOverlayButton && on) overlay_->LoadStoredSpectra();
}

void CResults::UpdateViews() {
    // Layout can be requested before OnInitialUpdate has created the views.
    if (!results_) return;
    bool trend = trendAvailable_ && Checked(kTrendButton);
    if (!trendAvailable_) {
        SetChecked(kTrendButton, false);
        Button(kTrendButton)->hide();
        Button(kPrint)->show();
    } else {
        Button(kTrendButton)->show();
        Button(kPrint)->setVisible(!trend);
    }
    const int views[] = {kDataButton, kElementsButton, kOverlayButton, kSpectrumButton, kImageButton};
    // The page must not stay empty, so with nothing checked it returns to the starting pair of
    // data and spectrum.
    if (!trend && std::none_of(std::begin(views), std::end(views), [this](int id) { return Checked(id); })) {
        SetChecked(kTrendButton, false);
        SetChecked(kImageButton, false);
        Button(kOverlayButton)->setEnabled(true);
        Button(kElementsButton)->setEnabled(true);
        SetChecked(kDataButton, true);
        SetChecked(kSpectrumButton, true);
    }
    if (trend)
        for (int id : views) SetChecked(id, false);
    // The area is split only if each side has a checked view. With data alone, leftRect is the
    // whole area and nothing is shown for the right side.
    const bool leftKind = Checked(kDataButton) || Checked(kElementsButton) || Checked(kOverlayButton);
    const bool rightKind = Checked(kSpectrumButton) || Checked(kImageButton);
    const bool split = leftKind && rightKind && !trend;
    results_->SetColumnWrap(!split);
    const QRect leftRect = split ? left_ : whole_;
    const QRect rightRect = split ? right_ : whole_;
    // Every view is hidden first, and showFirst then shows one at most for each side, so no view
    // of an earlier choice stays on top.
    for (int id : {kDataButton, kElementsButton, kOverlayButton, kSpectrumButton, kImageButton, kTrendButton})
        ViewOf(id)->hide();
    // The first checked id in the list wins, so the order of the ids sets the priority if more
    // than one of a side is checked.
    auto showFirst = [this](std::initializer_list<int> ids, const QRect& rect) {
        for (int id : ids)
            if (Checked(id)) {
                QWidget* view = ViewOf(id);
                view->setGeometry(rect);
                view->show();
                view->raise();
                view->update();
                return;
            }
    };
    if (Checked(kImageButton)) cameraView_->UpdateLiveStillButton();
    showFirst({kDataButton, kElementsButton, kOverlayButton}, leftRect);
    showFirst({kSpectrumButton, kImageButton, kTrendButton}, rightRect);
    update();
}

// ---- layout and splitter ----

void CResults::ClampPanes() {
    // Both panes stay usable whatever width was stored or dragged.
    const int gap = whole_.left();
    // The limit leaves the right pane its minimum width. The outer max keeps the upper bound from
    // falling below the lower one on a narrow page, which std::clamp requires.
    const int maxLeft = std::max(kMinPaneWidth, whole_.width() - gap - kMinPaneWidth);
    left_.setWidth(std::clamp(left_.width(), kMinPaneWidth, maxLeft));
    // QRect::right() is the last pixel inside, hence the added 1. With the left pane from 5 to
    // 374, a gap of 5 and the area ending at 766, the right pane starts at 380 and is 766 - 379 =
    // 387 wide.
    right_ = QRect(left_.right() + 1 + gap, whole_.top(), whole_.right() - (left_.right() + gap), whole_.height());
}

void CResults::ComputeSplitter() {
    // The bar covers the gap and one pixel of each pane: for panes ending at 374 and starting at
    // 380 it runs from 374 to 380. It has to be computed again after each change of the panes.
    splitter_ = QRect(QPoint(left_.right() + 1, left_.top()), QPoint(right_.left() - 1, left_.bottom())).adjusted(-1, 0, 1, 0);
}

void CResults::LayoutTopRow() {
    // The commands from the right edge, the mode text as wide as its text, the test information
    // in between: a long mode title reads whole.
    int right = width() - 5;
    // Going backwards places the last command at the edge. With right at 767, a button 90 wide
    // starts at 677 and the next one has to end before 673.
    for (auto id = std::rbegin(kTopCommands); id != std::rend(kTopCommands); ++id) {
        QWidget* control = plat::gui::FindControl<QWidget>(this, *id);
        // A hidden command takes no room, so this row is laid out again after one of them is
        // shown.
        if (control->isHidden()) continue;
        const int w = control->sizeHint().width();
        right -= w;
        control->setGeometry(right, 5, w, kRowHeight);
        right -= kGap;
    }
    Button(kPrintAll)->setGeometry(Button(kPrint)->geometry());
    const int textWidth = QFontMetrics(modeText_->font()).horizontalAdvance(modeText_->text()) + 2 * kGap;
    // With right at 500 and the text at x 44, the title may take 500 - 120 - 4 - 44 = 332 pixels.
    // The inner max keeps the bounds in order when there is less room than that.
    const int modeWidth = std::clamp(textWidth, kModeTextWidth, std::max(kModeTextWidth, right - kTestInfoMinWidth - kGap - modeText_->x()));
    modeText_->setGeometry(modeText_->x(), 5, modeWidth, kRowHeight);
    const int infoLeft = modeText_->geometry().right() + 1 + kGap;
    // If the commands reach into this space, the width stops at 0 instead of going negative.
    testInfo_->setGeometry(infoLeft, 5, std::max(0, right - infoLeft), kRowHeight);
}

void CResults::LayoutBottomRow() {
    // The position line as wide as its text ("из 1200 за 12/22/26 (1200 из 1200)"), the rest after it.
    int x = ofLine_->x();
    // Only x and the width of the position line change here. The height of the row on the page
    // belongs to LayoutControls, and the other controls keep their widths.
    for (int id : kBottomRow) {
        QWidget* control = plat::gui::FindControl<QWidget>(this, id);
        int w = control->width();
        if (id == kOfLine) w = std::max(kOfLineWidth, QFontMetrics(ofLine_->font()).horizontalAdvance(ofLine_->text()) + 2 * kGap);
        control->setGeometry(x, control->y(), w, control->height());
        x += w + kGap;
    }
}

void CResults::LayoutControls() {
    LayoutTopRow();
    // The top row needs only the page's width. The rest depends on the main dialog and on the
    // created views, so without them the panes stay as they are.
    if (!MainDialog() || !results_) return;
    QRect client = rect();
    if (IsTouchPlatform()) client.setBottom(client.bottom() - 35);
    // With a height of 460 and a row height of 30 this gives 460 - 30 - 10 = 420.
    const int rowTop = client.bottom() + 1 - ofLine_->height() - 10;
    for (int id : kBottomRow) {
        QWidget* control = plat::gui::FindControl<QWidget>(this, id);
        control->move(control->x(), rowTop);
    }
    // The left margin is repeated on the right, so a page 772 wide gives 762, and the area ends 5
    // pixels above the bottom row.
    whole_ = QRect(whole_.left(), whole_.top(), client.width() - 2 * whole_.left(), rowTop - 5 - whole_.top());
    // Only the width of the left pane is carried over. ClampPanes then corrects it and derives the
    // right pane, and the splitter and the views follow from both, so the order of these calls
    // matters.
    left_ = QRect(whole_.left(), whole_.top(), left_.width(), whole_.height());
    ClampPanes();
    ComputeSplitter();
    UpdateViews();
}

void CResults::resizeEvent(QResizeEvent* event) {
    CDataPage::resizeEvent(event);
    LayoutControls();
}

// The layout comes first, because the page may have been resized while hidden. ApplySearchFilter
// answers false when the filter is unchanged, and only then is the list reloaded, without retries.
void CResults::showEvent(QShowEvent* event) {
    CDataPage::showEvent(event);
    LayoutControls();
    // After the first binding: a changed stored filter searches again; an unchanged one still
    // picks up results deleted or stored meanwhile, keeping the shown one.
    if (context_.system && !g_firstShow && !list_.ApplySearchFilter(false)) list_.ReloadResultList(-1, false);
    // The test-details button hands result_ to another page, so the value is read again when this
    // page returns.
    ShowTestInfo();
}

void CResults::ShowTestInfo() {
    if (result_) testInfo_->setText(Q(result_->GetTestInfoValue(0)));
}

void CResults::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && splitter_.contains(at)) {
        // The grab brings moves and the release to the page even when the pointer is over one of
        // the child views.
        grabMouse();
        setCursor(Qt::SizeHorCursor);
        dragging_ = true;
        pressAt_ = at;
        dragDx_ = 0;
    }
    CDataPage::mousePressEvent(event);
}

void CResults::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        // The area to repaint covers the bar's old and new places, so the old bar is erased. The
        // panes themselves do not move until the release.
        const QRect old = splitter_.translated(dragDx_, 0);
        dragDx_ = at.x() - pressAt_.x();
        update(old.united(splitter_.translated(dragDx_, 0)));
    } else {
        setCursor(splitter_.contains(at) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }
    CDataPage::mouseMoveEvent(event);
}

void CResults::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        releaseMouse();
        const int dx = event->position().toPoint().x() - pressAt_.x();
        // Moving both edges keeps the gap, and LayoutControls then brings the panes within their
        // limits. The width is stored after that, so the registry receives the corrected value and
        // not the raw drag distance.
        left_.setRight(left_.right() + dx);
        right_.setLeft(right_.left() + dx);
        LayoutControls();
        plat::RegSetDword(plat::HKEY_CURRENT_USER, kRegistryKey, kWidthValue, static_cast<plat::DWORD>(left_.width()));
        dragging_ = false;
        dragDx_ = 0;
        unsetCursor();
    }
    CDataPage::mouseReleaseEvent(event);
}

void CResults::paintEvent(QPaintEvent* event) {
    CDataPage::paintEvent(event);
    if (dragging_) {
        QPainter painter(this);
        painter.fillRect(splitter_.translated(dragDx_, 0), plat::gui::ToQColor(kSplitterColour));
    }
}

void CResults::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_) return CDataPage::timerEvent(event);
    // The timer is stopped and its id cleared before the reload, because the reload may start a
    // new timer through the hook and its id must not be overwritten.
    killTimer(timerId_);
    timerId_ = 0;
    list_.ReloadResultList();
}

// ---- the shown result ----

void CResults::ShowCurrentResult() {
    // The old result is released first, and result_ is set again only after the new one has
    // loaded, so a failed load cannot leave the former result behind.
    result_.Reset();
    QelSystem* system = context_.system;
    if (!system) return;
    auto result = CreateEvent<QelAnalysisResult>(kQelAnalysisResultId);
    const ResultListEntry* entry = list_.Current();
    if (!result || !entry || system->LoadResult(entry->id, result.Get()) < 0) {
        ClearShownResult();
        // The list still has a position even if its entry could not be loaded, so the buttons are
        // updated and the user can step on.
        list_.UpdateNavigation();
        return;
    }
    result_ = result;
    modeId_ = result_->GetModeId();
    results_->ShowResult(result_.Get());
    std::u16string modeText = result_->GetModeName();
    // The name stored with the result comes first; the title of its mode is the fallback when that
    // is empty.
    if (modeText.empty()) {
        QelPtr<QelMode> mode;
        if (result_->GetMode(mode.Out()) >= 0 && mode) modeText = mode->GetTitle();
    }
    modeText_->setText(Q(modeText));
    // The width of the mode text depends on the title just set, so the row is laid out again for
    // each result.
    LayoutTopRow();
    const QPixmap* picture = modePictures_ ? modePictures_(modeId_) : nullptr;
    if (picture)
        modePicture_->setPixmap(*picture);
    else
        modePicture_->clear();
    // The display name is the key for the reference result, the spectra and the image below. It
    // also tells ShowNavigation that something is shown.
    displayName_ = result_->GetDisplayName();
    if (modeId_ == kModeCalCheck)
        if (auto reference = CreateEvent<QelCalCheckResult>(kQelCalCheckResultId))
            if (system->LoadReferenceResult(displayName_.c_str(), 0, reference.Get()))
                results_->ShowReferenceResult(reference.Get());
    ShowTestInfo();
    LoadResultSpectra(displayName_);
    ShowResultImage(displayName_);
    // The step methods of the list rely on this call to refresh the number and the buttons after a
    // move.
    list_.UpdateNavigation();
}

void CResults::LoadResultSpectra(const std::u16string& displayName, CSpectrumView* target) {
    // Without a target the spectra go to the shown view; a caller can pass another one and leave
    // the shown spectrum alone.
    if (!target) target = spectrum_;
    QelSystem* system = context_.system;
    // Gives an empty pointer when the spectrum cannot be created or loaded, which also covers a
    // missing system.
    auto load = [&](int beam) {
        auto spectrum = CreateEvent<QelSpectrumData>(kQelSpectrumDataId);
        if (!spectrum || !system || !system->LoadResultSpectrum(displayName.c_str(), beam, spectrum.Get()))
            return QelPtr<QelSpectrumData>();
        return spectrum;
    };
    if (QelPtr<QelSpectrumData> first = load(0)) {
        target->SetResult(first.Get(), false);
        // The first spectrum tells how many follow: with beam index 0 and last index 2, beams 1
        // and 2 are loaded as well. A beam that fails to load is skipped and the later ones are
        // still tried.
        const int last = first->GetLastBeamIndex();
        for (int beam = first->GetBeamIndex() + 1; beam <= last; ++beam)
            if (QelPtr<QelSpectrumData> next = load(beam)) target->SetResult(next.Get(), false);
    } else {
        // Without a first spectrum the view gets a null result, and the flag is true if the name
        // contains "Avg".
        target->SetResult(static_cast<QelSpectrumData*>(nullptr), displayName.find(u"Avg") != std::u16string::npos);
    }
    overlay_->ReloadNameList();
}

void CResults::ShowResultImage(const std::u16string& displayName) {
    QelSystem* system = context_.system;
    if (system && system->HasResultImage(displayName.c_str())) {
        Button(kImageButton)->show();
        cameraView_->SetImagePath(displayName.c_str());
        cameraView_->StoreViewMode(CCameraView::kImage);
    } else {
        Button(kImageButton)->hide();
        // The image view cannot stay open without an image, so the right pane goes back to the
        // spectrum.
        if (Checked(kImageButton)) {
            SetChecked(kSpectrumButton, true);
            SetChecked(kImageButton, false);
            UpdateViews();
        }
    }
    cameraView_->repaint();
}

void CResults::ClearShownResult() {
    // Nothing to show (every result deleted): no old result stays on the page.
    result_.Reset();
    results_->ShowResult(nullptr);
    // An empty name marks the page as showing nothing, so ShowNavigation does not clear it again.
    displayName_.clear();
    testInfo_->clear();
}

void CResults::ShowNavigation(const NavigationState& navigation) {
    // When a search finds nothing, the list skips showCurrentResult and only reports the
    // navigation, so the old result is removed here.
    if (!list_.Current() && !displayName_.empty()) ClearShownResult();
    goToEdit_->setText(Q(navigation.goToText));
    // A reload while another page is shown leaves the focus where the user is.
    if (isVisible()) goToEdit_->setFocus();
    // Puts the cursor behind the number without selecting it.
    goToEdit_->end(false);
    ofLine_->setText(Q(navigation.ofLine));
    // The line's width follows its text, so the row is laid out after the new text is set.
    LayoutBottomRow();
    Button(kPrevious)->setEnabled(navigation.previous);
    Button(kNext)->setEnabled(navigation.next);
    Button(kPreviousDay)->setEnabled(navigation.previousDay);
    Button(kNextDay)->setEnabled(navigation.nextDay);
    CK73Button* filter = Button(kFilter);
    // The three settings go together: without a filter the button is a plain one, with a filter it
    // carries a checked mark. The constructor already reserved the width for the mark.
    filter->SetCheckStyle(navigation.filterActive);
    filter->SetIndicatorVisible(navigation.filterActive);
    filter->SetChecked(navigation.filterActive);
}

// ---- re-processing ----

void CResults::OnGoTo() {
    // True covers both a finished move and nothing to do, such as an empty field, so no message
    // appears for those.
    if (list_.OnGoTo(goToEdit_->text().toStdU16String())) return;
    // Refused: the user learns the numbers the day has, and the field shows the shown one again.
    const std::u16string text = plat::Format(context_.String(kGoToRangeText).c_str(), std::max(1, list_.DayCount()));
    SetStatus(text);
    context_.Ask(this, text, u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
    // The list sends its unchanged state again, and ShowNavigation writes the current number over
    // the refused text.
    list_.UpdateNavigation();
}

void CResults::OnRecalculate() {
    // A local copy is handed over, and whatever it holds afterwards becomes displayName_, whether
    // or not the work succeeded. On success the list is reloaded with the id of the newest record
    // of that name, which makes it the current entry if the search finds it.
    std::u16string name = displayName_;
    const bool done = RecalculateStoredTest(context_, name);
    displayName_ = name;
    // The page goes on with the re-processed result.
    if (done)
        list_.ReloadResultList(NewestRecordNamed(context_, name));
    else
        context_.Ask(this, context_.String(513), u"", plat::gui::MB_OK);
}

void CResults::OnSeries() {
    const std::u16string done = ShowRegressionSeries(context_, this);
    // The list is read again before the message opens, and also when the series returned no text.
    ReloadResultList();
    if (!done.empty()) context_.Ask(this, done, u"", plat::gui::MB_OK | plat::gui::MB_ICONINFORMATION);
}

// True for the number field alone, where Enter runs OnGoTo through returnPressed. A null control
// gives false.
bool CResults::TakesEnter(const QWidget* control) const { return control && control == goToEdit_; }
