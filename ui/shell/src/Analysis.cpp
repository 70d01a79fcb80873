// Analysis page: hosts and arranges the four views, keeps the splitter, the test-information
// field and the button row.
#include "shell/Analysis.h"
#include "pages/PageFont.h"
#include "interfaces/QelPtr.h"
#include "pages/Collimation.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "shell/KeyBoardEdit.h"
#include "pages/SystemAccess.h"
#include "display/CameraView.h"
#include "display/PeriodicTableView.h"
#include "interfaces/QelCamera.h"
#include "pages/MainDialogLink.h"
#include "display/ResultsView.h"
#include "display/SpectrumView.h"
#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/StringTable.h"
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>

namespace {
// Turns the toggle buttons, the splitter and the selected mode into the layout of the analysis
// page. The toggle handlers adjust the button states and then call ArrangeViews, which writes the
// corrected states back and places the views in r_ (left), s_ (right) or f_ (whole area).
// LayoutAreas recomputes these rectangles from the page size, and ComputeSplitter derives the drag
// strip between them. OnInitialUpdate has to create the views before any of this takes effect.
// Camera work runs through hooks_, and the test-information text is read from and written to the
// selected mode.
constexpr plat::gui::COLORREF kSplitterColour = 0xD1B7B3;

// Module-wide: Data's state while Elements is on, and the button row's first layout.
bool g_dataBeforeElements = false;
// Shared by the whole process, while dataButtonRect_ belongs to one page: the first RefreshForMode
// call clears the flag and records Data's rectangle.
bool g_firstButtonLayout = true;

const char16_t* const kSection = u"res_test_info";

// The button row's margin above and below (dialog units).
constexpr int kRowMarginDlu = 5;

// The variant starts as an empty string, so a key that leaves it untouched gives empty text. The
// mode must not be null; LoadTestInfo checks that before calling.
std::u16string SectionText(QelMode* mode, const char16_t* key) {
    plat::Variant value = plat::Variant::FromString(u"");
    mode->GetSectionValue(kSection, key, &value);
    std::u16string text;
    value.ToString(text);
    return text;
}

} // namespace

// Creates the fixed controls in dialog units. The three area labels serve as carriers of geometry:
// OnInitialUpdate reads their rectangles and then hides them. The views themselves do not exist
// yet.
CAnalysis::CAnalysis(const PageContext& context, QWidget* parent)
    : CBaseForm(kTemplateId, parent), context_(context), font22_(PageFont(22)), font16_(PageFont(16)) {
    using plat::gui::DluRect;
    resize(DluRect(0, 0, 518, 247).size());
    auto placeholder = [this](int id, const QRect& rect) {
        auto* label = new QLabel(this);
        plat::gui::SetControlId(label, id);
        label->setGeometry(rect);
        return label;
    };
    placeholder(kResultsArea, DluRect(5, 30, 250, 185));
    placeholder(kRightArea, DluRect(260, 30, 253, 185))->setEnabled(false);
    placeholder(kWholeArea, DluRect(5, 30, 508, 185))->setEnabled(false);
    modePicture_ = placeholder(kModePicture, DluRect(5, 3, 24, 24));
    modePicture_->setScaledContents(true);
    modeTitle_ = placeholder(kModeTitle, DluRect(33, 8, 150, 16));
    modeTitle_->setText(QStringLiteral("Режим:"));
    testInfo_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(testInfo_, kTestInfo);
    testInfo_->setGeometry(DluRect(190, 6, 323, 18));
    // textChanged also fires for setText from code, which is why LoadTestInfo raises
    // loadingTestInfo_ around its own write.
    connect(testInfo_, &QLineEdit::textChanged, this, [this](const QString&) { OnTestInfoChanged(); });

    struct ButtonSpec {
        int id;
        const char16_t* caption;
    };
    const ButtonSpec buttons[] = {{kData, u"Данные"},          {kSpectrum, u"Спектр"},
                                  {kElements, u"Элементы"},     {kCamera, u"Камера"},
                                  {kTestConditions, u"Условия анализа"}, {kTestDetails, u"…"},
                                  {kGradeSelection, u"Марка\nВыбор"}};
    // Each button is 60 units wide with a gap of 3, so they start at 5, 68, 131, 194, 257 and 320.
    // The details button has a fixed place at 480 and does not advance x.
    int x = 5;
    for (const ButtonSpec& spec : buttons) {
        auto* button = new CK73Button(this);
        plat::gui::SetControlId(button, spec.id);
        button->setText(QString::fromStdU16String(spec.caption));
        button->SetMultiLine(true);
        button->setGeometry(spec.id == kTestDetails ? DluRect(480, 220, 33, 22) : DluRect(x, 220, 60, 22));
        if (spec.id != kTestDetails) x += 63;
    }
    connect(Button(kData), &QAbstractButton::clicked, this, [this]() { OnData(); });
    connect(Button(kSpectrum), &QAbstractButton::clicked, this, [this]() { ArrangeViews(); });
    connect(Button(kElements), &QAbstractButton::clicked, this, [this]() { OnElements(); });
    connect(Button(kCamera), &QAbstractButton::clicked, this, [this]() { OnCameraToggle(); });
    connect(Button(kTestConditions), &QAbstractButton::clicked, this, [this]() {
        // The hook is tested at the click, so it may be set after the page is built.
        if (hooks_.openSetupPage) hooks_.openSetupPage(0, kReturnTarget, 1, nullptr);
    });
    connect(Button(kTestDetails), &QAbstractButton::clicked, this, [this]() {
        if (hooks_.openSetupPage) hooks_.openSetupPage(2, kReturnTarget, 1, nullptr);
    });
    connect(Button(kGradeSelection), &QAbstractButton::clicked, this, [this]() { OnGradeSelection(); });
}

CAnalysis::~CAnalysis() = default;

// Looks the button up by control id on each call. Checked and SetChecked use the result without a
// test, so the id must be one created in the constructor.
CK73Button* CAnalysis::Button(int id) const { return plat::gui::FindControl<CK73Button>(this, id); }
bool CAnalysis::Checked(int id) const { return Button(id)->IsChecked(); }
void CAnalysis::SetChecked(int id, bool on) { Button(id)->SetChecked(on); }

// For the results this gives the scroll area, not the CResultsView inside it. Unknown ids give
// null.
QWidget* CAnalysis::ViewWindow(int viewId) const {
    switch (viewId) {
    case kResultsView: return resultsView_;
    case kSpectrumView: return spectrumView_;
    case kPeriodicTable: return periodicTable_;
    case kCameraView: return cameraView_;
    default: return nullptr;
    }
}

CCameraView* CAnalysis::CameraView() const { return qobject_cast<CCameraView*>(cameraView_); }

// The camera hooks the main dialog leaves empty are the view's own; its Live/Still button runs
// the page's handler, once.
void CAnalysis::ConnectCameraView(CCameraView* view) {
    // Only hooks that are still empty are filled. These lambdas keep the raw view pointer, so they
    // may be called only while the view exists.
    if (!hooks_.setCameraViewMode) hooks_.setCameraViewMode = [view](int mode) { view->SetViewMode(mode); };
    if (!hooks_.cameraViewMode) hooks_.cameraViewMode = [view]() { return view->ViewMode(); };
    if (!hooks_.freezeFrame) hooks_.freezeFrame = [view]() { view->FreezeFrame(); };
    if (!hooks_.startLive) hooks_.startLive = [view]() { view->StartLive(); };
    if (!hooks_.initializeCamera)
        hooks_.initializeCamera = [](QelObject* object, int parameter) {
            // The id is compared before the static_cast, which checks nothing itself. No object,
            // no id or another id gives false, and so does a negative InitializeCamera result; the
            // parameter and activation follow only after success.
            const char16_t* id = object ? object->GetID() : nullptr;
            if (!id || std::u16string_view(id) != kQelCameraId) return false;
            auto* camera = static_cast<QelCamera*>(object);
            if (camera->InitializeCamera(0) < 0) return false;
            camera->SetParameter(parameter);
            camera->Activate();
            return true;
        };
    CCameraView::Hooks viewHooks;
    viewHooks.liveStill = [this]() { OnCameraLiveStill(); };
    viewHooks.refreshCameraButton = [this]() {
        if (MainDialog()) MainDialog()->RefreshCameraButton();
        else UpdateCameraButton();
    };
    viewHooks.applyCameraSettings = [this]() {
        if (MainDialog()) MainDialog()->ApplyCameraSettings();
    };
    // The refused spot change leads to the test conditions' soil tab (kind 5).
    viewHooks.openSetupPage = [this](int, int tab) {
        if (hooks_.openSetupPage) hooks_.openSetupPage(0, kReturnTarget, tab, nullptr);
    };
    view->SetHooks(std::move(viewHooks));
}

void CAnalysis::OnInitialUpdate() {
    // The placeholders' rectangles become the starting left, right and whole areas, so they must
    // be read before the stored width changes r_.
    auto* area = [this](int id) { return plat::gui::FindControl<QLabel>(this, id); }(kResultsArea);
    r_ = area->geometry();
    s_ = plat::gui::FindControl<QLabel>(this, kRightArea)->geometry();
    f_ = plat::gui::FindControl<QLabel>(this, kWholeArea)->geometry();

    // The results page scrolls inside its area; the live view leaves out the detail lines.
    auto* scroll = new QScrollArea(this);
    plat::gui::SetControlId(scroll, kResultsView);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    results_ = new CResultsView(context_);
    results_->SetShowDetails(false);
    scroll->setWidget(results_);
    resultsView_ = scroll;
    resultsView_->setGeometry(r_);
    spectrumView_ = new CSpectrumView(context_, true, this);
    plat::gui::SetControlId(spectrumView_, kSpectrumView);
    spectrumView_->setGeometry(s_);
    // The spectrum view has to exist first, since the table takes both it and its line list.
    // SetPeriodicTable then links them the other way round.
    periodicTable_ = new CPeriodicTableView(spectrumView_, &spectrumView_->Lines(), this);
    plat::gui::SetControlId(periodicTable_, kPeriodicTable);
    periodicTable_->setGeometry(r_);
    periodicTable_->hide();
    spectrumView_->SetPeriodicTable(periodicTable_);
    auto* camera = CreateCameraView(context_, this, 0);
    cameraView_ = camera;
    cameraView_->setGeometry(s_);
    ConnectCameraView(camera);

    plat::DWORD width = 0;
    // A stored width counts only from 1 to 65535; otherwise the template's width stays. Only r_
    // changes here, and s_ follows when LayoutAreas runs.
    if (plat::RegGetDword(plat::HKEY_CURRENT_USER, kRegistryKey, kWidthValue, width) && width > 0 &&
        width < 0x10000)
        r_.setWidth(static_cast<int>(width));
    ComputeSplitter();
    for (int id : {kResultsArea, kRightArea, kWholeArea}) plat::gui::FindControl<QWidget>(this, id)->hide();
    modeTitle_->setFont(font22_);
    // The label grows if the larger font is taller than the template's row. LayoutTitleRow
    // measures with this font, so it is called after setFont.
    modeTitle_->resize(modeTitle_->width(), std::max(modeTitle_->height(), QFontMetrics(font22_).height()));
    LayoutTitleRow();
    resultsCaption_ = plat::gui::LoadStringById(104);
    spectrumCaption_ = plat::gui::LoadStringById(107);
    for (int id : {kData, kSpectrum, kElements, kCamera, kTestConditions, kGradeSelection}) {
        CK73Button* button = Button(id);
        button->setFont(font16_);
        button->SetNormalColors(0xA66960, 0x83453B, 0xFFFFFF);
        button->SetActiveColors(0xA66960, 0xE6D4D2, 0x000000);
        button->SetDisabledColors(0xA66960, 0xD3C1BF, 0xFFFFFF);
    }
    for (int id : {kSpectrum, kCamera, kData, kElements}) {
        Button(id)->SetCheckStyle(true);
        Button(id)->SetIndicatorVisible(true);
    }
    FitButtonRow();
    // The starting toggles must be set before the ArrangeViews call below, which reads them.
    SetChecked(kSpectrum, true);
    SetChecked(kData, true);
    SetChecked(kCamera, false);
    SetChecked(kElements, false);
    std::u16string name;
    if (QelSystem* system = context_.system) system->GetSettingString(name, u"user", kSection, u"Name1", u"");
    // A first prompt from the user settings; LoadTestInfo replaces it with the selected mode's
    // own.
    prompt_ = name;
    testInfo_->setPlaceholderText(QString::fromStdU16String(prompt_));
    testInfo_->m_strPrompt = prompt_;
    // Hidden until UpdateCameraButton finds a reason to show it.
    Button(kCamera)->hide();
    ArrangeViews();
}

// The row takes one size for all its buttons: the template's, or more where a caption needs it.
void CAnalysis::FitButtonRow() {
    // Width and height grow separately: 90 x 34 with a hint of 104 x 30 gives 104 x 34.
    QSize size = Button(kData)->size();
    for (int id : kRowOrder) size = size.expandedTo(Button(id)->sizeHint());
    // The camera button's captions come later (UpdateCameraButton): the row is sized for each.
    CK73Button* camera = Button(kCamera);
    const QString shown = camera->text();
    for (const QString& caption : CameraCaptions()) {
        camera->setText(caption);
        size = size.expandedTo(camera->sizeHint());
    }
    // The captions were swapped in only for measuring, so the one on display is put back.
    camera->setText(shown);
    int x = Button(kData)->x();
    for (int id : kRowOrder) {
        Button(id)->setGeometry(x, Button(kData)->y(), size.width(), size.height());
        // The gap is 3 pixels: buttons 104 wide start 107 apart.
        x += size.width() + 3;
    }
    CK73Button* details = Button(kTestDetails);
    // The details button keeps its own place and width and takes just the row's height.
    details->setGeometry(details->x(), details->y(), details->width(), size.height());
}

void CAnalysis::ComputeSplitter() {
    // The strip fills the gap between the areas less one pixel on each side. With r_ ending at 254
    // and s_ starting at 260, the gap is 255 to 259 and the strip 256 to 258. Resetting
    // lastSplitterX_ makes the drawn offset zero again.
    splitter_ = QRect(QPoint(r_.right() + 1, r_.top()), QPoint(s_.left() - 1, r_.bottom())).adjusted(1, 0, -1, 0);
    lastSplitterX_ = splitter_.left();
}

void CAnalysis::ArrangeViews() {
    if (!resultsView_) return;
    // The leading :: picks the free function that holds the rules; without it the name would mean
    // this method.
    const ViewArrangement a = ::ArrangeViews({Checked(kData), Checked(kSpectrum), Checked(kElements), Checked(kCamera)});
    // The corrected states go back to the buttons, so what they show agrees with the views on
    // screen.
    SetChecked(kData, a.toggles.data);
    SetChecked(kSpectrum, a.toggles.spectrum);
    SetChecked(kElements, a.toggles.elements);
    SetChecked(kCamera, a.toggles.camera);
    // Results and periodic table share the left area, spectrum and camera the right one;
    // visibility decides which of each pair is seen.
    if (a.split) {
        resultsView_->setGeometry(r_);
        periodicTable_->setGeometry(r_);
        spectrumView_->setGeometry(s_);
        cameraView_->setGeometry(s_);
    } else {
        for (QWidget* view : {resultsView_, static_cast<QWidget*>(spectrumView_), static_cast<QWidget*>(periodicTable_), cameraView_})
            view->setGeometry(f_);
        plat::gui::FindControl<QWidget>(this, kResultsArea)->hide();
        plat::gui::FindControl<QWidget>(this, kRightArea)->hide();
    }
    resultsView_->setVisible(a.results);
    spectrumView_->setVisible(a.spectrum);
    periodicTable_->setVisible(a.periodicTable);
    cameraView_->setVisible(a.camera);
    update();
}

void CAnalysis::OnData() {
    // Data and Elements exclude each other, as their views use the same area.
    if (Checked(kData)) SetChecked(kElements, false);
    ArrangeViews();
}

void CAnalysis::OnElements() {
    if (Checked(kElements)) {
        // Saved before Data is cleared, so switching Elements off can restore it: with Data on, a
        // first click stores true and clears Data, and a second click sets it again.
        g_dataBeforeElements = Checked(kData);
        SetChecked(kData, false);
        periodicTable_->RebuildLayout();
        if (Checked(kCamera)) SetChecked(kCamera, false);
    } else {
        SetChecked(kData, g_dataBeforeElements);
    }
    ArrangeViews();
}

// With no manager, or no selected mode, the test receives a null mode.
bool CAnalysis::SelectedModeUsesCollimator() const {
    QelModeManager* manager = context_.modeManager;
    QelPtr<QelMode> mode;
    if (manager) manager->GetSelectedMode(mode.Out());
    return page::CollimatorAvailable(mode.Get());
}

void CAnalysis::OnCameraToggle() {
    const bool camera = Checked(kCamera);
    // Read before the value may be set to 1 below, so later tests of cameraOn still mean "was on
    // when clicked".
    const bool cameraOn = SystemValue(keys::SystemCameraOn) != 0;
    bool collimator = false;
    if (QelModeManager* manager = context_.modeManager) {
        QelPtr<QelMode> mode;
        // Asks for the current mode, whereas SelectedModeUsesCollimator asks for the selected one.
        manager->GetCurrentMode(mode.Out());
        collimator = page::CollimatorAvailable(mode.Get());
    }
    if (camera && !cameraOn && collimator) {
        if (QelSystem* system = context_.system) system->SetSystemValue(keys::SystemCameraOn, 1);
        UpdateCameraButton();
    }
    // UpdateCameraView reads the system value afresh, so it already sees a camera switched on a
    // few lines above.
    if (camera)
        UpdateCameraView();
    else if (cameraOn && hooks_.setCameraViewMode)
        hooks_.setCameraViewMode(1);
    // The arrangement rules let the spectrum win over the camera, so Spectrum is cleared first;
    // otherwise the click on Camera would be undone at once.
    if (Checked(kSpectrum) && Checked(kCamera)) SetChecked(kSpectrum, false);
    if (Checked(kCamera) && Checked(kElements)) SetChecked(kElements, false);
    ArrangeViews();
    // Turned on here as on the camera tab: live video, LED and the data page's picture follow
    // (after the views are arranged, so the camera is not given up to the spectrum).
    if (camera && !cameraOn && collimator && MainDialog()) MainDialog()->ApplyCameraSettings();
}

// Page 23 gets its mode before it opens, page 29 after the open call has returned. Each hook may
// be empty and is then skipped.
void CAnalysis::OnGradeSelection() {
    if (hooks_.prepareGradeSelection) hooks_.prepareGradeSelection();
    if (hooks_.setSetupPageMode) hooks_.setSetupPageMode(23, 3);
    if (hooks_.openSetupPage) hooks_.openSetupPage(23, kReturnTarget, 1, nullptr);
    if (hooks_.setSetupPageMode) hooks_.setSetupPageMode(29, 3);
}

void CAnalysis::OnCameraLiveStill() {
    // Without the mode hook the mode counts as 0, which leads to starting live video. Modes 1 and
    // 2 freeze the frame instead.
    const int mode = hooks_.cameraViewMode ? hooks_.cameraViewMode() : 0;
    if (mode == 1 || mode == 2) {
        if (hooks_.freezeFrame) hooks_.freezeFrame();
    } else if (hooks_.startLive) {
        hooks_.startLive();
    }
    // Runs after the hook, so the button is updated for the new state.
    if (CCameraView* view = CameraView()) view->UpdateLiveStillButton();
    if (cameraView_) cameraView_->repaint();
}

// The field is read and written in one mode, the selected one (the current one once a mode
// change is done), so a text typed after a mode change goes where it was read from.
void CAnalysis::SetModeTitle(const std::u16string& title) {
    title_ = QString::fromStdU16String(title);
    LayoutTitleRow();
}

// Returns the whole title, even when the label shows a shortened one.
QString CAnalysis::ModeTitle() const { return title_; }

// The title takes the width its text needs, the test-information field the rest of the row down
// to room for a few words; only a title longer than that is cut, and its tooltip shows it whole.
void CAnalysis::LayoutTitleRow() {
    if (!modeTitle_ || !testInfo_) return;
    using plat::gui::DluToPixelsX;
    const QRect field = plat::gui::DluRect(190, 6, 323, 18);
    // The template's gap between title and field. right() is the last pixel inside, hence the
    // extra 1: a title ending at 182 and a field starting at 190 leave 7.
    const int gap = field.left() - plat::gui::DluRect(33, 8, 150, 16).right() - 1;
    // One past the field's last pixel: the template's edge, or 5 units short of the page's edge on
    // a narrower page.
    const int right = std::min(field.right() + 1, width() - DluToPixelsX(5));
    const int left = modeTitle_->x();
    const int room = right - DluToPixelsX(120) - gap - left;
    const QFontMetrics metrics(modeTitle_->font());
    // The frame's margin and the text's own overhang count with the text.
    const int needed = metrics.horizontalAdvance(title_) + 2 * modeTitle_->margin() + metrics.averageCharWidth() / 2;
    // With one pixel per unit and right at 513, room is 513 - 120 - 7 - 33 = 353. Text needing 100
    // gets the minimum of 150, 250 gets 250, and 400 gets 353 and is cut. The minimum also holds
    // when room is smaller.
    const int titleWidth = std::max(DluToPixelsX(150), std::min(needed, room));
    const bool cut = needed > titleWidth;
    modeTitle_->setText(cut ? metrics.elidedText(title_, Qt::ElideRight, titleWidth - metrics.averageCharWidth())
                            : title_);
    modeTitle_->setToolTip(cut ? title_ : QString());
    modeTitle_->resize(titleWidth, modeTitle_->height());
    // The field moves right only when the title outgrows its template width: a title of 353 puts
    // it at 33 + 353 + 7 = 393, leaving 120 up to 513.
    const int fieldLeft = std::max(field.left(), left + titleWidth + gap);
    testInfo_->setGeometry(fieldLeft, testInfo_->y(), right - fieldLeft, testInfo_->height());
}

// A null picture empties the label.
void CAnalysis::SetModePicture(const QPixmap* picture) {
    if (picture)
        modePicture_->setPixmap(*picture);
    else
        modePicture_->clear();
}

// Only the empirical mode shows its calibration. Text up to and including "Mx_" is dropped when
// something stands before it: "FeMx_12" gives "12", while "Mx_12" stays whole.
std::u16string CAnalysis::TitleFor(const std::u16string& modeName, int modeId, const std::u16string& calibration) {
    if (modeId != kModeEmpirical) return modeName;
    std::u16string name = calibration;
    const std::size_t at = name.find(u"Mx_");
    if (at != std::u16string::npos && at > 0) name = name.substr(at + 3);
    return modeName + u":" + name;
}

// Without a manager or a selected mode the field and the prompt keep what they show.
void CAnalysis::LoadTestInfo() {
    QelModeManager* manager = context_.modeManager;
    QelPtr<QelMode> mode;
    if (!manager || FAILED(manager->GetSelectedMode(mode.Out())) || !mode) return;
    const std::u16string name = SectionText(mode.Get(), u"Name1");
    const std::u16string data = SectionText(mode.Get(), u"Data1");
    // Without the flag, setText would reach OnTestInfoChanged, and merely loading the text would
    // set Used1 and write Data1 back.
    loadingTestInfo_ = true;
    testInfo_->setText(QString::fromStdU16String(data));
    loadingTestInfo_ = false;
    prompt_ = name;
    testInfo_->setPlaceholderText(QString::fromStdU16String(prompt_));
    testInfo_->m_strPrompt = prompt_;
}

// Runs on each change of the text, so the mode is kept up to date as the user types. Used1 is set
// to 1 even when the text has just been emptied.
void CAnalysis::OnTestInfoChanged() {
    if (loadingTestInfo_) return;
    QelModeManager* manager = context_.modeManager;
    QelPtr<QelMode> mode;
    if (!manager || FAILED(manager->GetSelectedMode(mode.Out())) || !mode) return;
    mode->SetSectionValue(kSection, u"Used1", plat::Variant::FromInt(1));
    mode->SetSectionValue(kSection, u"Data1", plat::Variant::FromString(testInfo_->text().toStdU16String()));
}

// Initializes the camera until it succeeds once: a failure is tried again on the next call, a
// success is remembered in cameraReady_. The system value is written on each call, so it follows
// the result either way.
bool CAnalysis::InitCamera() {
    if (!cameraReady_) {
        if (QelMeasurementControl* control = context_.MeasurementControl()) {
            QelPtr<QelObject> camera;
            if (SUCCEEDED(control->GetCamera(camera.Out())) && camera && hooks_.initializeCamera &&
                hooks_.initializeCamera(camera.Get(), control->GetCameraParameter()))
                cameraReady_ = true;
        }
    }
    if (QelSystem* system = context_.system)
        system->SetSystemValue(keys::SystemCameraReady, cameraReady_ ? 1 : 0);
    return cameraReady_;
}

// A camera that is on and ready gets the first caption with a collimator and the second without.
// If it is off or not ready, the third caption shows with a collimator, and without one the button
// is hidden.
void CAnalysis::UpdateCameraButton() {
    const bool on = SystemValue(keys::SystemCameraOn) != 0;
    const bool ready = SystemValue(keys::SystemCameraReady) != 0;
    const bool collimator = SelectedModeUsesCollimator();
    CK73Button* button = Button(kCamera);
    const QStringList captions = CameraCaptions();
    if (on && ready) {
        button->setText(collimator ? captions[0] : captions[1]);
    } else if (!collimator) {
        button->hide();
        return;
    } else {
        button->setText(captions[2]);
    }
    button->show();
}

// UpdateCameraButton picks captions by index, so the order matters. FitButtonRow measures this
// same list, so a caption kept elsewhere would not count towards the row's size.
QStringList CAnalysis::CameraCaptions() {
    return {QStringLiteral("Camera\n\rCollimator"), QStringLiteral("Camera"), QStringLiteral("Collimator")};
}

void CAnalysis::UpdateCameraView() {
    // 1 is "Реал." on the camera tab: the view opens with the live picture; 0 with the still one.
    if (SystemValue(keys::SystemCameraOn) != 0 && hooks_.setCameraViewMode)
        hooks_.setCameraViewMode(SystemValue(keys::SystemCameraDefaultView) != 0 ? CCameraView::kImage
                                                                                : CCameraView::kStill);
}

void CAnalysis::RedrawResultsView() {
    // Repaints the page inside the scroll area at once instead of queuing an update.
    if (results_) results_->repaint();
}

void CAnalysis::OnArrowKey(int keyCode) {
    // The arrow keys step through spectrum lines, so they do nothing while Spectrum is off.
    if (!Checked(kSpectrum)) return;
    if (keyCode == kKeyLeft) spectrumView_->OnPreviousLine();
    if (keyCode == kKeyRight) spectrumView_->OnNextLine();
}

// Places the buttons side by side, giving Camera a slot only when it is ready and either on or
// usable as a collimator. With Data at 5 and 90 wide, the next ones start at 98 and 191, and 284
// goes to Camera or, without it, to the test conditions. Showing and hiding is left to
// UpdateCameraButton.
void CAnalysis::RefreshForMode() {
    const bool ready = SystemValue(keys::SystemCameraReady) != 0;
    const bool on = SystemValue(keys::SystemCameraOn) != 0;
    const bool collimator = SelectedModeUsesCollimator();
    if (g_firstButtonLayout) {
        g_firstButtonLayout = false;
        dataButtonRect_ = Button(kData)->geometry();
    }
    QRect place = Button(kData)->geometry();
    // The recorded rectangle supplies the left edge and size; an empty one leaves Data's current
    // geometry in use.
    if (dataButtonRect_.right() > 0 && dataButtonRect_.bottom() > 0) place = dataButtonRect_;
    std::vector<int> row = {kData, kSpectrum, kElements};
    if (ready && (on || collimator)) row.push_back(kCamera);
    row.push_back(kTestConditions);
    row.push_back(kGradeSelection);
    // The row's height follows the page's bottom (LayoutAreas), so its current top counts.
    const int top = Button(kData)->y();
    int x = place.left();
    for (int id : row) {
        Button(id)->setGeometry(x, top, place.width(), place.height());
        x += place.width() + 3;
    }
}

void CAnalysis::LayoutAreas() {
    // Needs both the main dialog and the views, so early show and resize events change nothing.
    if (!MainDialog() || !resultsView_) return;
    QRect client = rect();
    if (IsTouchPlatform()) client.setBottom(client.bottom() - 30);
    // The button row keeps the template's margin to the page's bottom and the views end that
    // margin above it, so the views never cover the row.
    const int margin = plat::gui::DluToPixelsY(kRowMarginDlu);
    // bottom() is the last row inside, hence the 1. With a client height of 400, a margin of 8 and
    // buttons 36 high, the row starts at 356; areas starting at 48 are then 356 - 8 - 48 = 300
    // high.
    const int rowTop = client.bottom() + 1 - margin - Button(kData)->height();
    for (int id : kRowOrder) Button(id)->move(Button(id)->x(), rowTop);
    Button(kTestDetails)->move(Button(kTestDetails)->x(), rowTop);
    f_.setWidth(client.width() - 2 * f_.left());
    f_.setHeight(rowTop - margin - f_.top());
    // The left area keeps its width and the right one takes the rest. With f_ at 8 and 784 wide
    // and r_ 380 wide, r_ ends at 387 and s_ starts at 396 with a width of 396, so it ends at 791
    // like f_.
    const int width = r_.width();
    r_ = QRect(f_.left(), f_.top(), width, f_.height());
    s_ = QRect(r_.right() + 1 + f_.left(), f_.top(), f_.width() - r_.width() - f_.left(), f_.height());
    ComputeSplitter();
    ArrangeViews();
}

void CAnalysis::showEvent(QShowEvent* event) {
    CBaseForm::showEvent(event);
    // The page may have changed size or mode while hidden, so the areas, the text and the camera
    // button are refreshed on each show.
    LayoutAreas();
    LoadTestInfo();
    UpdateCameraButton();
    QelSystemControl* control = context_.systemControl;
    if (control && !control->IsGradeSelectionEnabled()) Button(kGradeSelection)->hide();
}

void CAnalysis::resizeEvent(QResizeEvent* event) {
    CBaseForm::resizeEvent(event);
    LayoutTitleRow();
    LayoutAreas();
}

void CAnalysis::mousePressEvent(QMouseEvent* event) {
    dragging_ = false;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && splitter_.contains(at)) {
        // Grabbing the mouse keeps the moves and the release coming to the page when the pointer
        // passes over a view or leaves the window.
        grabMouse();
        setCursor(Qt::SizeHorCursor);
        dragging_ = true;
        dragStart_ = at;
        dragDx_ = 0;
    }
    CBaseForm::mousePressEvent(event);
}

void CAnalysis::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        // splitter_ itself stays put during a drag; lastSplitterX_ holds where the strip was last
        // drawn. Repainting the old and new places together erases the old strip: from 256, a drag
        // of 40 draws at 296, and a further 10 repaints from 296 to the strip at 306.
        const QRect old = splitter_.translated(lastSplitterX_ - splitter_.left(), 0);
        dragDx_ = at.x() - dragStart_.x();
        lastSplitterX_ = splitter_.left() + dragDx_;
        update(old.united(splitter_.translated(dragDx_, 0)));
    } else {
        setCursor(splitter_.contains(at) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }
    CBaseForm::mouseMoveEvent(event);
}

void CAnalysis::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        releaseMouse();
        const int dx = event->position().toPoint().x() - dragStart_.x();
        // The views are resized only now, at the release. LayoutAreas derives s_ from the new r_,
        // but it returns early without a main dialog, so s_ and the splitter are also updated
        // here.
        r_.setRight(r_.right() + dx);
        s_.setLeft(s_.left() + dx);
        LayoutAreas();
        ComputeSplitter();
        // A drag past the left edge can give a width of zero or less. That is not stored, so the
        // earlier value stays for the next start.
        if (r_.width() > 0)
            plat::RegSetDword(plat::HKEY_CURRENT_USER, kRegistryKey, kWidthValue, static_cast<plat::DWORD>(r_.width()));
        dragging_ = false;
        unsetCursor();
    }
    CBaseForm::mouseReleaseEvent(event);
}

void CAnalysis::paintEvent(QPaintEvent* event) {
    CBaseForm::paintEvent(event);
    if (dragging_) {
        QPainter painter(this);
        // Draws the strip only during a drag, shifted from its resting place to the last pointer
        // position.
        painter.fillRect(splitter_.translated(lastSplitterX_ - splitter_.left(), 0), plat::gui::ToQColor(kSplitterColour));
    }
}
