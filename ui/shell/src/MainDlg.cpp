// The main dialog: pages, run buttons and their states, status records, instrument information,
// averaging, keys, private messages, frame, layout and the stored window state.
#include "shell/MainDlg.h"
#include "pages/PageText.h"
#include "pages/LibraryEditorPage.h"
#include "pages/ExportCustomizePage.h"
#include "display/CameraView.h"
#include "pages/PageFont.h"
#include "pages/ResultGroupDialogHook.h"
#include "pages/ResultNotice.h"
#include "display/ResultsView.h"
#include "pages/DataPage.h"
#include "interfaces/QelSpectrumData.h"
#include "display/SpectrumView.h"
#include "calc/CalculationModule.h"
#include "shell/Analysis.h"
#include "shell/Mode.h"
#include "pages/SettingKeys.h"
#include "pages/BaseForm.h"
#include "shell/Keyboard.h"
#include "shell/LogIn.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "shell/SystemInfo.h"
#include "shell/MainFrameRules.h"
#include "shell/QuelvaK73UI.h"
#include "shell/LoginState.h"
#include "pages/SettingWrappers.h"
#include "shell/SplashWnd.h"
#include "pages/SystemAccess.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelPtr.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/StringTable.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWindow>

using plat::gui::COLORREF;
using plat::gui::Rgb;

namespace {

// Client size of dialog 102 (528 x 374 dialog units), fitted to the 800 x 600 touch screen.
constexpr int kClientWidth = 792;
// OnInitDialog places most controls for this size. On the PC platform Relayout then moves them to
// fit the real window, while the touch window keeps the places given at creation, apart from the
// anchored averaging controls.
constexpr int kClientHeight = 600;

// The owner handed to the hub is the address of CMainDlg::self_, so the cast below must match that
// member's type. The weak pointer is taken on the hub's thread and locked on the GUI thread: if
// the destructor has reset self_ by then, the lock fails and OnSystemStarted is not called.
void OnSystemStartedEvent(void* owner, QelObject*) {
    // The hub's thread: the window work is done by the GUI thread.
    std::weak_ptr<CMainDlg*> weak = *static_cast<std::shared_ptr<CMainDlg*>*>(owner);
    plat::gui::RunOnGuiThread(
        [weak]() {
            if (auto self = weak.lock()) (*self)->OnSystemStarted();
        },
        false);
}

// An unchecked cast: the callers have matched the object's id with IsEventOf first.
QelEvent* AsEvent(QelObject* o) { return static_cast<QelEvent*>(o); }

// Compares the characters of the id, not its address, and is false for a null object or a null id.
// The handlers that call it rely on it both as their null check and as the ground for their
// static_cast.
bool IsEventOf(QelObject* o, const char16_t* id) {
    return o && o->GetID() && std::u16string_view(o->GetID()) == id;
}

} // namespace

CMainDlg::CMainDlg(const PageContext& context, std::optional<bool> touch, QWidget* parent)
    : QWidget(parent), CLiveAverageHelper(context), context_(context) {
    // Set before OnInitDialog makes the first page, because pages are constructed with context_
    // and would otherwise get one without the link back to this dialog.
    context_.mainDialog = this;
    // The login and account pages work on the context's system unless a test put one in.
    if (context_.system && !LoginSystem()) SetLoginSystem(context_.system);
    plat::gui::SetControlId(this, kDialogId);
    // The touch-platform decision of the window's creation.
    if (touch) {
        touchPlatform_ = *touch;
    } else {
        QelSystemControl* control = context_.systemControl;
        // Without a system control the second argument is false, and the product suite is left to
        // decide.
        touchPlatform_ = mainframe::DecideTouchPlatform(mainframe::ReadProductSuite(),
                                                        control && control->IsEmbeddedPlatform());
    }
    // CBaseForm has to know the platform before a page exists: CLogIn::OnInitialUpdate already
    // asks IsTouchPlatform to show or hide the Off button.
    CBaseForm::SetTouchPlatform(touchPlatform_);
    if (touchPlatform_) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    } else {
        setWindowFlags(Qt::Window);
        setWindowTitle(Q(context_.String(128)));
        setMinimumSize(mainframe::kMinWidth, mainframe::kMinHeight);
    }
    // Sized before OnInitDialog, which reads width() and height() to place the averaging controls.
    // On the PC the minimum size set above can make the result larger than 792 x 600.
    resize(kClientWidth, kClientHeight);
    if (QelSystemControl* control = context_.systemControl)
        control->SetMainWindow(static_cast<QWidget*>(this), kMessageBoxRequest, kOtherRequest);
    OnInitDialog();
}

// Takes the dialog apart from the outside in: hub subscriptions first, then self_, whose reset
// makes callbacks already queued fail their lock, then the key filter, and the pages last.
CMainDlg::~CMainDlg() {
    // No hub callback runs once unsubscribed; work it queued before finds the dialog gone.
    if (QelEventHub* hub = context_.eventHub) {
        hub->UnsubscribeAll(&self_);
        // Cleared only if the hub still names this window; one registered since stays.
        if (hub->GetMainWindow() == static_cast<void*>(static_cast<QWidget*>(this))) hub->SetMainWindow(nullptr);
    }
    self_.reset();
    if (context_.system && LoginSystem() == context_.system) SetLoginSystem(nullptr);
    UnsubscribeResultEvents();
    if (qApp) qApp->removeEventFilter(this);
    // The pages hold the context: they go while it is still here.
    std::vector<CBaseForm*> pages;
    {
        std::lock_guard lock(lock_);
        // The vector is emptied under the lock and the pages are deleted outside it, so a PageAt
        // call from another thread meanwhile gets null and not a page that is being deleted.
        pages.swap(pages_);
    }
    for (CBaseForm* page : pages) delete page;
}

// The dialog is the Qt parent and deletes the button; buttons_ holds plain pointers and owns
// nothing.
CK73Button* CMainDlg::MakeButton(int id, const QString& text, const QRect& rect) {
    auto* button = new CK73Button(this);
    plat::gui::SetControlId(button, id);
    button->setText(text);
    button->setGeometry(rect);
    buttons_.push_back(button);
    return button;
}

// Builds the window in a fixed order: controls, fonts and anchors, the login page, colours, then
// the signal connections and the hub. CreatePages needs pageArea_ with its geometry, and the hub
// comes late so that its callbacks meet finished controls.
void CMainDlg::OnInitDialog() {
    // The controls of the template, in pixels of the dialog's client area.
    const int W = kClientWidth;
    const int H = kClientHeight;
    loginButton_ = MakeButton(kLoginButton, QStringLiteral("Вход"), QRect(10, 6, 104, 40));
    modeButton_ = MakeButton(kModeButton, QStringLiteral("Режим"), QRect(120, 6, 104, 40));
    analysisButton_ = MakeButton(kAnalysisButton, QStringLiteral("Анализ"), QRect(230, 6, 104, 40));
    dataButton_ = MakeButton(kDataButton, QStringLiteral("Данные"), QRect(340, 6, 104, 40));
    settingsButton_ = MakeButton(kSettingsButton, QStringLiteral("Настройки"), QRect(450, 6, 120, 40));
    calCheckButton_ = MakeButton(kCalCheckButton, QStringLiteral("Калибр. (Cal Check)"), QRect(10, H - 49, 190, 44));
    startButton_ = MakeButton(kStartButton, QStringLiteral("Начало"), QRect(206, H - 49, 120, 44));
    minimizeButton_ = MakeButton(kMinimizeButton, QString(), QRect(W - 44, 6, 20, 20));
    maximizeButton_ = MakeButton(kMaximizeButton, QString(), QRect(W - 23, 6, 20, 20));
    restoreButton_ = MakeButton(kRestoreButton, QString(), QRect(W - 23, 6, 20, 20));
    restoreButton_->hide();

    pageArea_ = new QGroupBox(this);
    plat::gui::SetControlId(pageArea_, kPageArea);
    pageArea_->setFlat(true);
    // For 792 x 600 this is 772 wide and 600 - 56 - 49 - 5 - 30 = 460 high, so it ends at y 516,
    // where the banner's row begins. Relayout reaches the same figures from the positions of the
    // controls.
    pageArea_->setGeometry(QRect(10, 56, W - 20, H - 56 - 49 - 5 - 30));
    pageArea_->lower();
    progress_ = new QProgressBar(this);
    plat::gui::SetControlId(progress_, kProgressBar);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setGeometry(QRect(336, H - 27, 150, 22));
    statusLine_ = new QLabel(this);
    plat::gui::SetControlId(statusLine_, kStatusLine);
    statusLine_->setGeometry(QRect(496, H - 27, 270, 22));
    statusLine_->setAutoFillBackground(true);
    QPalette white = statusLine_->palette();
    white.setColor(QPalette::Window, Qt::white);
    statusLine_->setPalette(white);
    frameStatic_ = new QLabel(this);
    plat::gui::SetControlId(frameStatic_, kFrameStatic);
    frameStatic_->setGeometry(QRect(W - 17, H - 17, 12, 12));
    banner_ = new QLabel(QStringLiteral("K-7300 Series"), this);
    plat::gui::SetControlId(banner_, kBanner);
    banner_->setGeometry(QRect(10, H - 49 - 5 - 30, 300, 30));
    QPalette bannerPalette = banner_->palette();
    bannerPalette.setColor(QPalette::WindowText, plat::gui::ToQColor(kBannerText));
    banner_->setPalette(bannerPalette);

    // The averaging controls sit in the banner's row, right of it: the pages cover everything
    // above it. Their anchors keep them at the distance to the right and bottom edges they have
    // now, so they are placed by the window's size as it is (the PC window's minimum size is
    // larger than the template's).
    const int aw = width();
    const int ah = height();
    averageLabel_ = new QLabel(QStringLiteral("Статичный"), this);
    plat::gui::SetControlId(averageLabel_, kAverageLabel);
    averageLabel_->setGeometry(QRect(aw - 260, ah - 82, 140, 26));
    averageButton_ = new CK73AvgButtonAdapter(this);
    plat::gui::SetControlId(averageButton_, kAverageButton);
    averageButton_->setText(QStringLiteral("A"));
    averageButton_->setGeometry(QRect(aw - 115, ah - 84, 50, 30));
    selectButton_ = new CK73ButtonAdapter(this);
    plat::gui::SetControlId(selectButton_, kSelectButton);
    selectButton_->setGeometry(QRect(aw - 60, ah - 84, 50, 30));

    // Fonts, the averaging adapters, the anchors of the averaging controls.
    buttonFont_ = PageFont(23, QFont::Normal);
    bannerFont_ = PageFont(26, QFont::Bold);
    statusFont_ = PageFont(18, QFont::Normal);
    averageButton_->setFont(buttonFont_);
    selectButton_->setFont(buttonFont_);
    averageButton_->UpdateFromButton();
    selectButton_->UpdateFromButton();
    // resizeEvent moves these three controls through anchors_; Relayout does not touch them.
    anchors_.Attach(this);
    for (int id : {kAverageLabel, kAverageButton, kSelectButton})
        anchors_.AddControl(id, CAnchorLayout::kMoveX | CAnchorLayout::kMoveY);
    banner_->setFont(bannerFont_);

    CreatePages();

    // Button looks.
    minimizeButton_->SetMinimizeGlyph(true);
    maximizeButton_->SetMaximizeGlyph(true);
    restoreButton_->SetRestoreGlyph(true);
    for (CK73Button* b : {loginButton_, modeButton_, analysisButton_, dataButton_, settingsButton_}) {
        b->setFont(buttonFont_);
        b->SetCheckStyle(true);
        b->SetIndicatorVisible(false);
    }
    for (CK73Button* b : {loginButton_, modeButton_, analysisButton_, dataButton_, settingsButton_, minimizeButton_,
                          maximizeButton_, restoreButton_}) {
        b->SetActiveColors(kOrange, Rgb(218, 220, 235), Rgb(0, 0, 0));
        b->SetDisabledColors(kOrange, Rgb(191, 193, 211), Rgb(255, 255, 255));
        b->SetNormalColors(kOrange, Rgb(59, 69, 131), Rgb(255, 255, 255));
    }
    calCheckButton_->setFont(buttonFont_);
    startButton_->setFont(buttonFont_);
    calCheckButton_->SetActiveColors(Rgb(255, 255, 255), Rgb(218, 220, 235), Rgb(0, 0, 0));
    calCheckButton_->SetDisabledColors(Rgb(255, 255, 255), Rgb(191, 193, 211), Rgb(255, 255, 255));
    calCheckButton_->SetNormalColors(Rgb(255, 255, 255), Rgb(59, 69, 131), Rgb(255, 255, 255));
    SetStartLook(true);

    // ShowPage checks a page button only when the page changes, so the login button's check and
    // the focused button are set by hand here.
    loginButton_->SetChecked(true);
    focusedPageButton_ = loginButton_;
    ShowPage(kLoginPage);
    statusLine_->setFont(statusFont_);

    if (touchPlatform_) {
        banner_->setText(Q(context_.String(469)));
        maximizeButton_->hide();
        restoreButton_->hide();
        // With maximise and restore hidden, minimise takes their place in the corner.
        minimizeButton_->move(maximizeButton_->pos());
    } else {
        banner_->setText(Q(context_.String(467)));
    }

    // Commands.
    connect(loginButton_, &QAbstractButton::clicked, this, [this]() {
        focusedPageButton_ = loginButton_;
        ShowPage(kLoginPage);
    });
    connect(modeButton_, &QAbstractButton::clicked, this, [this]() {
        SetCameraLive(false);
        focusedPageButton_ = modeButton_;
        ShowPage(kModePage);
    });
    connect(analysisButton_, &QAbstractButton::clicked, this, &CMainDlg::OnAnalysisButton);
    connect(dataButton_, &QAbstractButton::clicked, this, &CMainDlg::OnDataButton);
    connect(settingsButton_, &QAbstractButton::clicked, this, [this]() {
        focusedPageButton_ = settingsButton_;
        ShowPage(kSettingsPage);
    });
    connect(startButton_, &QAbstractButton::clicked, this, &CMainDlg::OnStartButton);
    connect(calCheckButton_, &QAbstractButton::clicked, this, &CMainDlg::OnCalCheckButton);
    connect(averageButton_, &QAbstractButton::clicked, this, &CMainDlg::OnAverageButton);
    connect(selectButton_, &QAbstractButton::clicked, this, &CMainDlg::OnSelectButton);
    connect(minimizeButton_, &QAbstractButton::clicked, this, &CMainDlg::OnMinimizeButton);
    connect(maximizeButton_, &QAbstractButton::clicked, this, &CMainDlg::OnMaximizeButton);
    connect(restoreButton_, &QAbstractButton::clicked, this, &CMainDlg::OnRestoreButton);
    // Installed on the application, so FilterKey sees a key press before the focused child control
    // does. The destructor has to remove it again.
    if (qApp) qApp->installEventFilter(this);

    // The hub learns the window; the system start is subscribed once (a second subscription
    // would show the stored layout twice).
    if (QelEventHub* hub = context_.eventHub) {
        hub->SetMainWindow(static_cast<QWidget*>(this));
        hub->Subscribe(kSystemStartedEventId, &self_, &OnSystemStartedEvent, 1);
    }
    // 759 is the string asked before an average is made, 760 the one shown when making it fails.
    SubscribeResultEvents(759, 760);
    UpdateAveraging(nullptr);
}

namespace {

// templateId becomes the control id of the page. The title is UTF-8 and shows only on a plain page
// made in place of a real one.
struct PageDef {
    int page;
    int templateId;
    const char* title;
};
// Creation order of the pages; the export page comes on first use.
constexpr PageDef kPageDefs[] = {{CMainDlg::kLoginPage, 101, "Вход"},
                                 {CMainDlg::kModePage, 103, "Режим"},
                                 {CMainDlg::kAnalysisPage, 104, "Анализ"},
                                 {CMainDlg::kDataPage, 105, "Данные"},
                                 {CMainDlg::kSettingsPage, 140, "Настройки"}};

} // namespace

void CMainDlg::CreatePages() {
    // The slots are indexed by page number and must reach as far as kExportPage. Null stands for a
    // page not made yet.
    pages_.assign(7, nullptr);
    // Only the login page before the window shows: nobody reaches the others before logging in,
    // and the system's first events ask for them once the window is up.
    MakePage(kPageDefs[0].page, kPageDefs[0].templateId, kPageDefs[0].title);
}

// Called by PageAt when one of these pages is first asked for, and does its work once. It may be
// entered with lock_ already held, as when ShowPage asks for a page; MakePage then locks it again,
// which a plain mutex would not allow.
void CMainDlg::MakeRemainingPages() {
    if (remainingPagesMade_) return;
    // Set first: a page made here that asks for a later one finds it not there yet, as when all
    // pages were made in one go.
    remainingPagesMade_ = true;
    for (const PageDef& d : kPageDefs)
        if (d.page != kLoginPage) MakePage(d.page, d.templateId, d.title);
    // Setup pages that work on the data page get it once they are made.
    std::lock_guard lock(lock_);
    // Looked up after the loop, when both pages have been made. The hook keeps a plain pointer to
    // the data page, which works because the dialog owns both pages. If either is missing, no hook
    // is set.
    auto* data = dynamic_cast<CDataPage*>(pages_[kDataPage]);
    if (auto* setup = dynamic_cast<CSetupInst*>(pages_[kSettingsPage]); setup && data)
        setup->SetPageMadeHook([data](CSetupBaseFormView* page) {
            if (auto* user = dynamic_cast<DataPageUser*>(page)) user->SetDataPage(data);
        });
}

// Makes one page as a child of the dialog, gives it the page area's geometry and stores it in
// pages_ under its page number. lock_ is taken for the store alone. Pages other than the login
// page stay hidden until ShowPage shows them.
void CMainDlg::MakePage(int which, int templateId, const char* title) {
    const PageDef d{which, templateId, title};
    const QRect area = pageArea_->geometry();
    CBaseForm* page = nullptr;
    if (d.page == kLoginPage) {
        auto* login = new CLogIn(context_, this);
        login->OnInitialUpdate();
        page = login;
    } else if (d.page == kSettingsPage) {
        // The settings container's page 3 is the system information page.
        const bool touch = touchPlatform_;
        // Registered before the container is made, so that it is in place when the container asks
        // for page 3. The touch flag is captured by value, and the lambda does not depend on the
        // dialog.
        CSetupInst::SetPageCreator(3, [touch](QWidget* parent) -> CSetupBaseFormView* {
            auto* info = new CSystemInfo(parent, touch);
            info->OnInitialUpdate();
            return info;
        });
        auto* setup = new CSetupInst(context_, this);
        setup->setGeometry(area);
        setup->OnInitialUpdate();
        page = setup;
    } else if (d.page == kModePage) {
        auto* mode = new CMode(context_, this);
        mode->OnInitialUpdate();
        mode->FillModeList(nullptr);
        mode->SetSettingsPageOpener([this](int setupPage) { OpenSetupPage(setupPage, -1, 0, nullptr); });
        page = mode;
    } else if (d.page == kAnalysisPage) {
        auto* analysis = new CAnalysis(context_, this);
        // The hooks look up the settings page through PageAt when they are called, not now: in
        // kPageDefs it comes after the analysis page, so a pointer taken here would still be null.
        CAnalysis::Hooks hooks;
        hooks.openSetupPage = [this](int setupPage, int returnTarget, int argument, QelObject* object) {
            OpenSetupPage(setupPage, returnTarget, argument, object);
        };
        hooks.setSetupPageMode = [this](int setupPage, int mode) {
            if (auto* setup = dynamic_cast<CSetupInst*>(PageAt(kSettingsPage)))
                if (CSetupBaseFormView* target = setup->Page(setupPage)) target->m_nMode = mode;
        };
        hooks.prepareGradeSelection = [this] {
            auto* setup = dynamic_cast<CSetupInst*>(PageAt(kSettingsPage));
            if (auto* editor = setup ? dynamic_cast<LibraryEditorPage*>(setup->Page(23)) : nullptr) {
                editor->SetSelectMode(false, true);
                editor->SetStandardLibraryMode(false);
            }
        };
        analysis->SetHooks(std::move(hooks));
        analysis->OnInitialUpdate();
        page = analysis;
    } else if (CDataPage* data = d.page == kDataPage ? CreateDataPage(context_, this) : nullptr) {
        data->SetSetupPageOpener([this](int setupPage, int returnTarget, int tab, QelObject* object) {
            OpenSetupPage(setupPage, returnTarget, tab, object);
        });
        page = data;
    } else {
        // Pages still to come show their title.
        page = new CBaseForm(d.templateId, this);
        auto* title = new QLabel(QString::fromUtf8(d.title), page);
        title->setGeometry(10, 10, 300, 24);
    }
    plat::gui::SetControlId(page, d.templateId);
    page->setGeometry(area);
    page->SetMainDialog(this);
    page->setVisible(d.page == kLoginPage);
    std::lock_guard lock(lock_);
    pages_[static_cast<std::size_t>(d.page)] = page;
}

bool CMainDlg::ArePagesMade() const { return remainingPagesMade_; }

// Gives a page, making the four later pages on the first request from the window's thread. Another
// thread gets null until they exist, and so does a caller with a number outside pages_ or one
// asking for an export page not opened yet. Callers therefore test the result, often through
// dynamic_cast, which passes null on. The const_cast is there because asking is const while making
// is not.
CBaseForm* CMainDlg::PageAt(int page) const {
    const bool madeOnFirstUse = page == kModePage || page == kAnalysisPage || page == kDataPage || page == kSettingsPage;
    // Widgets are made on the window's thread only; elsewhere a page not made yet is not there.
    if (madeOnFirstUse && !remainingPagesMade_ && QThread::currentThread() == thread())
        const_cast<CMainDlg*>(this)->MakeRemainingPages();
    std::lock_guard lock(lock_);
    return page >= 0 && page < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(page)] : nullptr;
}

bool CMainDlg::IsModePageEnabled() const {
    CBaseForm* page = PageAt(kModePage);
    return page && page->isEnabled();
}

void CMainDlg::EnableModePage(bool enabled) {
    if (CBaseForm* page = PageAt(kModePage)) page->setEnabled(enabled);
}

// Sets caption and colours and records the look in startCaption_, which is more than decoration:
// OnStartButton reads it to tell a start from a stop. The stop look leaves the disabled colours as
// the start look set them.
void CMainDlg::SetStartLook(bool start) {
    if (start) {
        startButton_->setText(Q(context_.String(259)));
        startButton_->SetActiveColors(Rgb(255, 255, 255), Rgb(170, 202, 170), Rgb(0, 0, 0));
        startButton_->SetDisabledColors(Rgb(255, 255, 255), Rgb(191, 193, 211), Rgb(255, 255, 255));
        startButton_->SetNormalColors(Rgb(255, 255, 255), Rgb(67, 147, 67), Rgb(255, 255, 255));
    } else {
        startButton_->setText(Q(context_.String(260)));
        startButton_->SetNormalColors(Rgb(255, 255, 255), Rgb(220, 25, 1), Rgb(255, 255, 255));
        startButton_->SetActiveColors(Rgb(255, 255, 255), Rgb(219, 143, 133), Rgb(0, 0, 0));
    }
    startCaption_ = start;
}

// ---- status line and pages ----

void CMainDlg::SetStatusText(const std::u16string& text) {
    std::lock_guard lock(lock_);
    // With the lid open, string 490 replaces whatever text was given, so callers need not look at
    // the lid themselves.
    statusText_ = lidClosed_ ? text : context_.String(490);
    statusLine_->setText(Q(u"  " + statusText_));
}

std::u16string CMainDlg::StatusText() const {
    std::lock_guard lock(lock_);
    return statusText_;
}

void CMainDlg::SelectPageButton(int page) {
    // Indexed by page number, so the order must follow the page constants. It differs from the
    // order on screen, where analysis stands before data.
    CK73Button* map[] = {loginButton_, modeButton_, dataButton_, analysisButton_, settingsButton_};
    for (CK73Button* b : map) b->SetChecked(false);
    if (page >= 0 && page < 5) map[page]->SetChecked(true);
}

// Switches the window to page n. The page buttons follow loggedIn_, which therefore has to be set
// before the call, as CompleteLogin and Logout do. Run and averaging buttons are hidden on the
// login page. A page that does not exist still becomes currentPage_, with nothing shown for it.
void CMainDlg::ShowPage(int n) {
    Relayout();
    for (CK73Button* b : {modeButton_, analysisButton_, dataButton_, settingsButton_}) {
        b->setEnabled(loggedIn_);
        b->setVisible(loggedIn_);
    }
    {
        std::lock_guard lock(lock_);
        statusLine_->setVisible(loggedIn_);
    }
    for (QWidget* w : {static_cast<QWidget*>(calCheckButton_), static_cast<QWidget*>(startButton_),
                       static_cast<QWidget*>(averageButton_), static_cast<QWidget*>(selectButton_)})
        w->setVisible(n != kLoginPage);
    {
        std::lock_guard lock(lock_);
        // PageAt locks lock_ again while it is held here, so lock_ has to be a recursive mutex. On
        // the first visit the call also makes the remaining pages.
        CBaseForm* target = PageAt(n);
        if (n == currentPage_) {
            if (target) {
                // Hiding and showing again gives the page a fresh show event although it is
                // already the current one.
                target->hide();
                target->show();
            }
            if (focusedPageButton_) focusedPageButton_->update();
        } else {
            // A change of page drops a held error, so later status records show their own text
            // again.
            errorFlag_ = false;
            if (CBaseForm* current = PageAt(currentPage_)) current->hide();
            // SelectPageButton would clear every check for 5, which has no entry in its map;
            // skipping it leaves the last button checked.
            if (n != 5) SelectPageButton(n);
            if (auto* data = n == kDataPage ? dynamic_cast<CDataPage*>(target) : nullptr) data->UpdatePage();
            if (target) {
                target->show();
                target->raise();
            }
            currentPage_ = n;
        }
    }
    UpdateAveraging(lastResult_.Get());
}

// Makes the export page on first use and keeps it in pages_ for later calls. If
// CreateExportCustomizePage gives null, an empty CBaseForm takes the place; the dynamic_cast below
// then fails and the template controls are left out.
void CMainDlg::ShowExportCustomizePage() {
    if (!PageAt(kExportPage)) {
        CBaseForm* page = CreateExportCustomizePage(context_, this);
        if (!page) page = new CBaseForm(721, this);
        plat::gui::SetControlId(page, 721);
        page->setGeometry(pageArea_->geometry());
        page->SetMainDialog(this);
        page->hide();
        std::lock_guard lock(lock_);
        pages_[kExportPage] = page;
    }
    if (auto* editor = dynamic_cast<CExportCustomizePage*>(PageAt(kExportPage))) editor->ShowTemplateControls();
    ShowPage(kExportPage);
}

void CMainDlg::CloseExportCustomizePage() {
    if (CBaseForm* page = PageAt(kExportPage)) page->hide();
    ShowPage(kSettingsPage);
    if (auto* setup = dynamic_cast<CSetupInst*>(PageAt(kSettingsPage))) setup->OpenPage(4, kExportPage, 1, nullptr);
}

// The settings page is shown before a setup page is opened in it, and ShowPage also makes the
// settings page if it does not exist yet.
void CMainDlg::OpenSetupPage(int page, int returnTarget, int tab, void* object) {
    focusedPageButton_ = settingsButton_;
    ShowPage(kSettingsPage);
    if (auto* setup = dynamic_cast<CSetupInst*>(PageAt(kSettingsPage))) setup->OpenPage(page, returnTarget, tab, object);
}

// Gives null while the settings page does not exist or when its page 3 is not a CSystemInfo; the
// two handlers below then drop their event.
CSystemInfo* CMainDlg::SystemInfoPage() const {
    auto* setup = dynamic_cast<CSetupInst*>(PageAt(kSettingsPage));
    return setup ? dynamic_cast<CSystemInfo*>(setup->Page(3)) : nullptr;
}

void CMainDlg::OnSettingsErrorReport(QelObject* report) {
    if (CSystemInfo* info = SystemInfoPage()) info->AddErrorLogLine(report);
}

void CMainDlg::OnSettingsInstrumentInfo(QelObject* infoEvent) {
    if (CSystemInfo* info = SystemInfoPage()) info->UpdateInstrumentInfo(infoEvent);
}

// loggedIn_ is set first, because ShowPage, reached through OnAnalysisButton, shows and enables
// the page buttons from it. CLogIn::OnLogin calls this after storing the level; the BypassLogin
// path in OnInstrumentInfo calls it with the level left as it is.
void CMainDlg::CompleteLogin() {
    loggedIn_ = true;
    OnAnalysisButton();
}

void CMainDlg::Logout() {
    loggedIn_ = false;
    focusedPageButton_ = loginButton_;
    ShowPage(kLoginPage);
}

void CMainDlg::SetLoginButtonCaption(const std::u16string& caption) { loginButton_->setText(Q(caption)); }

// Hides the window at once but only posts the quit message, so control returns to the caller.
// CLogIn::OnOff depends on that.
void CMainDlg::ExitProgram() {
    hide();
    plat::gui::PostQuitMessage(0);
}

void CMainDlg::OnDataButton() {
    SetCameraLive(false);
    focusedPageButton_ = dataButton_;
    ShowPage(kDataPage);
}

void CMainDlg::OnAnalysisButton() {
    SetCameraLive(false);
    // Title and picture are brought up to the manager's selected mode before the page shows.
    // Without a manager or a selected mode the page still opens, with the title it had. The
    // calibration name is looked up for kModeEmpirical alone.
    if (QelModeManager* manager = context_.modeManager) {
        QelPtr<QelMode> mode;
        if (SUCCEEDED(manager->GetSelectedMode(mode.Out())) && mode) {
            selectedMode_ = mode->GetModeId();
            if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage))) {
                analysis->SetModeTitle(CAnalysis::TitleFor(mode->GetTitle(), selectedMode_,
                                                           selectedMode_ == kModeEmpirical ? EmpiricalCalName() : u""));
                analysis->SetModePicture(CMode::ModePicture(selectedMode_));
            }
        }
    }
    focusedPageButton_ = analysisButton_;
    ShowPage(kAnalysisPage);
}

std::u16string CMainDlg::EmpiricalCalName() {
    QelEngine* engine = context_.engineModule ? context_.engineModule->GetEngineInterface() : nullptr;
    auto* calculation = engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    return calculation ? calculation->GetEmpiricalCalName() : std::u16string();
}

// ---- run buttons ----

void CMainDlg::OnStartButton() {
    errorFlag_ = false;
    SetCameraLive(false);
    // startCaption_ tells what the button currently is. With the stop caption, a press posts
    // kTestNormal and leaves the spectrum and result on screen.
    if (!startCaption_) {
        context_.PostTestCommand(CQuelvaK73UI::kTestNormal, 1);
        return;
    }
    // -1 is the answer of VacuumStateFor for a pressure above 160. The start is refused with
    // string 498 before the views are cleared, so the previous result stays.
    if (vacuum_ == -1) {
        SetStatusText(context_.String(498));
        return;
    }
    ClearAnalysisViews();
    // The previous test's picture goes; this test's comes with its result.
    if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage)))
        if (CCameraView* view = analysis->CameraView()) view->SetImagePath(nullptr);
    context_.PostTestCommand(CQuelvaK73UI::kTestStart, 1);
}

void CMainDlg::OnCalCheckButton() {
    errorFlag_ = false;
    SetCameraLive(false);
    ClearAnalysisViews();
    context_.PostTestCommand(CQuelvaK73UI::kTestCalCheck, 1);
}

// A new run shows only its own spectrum and result, never the previous run's.
void CMainDlg::ClearAnalysisViews() {
    auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage));
    if (!analysis) return;
    if (CSpectrumView* view = analysis->SpectrumView()) view->SetResult(static_cast<QelSpectrumData*>(nullptr), false);
    if (CResultsView* view = analysis->ResultsView()) view->ShowResult(nullptr);
}

// Repeats the last state so that a changed TestAllowed takes effect. Before a state is known it
// uses 3, with both run buttons disabled.
void CMainDlg::UpdateButtons() { UpdateButtons(lastState_ < 0 ? 3 : lastState_); }

// Turns a state into the look of the run buttons. OnSystemStatus sends 0 for a run whose stop
// depends on IsStopAllowed, 1 for a run that can be stopped, 2 for ready (the default case), 3 for
// not ready and 4 when a calibration check is due, which keeps Start disabled.
void CMainDlg::UpdateButtons(int state) {
    // An open lid turns any state into 3, and lastState_ remembers that 3. After the lid closes,
    // the buttons wait for the next status record to bring the real state.
    if (!lidClosed_) state = 3;
    const bool allowed = context_.TestAllowed();
    // Unchanged state and permission mean no work. forceRefresh_ lifts this test for one call; it
    // is set when the lid changes and when the window becomes active.
    if (state == lastState_ && allowed == lastAllowed_ && !forceRefresh_) return;
    lastState_ = state;
    lastAllowed_ = allowed;
    forceRefresh_ = false;
    try {
        bool stopAllowed = true;
        switch (state) {
        case 0:
            calCheckButton_->setEnabled(false);
            stopAllowed = IsStopAllowed(context_);
            startButton_->setEnabled(stopAllowed);
            SetStartLook(false);
            break;
        case 1:
            calCheckButton_->setEnabled(false);
            startButton_->setEnabled(true);
            SetStartLook(false);
            break;
        case 3:
            calCheckButton_->setEnabled(false);
            startButton_->setEnabled(false);
            break;
        case 4:
            calCheckButton_->setEnabled(IsCalCheckAllowed(context_));
            startButton_->setEnabled(false);
            SetStartLook(true);
            break;
        case 5:
            calCheckButton_->setEnabled(false);
            SetStartLook(true);
            break;
        default:
            calCheckButton_->setEnabled(true);
            startButton_->setEnabled(true);
            SetStartLook(true);
            break;
        }
        // Applied after the switch, so a missing permission overrides each state. The busy test
        // below comes later still: a run already going can be stopped even if TestAllowed has
        // turned false.
        if (!allowed) startButton_->setEnabled(false);
        // While a run is in progress its button stays a usable Stop button, whatever the system
        // reports meanwhile (the open lid and the instrument's own stop rule still disable it).
        if (busy_ && lidClosed_ && stopAllowed) {
            SetStartLook(false);
            startButton_->setEnabled(true);
        }
    } catch (...) {
    }
}

// ---- events from the system ----

void CMainDlg::OnSystemStatus(QelObject* record) {
    // One status record drives the run display in this order: progress, text, then the buttons and
    // the mode page. busy_ carries the state from record to record, so the work at the start and
    // end of a run is done once, at the change.
    if (!IsEventOf(record, kSystemStatusEventId)) return;
    auto* status = static_cast<QelSystemStatusEvent*>(record);
    const unsigned flags = status->GetStatusWord();
    const int progress = status->GetProgress();
    // The stand-in's record carries its text and source as the values "Text" and "SourceId".
    std::u16string text;
    std::u16string source;
    GetEventPropertyString(AsEvent(record), u"Text", text);
    GetEventPropertyString(AsEvent(record), u"SourceId", source);

    // The XOR leaves the bits that changed since the last record, so the label is refreshed when
    // the top bit flips either way, not for each record that has it set.
    if ((flags ^ lastFlags_) & 0x80000000u) RefreshAverageLabel();
    lastFlags_ = flags;
    // 101 leaves the bar as it is, and a negative value shows as 0. lastProgress_ keeps the raw
    // value, so -1 sent twice sets the bar once.
    if (progress != 101 && progress != lastProgress_) {
        progress_->setValue(progress < 0 ? 0 : progress);
        lastProgress_ = progress;
    }
    if (statusRepeat_) {
        // After a lid change the last text is written again, because the comparison below would
        // skip a record text that has not changed.
        SetStatusText(lastRecordText_);
        statusRepeat_ = false;
    }
    if (!text.empty() && text != lastRecordText_) {
        // The record's own text is remembered before the PC wording replaces it; otherwise the
        // next equal record would look new. For a running calibration check at progress 40, the
        // text shown is string 454 formatted with 40.
        lastRecordText_ = text;
        if (!touchPlatform_) {
            if (source == kCalCheckSource) {
                if (flags & kFlagCancelled)
                    text = context_.String(453);
                else if ((flags & kRunningFlags) && progress >= 1 && progress <= 100)
                    text = plat::Format(context_.String(454).c_str(), static_cast<long>(progress));
            }
            if ((flags & kFlagCalCheckDue) && (flags & kFlagReady)) text = context_.String(449);
        }
        SetStatusText(text);
    }
    if (errorFlag_) {
        // While errorFlag_ is set, the error replaces the text in each record. Keeping it as
        // lastRecordText_ makes a later record's text differ from it, so the normal text returns
        // once a page change or a run button has cleared the flag.
        SetStatusText(lastError_);
        lastRecordText_ = lastError_;
    }
    if (!(flags & kFlagReady)) {
        // busy_ is left as it is, so UpdateButtons still keeps the Stop button for a run in
        // progress, although state 3 disables both buttons.
        UpdateButtons(3);
        return;
    }
    // A done or cancelled flag ends the run even if a running flag is still set: with both
    // present, running is false.
    const bool running = (flags & kRunningFlags) && !(flags & (kFlagDone | kFlagCancelled));
    if (!running) {
        if (busy_) {
            EnableModePage(true);
            // The run may have changed the test information (a running number, a new mode).
            if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage))) analysis->LoadTestInfo();
        }
        // Cleared before UpdateButtons, whose last step would otherwise put the Stop button back.
        busy_ = false;
        UpdateButtons((flags & kFlagCalCheckDue) ? 4 : 2);
        if (refreshPending_) {
            // Set when a run begins, so the camera view is updated once, with the first record
            // after the run has ended.
            refreshPending_ = false;
            if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage))) analysis->UpdateCameraView();
        }
    } else {
        // An earlier record has already handled the start of this run, so the buttons, the mode
        // page and the camera view are set.
        if (busy_) return;
        EnableModePage(false);
        busy_ = true;
        UpdateButtons((flags & kFlagStopOnly) ? 0 : 1);
        refreshPending_ = true;
    }
    // No Live/Still while a test runs.
    if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage)))
        if (CCameraView* view = analysis->CameraView()) view->SetBusy(busy_ ? 1 : 0);
}

void CMainDlg::OnResultArrived(QelObject* result) {
    if (IsEventOf(result, kAnalysisResultEventId))
        if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage)))
            if (CResultsView* view = analysis->ResultsView()) view->ShowResult(static_cast<QelAnalysisResult*>(result));
    // Comes before UpdateAveraging: this result may complete the required count and end live
    // averaging, and the button must show the state after that. UpdateAveraging then keeps the
    // result as lastResult_ for the select button.
    AddResult(result);
    NoticeResult(context_, this, result);
    UpdateAveraging(result);
    if (result && result_values::IsDetailed(result)) RefreshAverageLabel();
    // A stored result: the data page lists it.
    if (result && result_values::IsDetailed(result))
        if (CBaseForm* data = PageAt(kDataPage)) data->ReloadResultList();
}

int CMainDlg::SelectedModeId() {
    QelModeManager* manager = context_.modeManager;
    if (!manager) return -1;
    QelPtr<QelMode> mode;
    if (FAILED(manager->GetSelectedMode(mode.Out())) || !mode) return -1;
    return mode->GetModeId();
}

bool CMainDlg::IsVacuumMonitored() {
    QelPtr<QelMeasurementControl> control = context_.SystemMeasurementControl();
    if (!control) return false;
    return control->IsVacuumEnabled();
}

// Answers -1 when the pressure bars a test, 1 for a middle range and 0 otherwise. In
// kModeAlloyPlus with monitoring on, 161 gives -1, 160 and 97 give 1, and 96 gives 0. 0xFFFF
// stands for no reading and gives 0, so a missing value does not block Start.
int CMainDlg::VacuumStateFor(int modeId, bool vacuumMonitored, unsigned pressure) {
    if (modeId != kModeAlloyPlus || !vacuumMonitored || pressure == 0xFFFF) return 0;
    if (pressure > 160) return -1;
    if (pressure > 96) return 1;
    return 0;
}

void CMainDlg::OnInstrumentInfo(QelObject* info) {
    if (!IsEventOf(info, kInstrumentInfoEventId)) return;
    QelEvent* event = AsEvent(info);
    if (!instrumentInfoSeen_) {
        // The camera check and the login bypass run for the first instrument event alone.
        instrumentInfoSeen_ = true;
        CheckCameraAvailability();
        std::u16string bypass;
        if (QelSystem* system = context_.system;
            system && system->GetSettingText(u"General", u"User1", u"BypassLogin", bypass) &&
            Q(bypass).trimmed().toInt() != 0) {
            // No CLogIn::OnLogin runs on this path, so the page's button gets here the caption it
            // would have after a login.
            if (auto* login = dynamic_cast<CLogIn*>(PageAt(kLoginPage)))
                login->LoginButton()->setText(Q(context_.String(332)));
            CompleteLogin();
        }
    }
    int flags = 0;
    if (SUCCEEDED(GetEventPropertyInt(event, u"StatusFlags", flags))) {
        // Bit 0x80 set means the lid is open. On a change, statusRepeat_ makes the next status
        // record write its text again, and forceRefresh_ gets UpdateButtons past its test for an
        // unchanged state.
        const bool closed = (flags & 0x80) == 0;
        if (closed != lidClosed_) {
            lidClosed_ = closed;
            statusRepeat_ = true;
            forceRefresh_ = true;
            UpdateButtons(lastState_ < 0 ? 3 : lastState_);
        }
    }
    // Reset with each instrument event, so leaving the Alloy Plus mode lifts an earlier refusal to
    // start as soon as the next event arrives.
    vacuum_ = 0;
    const int mode = SelectedModeId();
    if (mode == kModeAlloyPlus && IsVacuumMonitored()) {
        int pressure = 0xFFFF;
        GetEventPropertyInt(event, u"VacuumPressure", pressure);
        // The mask keeps the low 16 bits, so a value of -1 also becomes 0xFFFF, the value for no
        // reading.
        vacuum_ = VacuumStateFor(mode, true, static_cast<unsigned>(pressure) & 0xFFFFu);
    }
}

void CMainDlg::OnModeChanged(int modeId) {
    selectedMode_ = modeId;
    if (auto* mode = dynamic_cast<CMode*>(PageAt(kModePage))) {
        mode->SetListsEnabled(true);
        mode->RefreshModeInfoText(modeId);
    }
    if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage))) analysis->RefreshForMode();
}

void CMainDlg::OnModeChangedMessage() {
    auto* setup = dynamic_cast<CSetupInst*>(PageAt(kSettingsPage));
    // A page not made yet reads the mode when it is first shown.
    CTestCondition2* conditions = setup && setup->IsPageMade(0) ? setup->TestConditions() : nullptr;
    if (!conditions) return;
    conditions->RefreshTestTimePage();
    // The login page shows nothing of the options: the tabs follow once someone is in.
    if (currentPage_ == kLoginPage) return;
    conditions->RebuildTabs(context_.CurrentMode().Get(), context_.system, context_.MeasurementControl());
}

void CMainDlg::OnModePageEvent(QelObject* event) {
    if (!IsEventOf(event, kModeListChangedEventId)) return;
    QelPtr<QelModeCollection> modes;
    static_cast<QelModeListChangedEvent*>(event)->GetModeCollection(modes.Out());
    if (auto* mode = dynamic_cast<CMode*>(PageAt(kModePage))) mode->RefreshAndSelectCurrent(modes.Get());
}

void CMainDlg::OnSpectrumData(QelObject* spectrum) {
    const char16_t* id = spectrum ? spectrum->GetID() : nullptr;
    if (!id || std::u16string_view(id) != kQelSpectrumDataId) return;
    if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage)))
        if (CSpectrumView* view = analysis->SpectrumView()) view->SetResult(static_cast<QelSpectrumData*>(spectrum), false);
}

void CMainDlg::OnReferenceResult(QelObject* event) {
    if (!IsEventOf(event, kCalCheckResultEventId)) return;
    if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage)))
        if (CResultsView* view = analysis->ResultsView()) view->ShowReferenceResult(static_cast<QelCalCheckResult*>(event));
}

void CMainDlg::SetLastError(const std::u16string& text) {
    // The text appears with the next status record, not at once, and holds its place until a run
    // button is pressed or another page is shown.
    lastError_ = text;
    errorFlag_ = true;
}

// ---- camera: the analysis page's camera view comes with that page ----

void CMainDlg::ApplyCameraSettings() {
    QelSystem* system = context_.system;
    if (!system) return;
    auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage));
    CCameraView* view = analysis ? analysis->CameraView() : nullptr;
    QelPtr<QelMeasurementControl> control = context_.SystemMeasurementControl();
    auto* data = dynamic_cast<CDataPage*>(PageAt(kDataPage));
    // Three cases follow: camera switched off, camera wanted but failing to start, and camera
    // working. A value below 1 counts as off, so a negative answer is treated like 0.
    if (system->GetSystemValue(keys::SystemCameraOn) < 1) {
        if (control) control->SetLiveVideo(false);
        if (view) {
            view->SetViewMode(CCameraView::kNoPicture);
            view->hide();
        }
        if (data) data->ShowDetailWindow(0);
    } else if (analysis && !analysis->IsCameraReady() && !analysis->InitCamera()) {
        // Switches the setting off when the camera cannot be started, so the next call takes the
        // first branch and does not try InitCamera again until the setting is turned back on.
        system->SetSystemValue(keys::SystemCameraOn, 0);
        if (view) view->hide();
        if (data) data->ShowDetailWindow(0);
    } else {
        // Also reached without an analysis page: live video and the data page are then set, and
        // the steps that need a view are skipped.
        if (data) data->ShowDetailWindow(5);
        const bool live = system->GetSystemValue(keys::SystemLiveVideoOn) != 0;
        if (control) {
            control->SetLiveVideo(live);
            if (live) control->SetLiveVideoSetting(system->GetSystemValue(keys::SystemLiveVideoSetting));
        }
        if (view && analysis->isVisible()) analysis->ArrangeViews();
    }
    if (analysis) analysis->RefreshForMode();
}

// The mode, analysis and data buttons and both run buttons call this with false first, so the
// camera view accepts its events again before the page or the run changes.
void CMainDlg::SetCameraLive(bool on) {
    // Only with a camera and a collimator: the collimator page takes the frames while it shows.
    QelPtr<QelMeasurementControl> control = context_.SystemMeasurementControl();
    if (!control) return;
    if (!control->HasCamera() || !control->HasCollimator()) return;
    auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage));
    CCameraView* view = analysis ? analysis->CameraView() : nullptr;
    if (on) {
        if (view) view->StopCameraEventsAndGoLive();
    } else if (view) {
        view->AcceptCameraEvents();
    }
    SetCameraFrameProcessing(on);
}

void CMainDlg::RefreshCameraButton() {
    auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage));
    if (!analysis) return;
    analysis->UpdateCameraButton();
    analysis->RefreshForMode();
}

void CMainDlg::RefreshPagesForMode() {
    if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage))) {
        analysis->UpdateCameraButton();
        analysis->RefreshForMode();
    }
    if (auto* data = dynamic_cast<CDataPage*>(PageAt(kDataPage))) data->RefreshView();
}

void CMainDlg::CheckCameraAvailability() {
    auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage));
    QelPtr<QelMeasurementControl> control = context_.SystemMeasurementControl();
    // The tests run from left to right, so InitCamera is tried only when a camera is reported and
    // the analysis page exists. A failure of any part sets SystemCameraReady to 0; success writes
    // nothing here.
    const bool cameraUp = control && control->HasCamera() && analysis && analysis->InitCamera();
    if (!cameraUp)
        if (QelSystem* system = context_.system) system->SetSystemValue(keys::SystemCameraReady, 0);
    if (analysis) analysis->RefreshForMode();
}

// ---- averaging ----

int CMainDlg::AveragingMode() {
    // History averaging wins when both settings are on. Mode 2 works with the result group dialog
    // and the select button. Modes 1 and 0 share the live averaging path, where
    // UpdateLiveAverageButton hides the button if live averaging is not supported.
    if (IsHistoryAverageSupported()) return 2;
    if (IsLiveAverageSupported()) return 1;
    return 0;
}

void CMainDlg::RefreshAverageLabel() {
    if (AveragingMode() != 2) {
        averageLabel_->hide();
        return;
    }
    averageLabel_->setText(QStringLiteral("%1 Selected").arg(SelectedCount()));
    averageLabel_->setVisible(currentPage_ != kLoginPage);
}

void CMainDlg::UpdateAveraging(QelObject* result) {
    // lastResult_ keeps the result for later presses of the averaging and select buttons. Callers
    // without a new result pass lastResult_.Get(), which this test leaves alone; a null result
    // clears it.
    if (result != lastResult_.Get()) lastResult_ = QelPtr<QelObject>::Share(result);
    // A negative state makes the helper disable the averaging button, so averaging cannot be
    // switched during a run.
    const int state = busy_ ? -1 : 0;
    if (AveragingMode() == 2) {
        UpdateHistoryAverageButton(*averageButton_, state);
        UpdateSelectionButton(*selectButton_, lastResult_.Get());
    } else {
        UpdateLiveAverageButton(*averageButton_, state);
        selectButton_->hide();
    }
    // Comes after the helper calls, because they show the buttons whatever page is current.
    if (currentPage_ == kLoginPage) {
        averageButton_->hide();
        selectButton_->hide();
    }
    RefreshAverageLabel();
}

namespace {
// The runner lives in a function-local static, so it is constructed on first use and can be set
// before a dialog exists. While it is empty, OnAverageButton starts with RequiredCount().
CMainDlg::LiveAverageSetupRunner& LiveAverageRunner() {
    static CMainDlg::LiveAverageSetupRunner runner;
    return runner;
}
} // namespace

void CMainDlg::SetLiveAverageSetupRunner(LiveAverageSetupRunner runner) { LiveAverageRunner() = std::move(runner); }

void CMainDlg::OnAverageButton() {
    if (AveragingMode() != 2) {
        if (IsLiveAverageOn()) {
            // 762 is the string asked when the number of results differs from the required one.
            StopLiveAverage(762);
        } else if (const LiveAverageSetupRunner& setup = LiveAverageRunner()) {
            if (const std::optional<LiveAverageSetup> chosen = setup(this, context_)) {
                SetAutoWarn(chosen->autoWarn);
                StartLiveAverage(chosen->count);
            }
        } else {
            StartLiveAverage(RequiredCount());
        }
    } else if (OpenResultGroupDialog(context_, this, lastResult_.Get())) {
        // The dialog may have added averages and changed the selection.
        if (CBaseForm* data = PageAt(kDataPage)) data->ReloadResultList();
    }
    // Puts the button's check back to the real state, whatever the click did to it: a cancelled
    // stop leaves averaging on, and a setup without a choice starts nothing.
    UpdateAveraging(lastResult_.Get());
}

void CMainDlg::OnSelectButton() {
    ToggleResultSelection(*selectButton_, lastResult_.Get());
    RefreshAverageLabel();
}

// ---- private messages ----

plat::gui::LRESULT CMainDlg::OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM lParam) {
    switch (message) {
    case kMessageBoxRequest: {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        // Three values of wParam are requests of their own; for others the low 16 bits are passed
        // on as the message box flags. The question of 0x10000000 has a fixed text and is
        // therefore answered before the null test of the pointer.
        if (wParam == 0x30000000u) return 0;
        if (wParam == 0x10000000u)
            return context_.Ask(this, context_.String(451), u"", plat::gui::MB_YESNO);
        if (!text) return 0;
        if (wParam == 0x20000000u) return context_.Ask(this, text, u"", plat::gui::MB_OKCANCEL);
        return context_.Ask(this, text, u"", static_cast<unsigned>(wParam & 0xFFFFu));
    }
    case kModeChangedMessage:
        OnModeChangedMessage();
        return 0;
    case kFontSizeChanged:
        for (int page : {kAnalysisPage, kDataPage})
            if (CBaseForm* p = PageAt(page)) p->update();
        if (auto* data = dynamic_cast<CDataPage*>(PageAt(kDataPage))) data->RefreshView();
        return 0;
    case kKeyboardEditRequest: {
        // The grid's in-place editor: wParam points at its text, edited on the on-screen keyboard.
        auto* text = reinterpret_cast<std::u16string*>(wParam);
        // The caller's string is changed in place, and only after a confirmed edit. It has to stay
        // alive until this returns, which is after the modal keyboard has closed.
        if (!text) return 0;
        CKeyboard keyboard(this);
        keyboard.SetText(*text);
        if (keyboard.DoModal() == QDialog::Accepted) *text = keyboard.GetText();
        return 0;
    }
    default:
        return 0;
    }
}

// ---- keys ----

bool CMainDlg::FilterKey(QObject* watched, QKeyEvent* key) {
    // True means the key is taken and goes no further. isAncestorOf is false for a widget in
    // another window, so keys typed in a dialog on top, such as CKeyboard, pass untouched, as do
    // events of objects that are not widgets.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The data page's go-to field goes on Enter as its button does.
        if (currentPage_ == kDataPage)
            if (auto* data = dynamic_cast<CDataPage*>(PageAt(kDataPage)); data && data->TakesEnter(widget)) return false;
        // On the login page Enter acts for the focused control; elsewhere it does nothing.
        if (currentPage_ == kLoginPage)
            if (auto* login = dynamic_cast<CLogIn*>(PageAt(kLoginPage))) {
                // With no focused control, or one without a case below, the id leads to OnLogin;
                // Enter in the name or password field therefore logs in.
                QWidget* focused = QApplication::focusWidget();
                const int id = focused ? plat::gui::ControlId(focused) : 0;
                if (id == CLogIn::kClearButton)
                    login->OnClear();
                else if (id == CLogIn::kExitButton)
                    login->OnExit();
                else if (id == CLogIn::kOffButton)
                    login->OnOff();
                else
                    login->OnLogin();
            }
        return true;
    case Qt::Key_Escape:
        // Taken on each page, so no control of the window sees Escape.
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The line cursor steps, and the key still reaches the focused control.
        if (currentPage_ == kAnalysisPage)
            if (auto* analysis = dynamic_cast<CAnalysis*>(PageAt(kAnalysisPage)))
                analysis->OnArrowKey(key->key() == Qt::Key_Left ? CAnalysis::kKeyLeft : CAnalysis::kKeyRight);
        if (currentPage_ == kDataPage)
            if (auto* data = dynamic_cast<CDataPage*>(PageAt(kDataPage))) data->HandleArrowKey(key->key() == Qt::Key_Left ? 0x25 : 0x27);
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Tab moves the focus as usual unless the current page claims the key.
        CBaseForm* page = PageAt(currentPage_);
        return page && page->IsDialogMessageHook(key);
    }
    default:
        return false;
    }
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees events of the whole application, so the type is tested before the cast to
    // QKeyEvent.
    if (event->type() == QEvent::KeyPress && FilterKey(watched, static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

// ---- frame and window state ----

void CMainDlg::OnSystemStarted() {
    // Runs on the GUI thread once the hub reports the system start. The touch window is maximised
    // without reading a stored state. On the PC any state other than restored opens maximised, and
    // that includes minimised.
    HideSplashScreen();
    if (touchPlatform_) {
        showMaximized();
        return;
    }
    const plat::DWORD state = mainframe::ReadState();
    if (state == mainframe::kStateRestored) {
        const QRect stored = mainframe::ReadGeometry();
        showNormal();
        move(stored.topLeft());
        // A stored side smaller than the window's minimum is raised to it, width and height each
        // on its own.
        resize(std::max(stored.width(), minimumWidth()), std::max(stored.height(), minimumHeight()));
        // Set once the window has its stored place, so moves and resizes handled before this point
        // store nothing. From here on moveEvent and resizeEvent keep the stored geometry current.
        layoutKnown_ = true;
        OnRestoreButton();
    } else {
        OnMaximizeButton();
    }
}

void CMainDlg::OnMinimizeButton() {
    showMinimized();
    mainframe::WriteState(mainframe::kStateMinimised);
}

void CMainDlg::OnMaximizeButton() {
    showMaximized();
    if (!touchPlatform_) {
        maximizeButton_->hide();
        restoreButton_->show();
    }
    mainframe::WriteState(mainframe::kStateMaximised);
}

void CMainDlg::OnRestoreButton() {
    showNormal();
    if (!touchPlatform_) {
        // Maximise and restore share one place in the corner, so one is hidden when the other
        // shows.
        maximizeButton_->show();
        restoreButton_->hide();
    }
    mainframe::WriteState(mainframe::kStateRestored);
    mainframe::WriteGeometry(QRect(pos(), size()));
}

void CMainDlg::SaveGeometryIfKnown() {
    // Only the restored window's place is stored: a maximised or minimised one would overwrite it.
    if (!layoutKnown_ || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    mainframe::WriteGeometry(QRect(pos(), size()));
}

void CMainDlg::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    SaveGeometryIfKnown();
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The anchored averaging controls follow the size on both platforms; the rest of the layout
    // moves on the PC alone.
    anchors_.Relayout();
    if (touchPlatform_) return;
    Relayout();
    SaveGeometryIfKnown();
    update();
}

void CMainDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Makes the next UpdateButtons call set the buttons again even if state and permission
        // have not changed.
        forceRefresh_ = true;
        update();
    }
}

// Works upwards from the bottom edge, taking each position from the one set before, so the order
// must stay. At 792 x 600 the 44-pixel run buttons go to y 551, the banner to 551 - 5 - 30 = 516,
// and the page area gets a height of 516 - 56 = 460. The test of startButton_ covers a call before
// the controls exist.
void CMainDlg::Relayout() {
    if (touchPlatform_ || !startButton_) return;
    const int W = width();
    const int H = height();
    for (QWidget* b : {static_cast<QWidget*>(calCheckButton_), static_cast<QWidget*>(startButton_)})
        b->move(b->x(), H - 5 - b->height());
    frameStatic_->move(W - 5 - frameStatic_->width(), H - 5 - frameStatic_->height());
    // At a width of 792 the 20-pixel minimise button goes to x 748 and ends at 768; the other two
    // share x 769, which leaves one pixel between them.
    minimizeButton_->move(W - 24 - minimizeButton_->width(), minimizeButton_->y());
    maximizeButton_->move(W - 3 - maximizeButton_->width(), maximizeButton_->y());
    restoreButton_->move(W - 3 - restoreButton_->width(), restoreButton_->y());
    banner_->move(banner_->x(), calCheckButton_->y() - 5 - banner_->height());
    const QRect area(pageArea_->x(), pageArea_->y(), W - 2 * pageArea_->x(), banner_->y() - pageArea_->y());
    pageArea_->setGeometry(area);
    for (QWidget* w : {static_cast<QWidget*>(statusLine_), static_cast<QWidget*>(progress_)})
        w->move(w->x(), H - 5 - w->height());
    std::lock_guard lock(lock_);
    // Hidden pages get the new area too, so ShowPage need not set it when it shows one. Slots of
    // pages not made yet are null.
    for (CBaseForm* page : pages_)
        if (page) page->setGeometry(area);
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
    // The PC window is dragged by its background.
    if (!touchPlatform_ && event->button() == Qt::LeftButton && windowHandle()) {
        // The window system takes over the drag from here, so the press is not passed on to
        // QWidget.
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CMainDlg::paintEvent(QPaintEvent*) {
    // Paints from back to front: the shade, a border of 5 pixels round the page area, then on the
    // PC the orange bands on top. The bands are 3 pixels wide at the sides and 5 at the bottom,
    // the same distances Relayout keeps from those edges.
    QPainter painter(this);
    // The background picture: a soft top-to-bottom shade.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(236, 238, 246));
    shade.setColorAt(1, plat::gui::ToQColor(kPageBorder));
    painter.fillRect(rect().adjusted(1, 2, 0, 0), shade);
    painter.fillRect(pageArea_->geometry().adjusted(-5, -5, 5, 5), plat::gui::ToQColor(kPageBorder));
    if (!touchPlatform_) {
        // The frame bands in the frame orange.
        const QColor orange = plat::gui::ToQColor(kOrange);
        painter.fillRect(QRect(0, 0, width(), 3), orange);
        painter.fillRect(QRect(0, 0, 3, height()), orange);
        painter.fillRect(QRect(width() - 3, 0, 3, height()), orange);
        painter.fillRect(QRect(0, height() - 5, width(), 5), orange);
    }
}
