// The mode page and the analysis page against the measuring system's stand-in (a scratch data
// folder with a small mode file): mode and method lists, selection while busy, the view toggles,
// the test-information field, the splitter width, and a test started after picking a mode.
#include "pages/SettingKeys.h"
#include "pages/PageContext.h"
#include "pages/ServiceContext.h"
#include "StandInFolders.h"
#include "shell/Analysis.h"
#include "pages/K73Button.h"
#include "PageLayout.h"
#include "shell/LoginState.h"
#include "pages/MainDialogLink.h"
#include "shell/Mode.h"
#include "shell/QuelvaK73UI.h"
#include "pages/SystemAccess.h"
#include "StandInFolders.h"
#include "display/ResultsView.h"
#include "display/SpectrumView.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelMeasurementEngine.h"
#include "platform/gui/RecordingDc.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSpectrumData.h"
#include "interfaces/QelPtr.h"
#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include "testing/RecordingSetupDialog.h"
#include "testing/TestRun.h"

namespace {

// The pages as they run before a UI component exists: the stand-in's services, but no engine,
// current mode or measurement control.
const PageContext& NoComponent() {
    // Built once, on the first call, and kept for the life of the process, so the returned
    // reference stays valid in later tests.
    static const PageContext context = [] {
        PageContext services = ServiceContext();
        // The module is cleared in a copy, so the context the mode page gets from ServiceContext()
        // keeps its own.
        services.engineModule = nullptr;
        return services;
    }();
    return context;
}

using plat::gui::FindControl;

// Alloys with two methods (the first compares results with grades), soils with one (its third beam disabled), a collimator mode 32 with
// two methods named "Collimated" in any letter case, and a mode that is not offered.
constexpr const char* kModes = R"(
[Modes]
Current=5

[Mode 5]
Title=Сплавы
Collimator=1
Active=1
ModeValue 21=1
Beam 1=40|10|10|1|Cu
Beam 2=15|30|10|1|Al

[Method 5 1]
Name=Сплавы стандарт
Value ShowGradeComp=1
Section res_test_info|Name1=Плавка
Section res_test_info|Data1=П-17

[Method 5 2]
Name=Сплавы быстрый

[Mode 7]
Title=Почвы
Collimator=0
Active=1
Beam 1=50|20|30|1|Mo
Beam 2=15|40|30|1|Al
Beam 3=8|40|30|0|None

[Method 7 1]
Name=Почвы стандарт

[Mode 32]
Title=Коллиматор
Collimator=1
Active=1
Beam 1=40|10|10|1|Cu

[Method 32 1]
Name=Стандарт

[Method 32 2]
Name=Collimated

[Method 32 3]
Name=COLLIMATED

[Mode 19]
Title=Скрытый
Active=1
ModeValue 32=1
Beam 1=40|10|10|1|Cu

[Method 19 1]
Name=Скрытый стандарт
)";

// Guards the three lists below, which the hub callback fills and the tests read and clear; take it
// before touching them, as the callback may run on another thread.
std::mutex g_eventsMutex;
// The address of this list is also the subscriber key: SetUp subscribes with it and TearDown
// removes both subscriptions through it.
std::vector<std::u16string> g_eventIds;
std::vector<std::pair<int, std::u16string>> g_userMessages;
std::vector<int> g_changedModes;

// The event's id decides what it is cast to. The static_cast does no checking, so a new branch
// must name the type that really belongs to its id.
void OnHubEvent(void*, QelObject* event) {
    std::lock_guard lock(g_eventsMutex);
    const std::u16string id = event->GetID();
    g_eventIds.push_back(id);
    if (id == kUserMessageId) {
        auto* message = static_cast<QelUserMessage*>(event);
        g_userMessages.emplace_back(message->GetCode(), message->GetText());
    } else if (id == kModeChangedEventId) {
        g_changedModes.push_back(static_cast<QelModeChangedEvent*>(event)->GetModeId());
    }
}

using LinkStub = RecordingSetupDialog;

// setCurrentRow() does not raise itemClicked, so the signal is emitted by hand. That also reaches
// the page when the list is disabled or hidden, which leaves the refusal of a tap to the page
// itself. A row out of range fails the test but returns only from this function, not from the
// caller.
void Tap(QListWidget* list, int row) {
    ASSERT_LT(row, list->count());
    list->setCurrentRow(row);
    emit list->itemClicked(list->item(row));
}

QStringList Captions(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// A press and release inside a touch button: check-style buttons toggle before the click.
void Click(QWidget* button) {
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The last button argument is the state after the event: the left button is down after the
        // press and up after the release.
        QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent() handles the event before it returns, so the event can live on the stack and
        // the caller can check the outcome at once. It also goes straight to the widget, wherever
        // that lies on the screen.
        QApplication::sendEvent(button, &event);
    }
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at) {
    // The left button counts as held for the press and for the moves, which makes the moves a
    // drag; it is up only in the release.
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The measuring system's current mode, or -1 for none. This is not the page's own CurrentModeId(),
// which changes with the tap, so tests flush the hub before they call this one.
int CurrentModeId() {
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    return mode ? mode->GetModeId() : -1;
}

class PagesTest : public ::testing::Test {
protected:
    // Each case on a fresh stand-in with these modes.
    void SetUp() override {
        // The folders come first, because the manager, the hub and the pages used below all work
        // on them.
        UseStandInFolders("pages", kModes);
        // A missing service ends SetUp here, before the calls below go through a null pointer.
        ASSERT_NE(GetModeManager(true), nullptr) << "the measuring system's stand-in did not load";
        ASSERT_NE(GetEventHub(true), nullptr);
        GetEventHub(true)->Subscribe(kUserMessageId, &g_eventIds, OnHubEvent, 1);
        GetEventHub(true)->Subscribe(kModeChangedEventId, &g_eventIds, OnHubEvent, 1);
        g_LoginLevel = kLevelUser;
        GetModeManager(true)->SetCurrentMode(5, 0);
        // The switch to mode 5 is delivered before the lists are emptied; otherwise its event
        // could turn up among those a test counts.
        GetEventHub(true)->Flush(5000);
        std::lock_guard lock(g_eventsMutex);
        g_eventIds.clear();
        g_userMessages.clear();
        g_changedModes.clear();
    }
    void TearDown() override {
        // TearDown also runs after SetUp has failed, so the hub may be null here.
        if (QelEventHub* hub = GetEventHub(true)) hub->UnsubscribeAll(&g_eventIds);
        // The level is a global, and a test that raised it must not pass it on to the next one.
        g_LoginLevel = kLevelUser;
    }
    // A member and not a local of MakeModePage(), so the context outlasts the function that builds
    // the page. Each call of that function assigns it anew.
    PageContext modeContext_;

    std::unique_ptr<CMode> MakeModePage() {
        modeContext_ = ServiceContext();
        // The level is looked up at each call instead of being copied, so a test can change
        // g_LoginLevel without touching the context.
        modeContext_.loginLevel = [] { return g_LoginLevel; };
        auto page = std::make_unique<CMode>(modeContext_);
        page->OnInitialUpdate();
        page->FillModeList(nullptr);
        return page;
    }
};

TEST_F(PagesTest, CaptionsCountTheVisibleMethodsAndOnlyTheFactorySeesCollimatedOnes) {
    struct Case {
        int level;
        QStringList captions;
    };
    // The number appears only from two visible methods on. Mode 32 has three methods for the
    // factory, hence "(3)", but one for the other levels, hence the bare title. Mode 19 is in no
    // list, which leaves three rows.
    const Case cases[] = {
        {kLevelFactory, {"Сплавы (2)", "Почвы", "Коллиматор (3)"}},
        {kLevelAdmin, {"Сплавы (2)", "Почвы", "Коллиматор"}},
        {kLevelUser, {"Сплавы (2)", "Почвы", "Коллиматор"}},
    };
    for (const Case& c : cases) {
        // Set before the page is made, because MakeModePage() already fills the list and its
        // captions.
        g_LoginLevel = c.level;
        auto page = MakeModePage();
        auto* modes = FindControl<QListWidget>(page.get(), CMode::kModeList);
        EXPECT_EQ(Captions(modes), c.captions) << c.level;
        // The page is not shown here, so isVisible() would be false for both lists; isHidden()
        // tells which one the page itself has put away.
        EXPECT_FALSE(modes->isHidden());
        EXPECT_TRUE(FindControl<QListWidget>(page.get(), CMode::kMethodList)->isHidden());
    }
}

TEST_F(PagesTest, ModeThirtyTwoOffersItsCollimatedMethodsToTheFactoryOnly) {
    g_LoginLevel = kLevelFactory;
    auto page = MakeModePage();
    // Rows follow the offered modes: 0 is mode 5, 1 is mode 7 and 2 is mode 32.
    Tap(FindControl<QListWidget>(page.get(), CMode::kModeList), 2);
    auto* methods = FindControl<QListWidget>(page.get(), CMode::kMethodList);
    EXPECT_TRUE(page->IsMethodListShown());
    // The last, empty caption is the back item, so the list is one row longer than the methods.
    // Both spellings of "Collimated" are recognised.
    EXPECT_EQ(Captions(methods), (QStringList{"Стандарт", "Collimated", "COLLIMATED", ""}));
    // Opening the method list selects nothing yet; the page is busy only once a method is settled.
    EXPECT_FALSE(page->IsBusy());

    g_LoginLevel = kLevelUser;
    page = MakeModePage();
    Tap(FindControl<QListWidget>(page.get(), CMode::kModeList), 2);
    EXPECT_FALSE(page->IsMethodListShown());  // one visible method: selected at once
    EXPECT_TRUE(page->IsBusy());
    EXPECT_EQ(page->CurrentModeId(), 32);
    EXPECT_EQ(page->CurrentMethodName(), u"Стандарт");
}

TEST_F(PagesTest, AModeWithOneMethodIsSelectedWithOneTapAndItsBeamsAreDescribed) {
    auto page = MakeModePage();
    Tap(FindControl<QListWidget>(page.get(), CMode::kModeList), 1);
    EXPECT_FALSE(page->IsMethodListShown());
    EXPECT_TRUE(page->IsBusy());
    // The selection locks the list until SetListsEnabled(true) is called, so a second tap cannot
    // overtake the first.
    EXPECT_FALSE(FindControl<QListWidget>(page.get(), CMode::kModeList)->isEnabled());
    EXPECT_EQ(page->CurrentModeId(), 7);
    // The page knows its selection at once, but the measuring system is asked only after the hub
    // has delivered what is pending.
    ASSERT_EQ(GetEventHub(true)->Flush(5000), plat::S_OK);
    EXPECT_EQ(CurrentModeId(), 7);
    ASSERT_NE(CMode::CurrentModePicture(), nullptr);
    EXPECT_EQ(CMode::CurrentModePicture(), CMode::ModePicture(7));

    const std::u16string info = FindControl<QLabel>(page.get(), CMode::kInfoText)->text().toStdU16String();
    // rfind() with position 0 finds the text only at the very start, so this checks that the
    // description opens with the method's name.
    EXPECT_EQ(info.rfind(u"\n Почвы стандарт\n", 0), 0u) << plat::ToUtf8(info);
    // The 50 is the first number of "Beam 1" of mode 7, and the 15 below that of "Beam 2".
    EXPECT_NE(info.find(u"луча 1---50KV\n Исходн.: "), std::u16string::npos);
    EXPECT_NE(info.find(u"луча 2---15KV"), std::u16string::npos);
    EXPECT_EQ(info.find(u"луча 3---"), std::u16string::npos);  // the disabled beam is not listed
    EXPECT_NE(info.find(u"Pb  "), std::u16string::npos);
}

TEST_F(PagesTest, WhileBusyTapsOnModesAndMethodsDoNothingButTheBackItemReturns) {
    auto page = MakeModePage();
    auto* modes = FindControl<QListWidget>(page.get(), CMode::kModeList);
    auto* methods = FindControl<QListWidget>(page.get(), CMode::kMethodList);
    Tap(modes, 0);
    ASSERT_TRUE(page->IsMethodListShown());
    // Two methods and the back item.
    ASSERT_EQ(methods->count(), 3);

    // Puts the page in its busy state without a real mode change. Tap() still emits the signal on
    // the disabled list, so the page has to refuse the tap itself.
    page->SetListsEnabled(false);
    Tap(methods, 1);
    EXPECT_FALSE(methods->isHidden());
    EXPECT_TRUE(page->CurrentMethodName().empty());
    Tap(methods, 2);  // back
    EXPECT_FALSE(page->IsMethodListShown());
    EXPECT_FALSE(modes->isHidden());
    Tap(modes, 1);
    // 0 means that no mode has been selected on this page yet; neither the method list nor the
    // refused taps have changed that.
    EXPECT_EQ(page->CurrentModeId(), 0);

    page->SetListsEnabled(true);
    Tap(modes, 0);
    // The same row that was refused above is now accepted, and picking it brings the mode list
    // back.
    Tap(methods, 1);
    EXPECT_EQ(page->CurrentMethodName(), u"Сплавы быстрый");
    EXPECT_TRUE(page->IsBusy());
    EXPECT_FALSE(modes->isHidden());
    ASSERT_EQ(GetEventHub(true)->Flush(5000), plat::S_OK);
    QelPtr<QelMode> current;
    GetModeManager(true)->GetCurrentMode(current.Out());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetMethodName(), u"Сплавы быстрый");
}

TEST_F(PagesTest, RefreshSelectsTheItemOfTheSelectedMode) {
    // The mode is changed in the measuring system and not by a tap, so the page has to learn of it
    // from there.
    GetModeManager(true)->SetCurrentMode(7, 0);
    GetEventHub(true)->Flush(5000);
    auto page = MakeModePage();
    QelPtr<QelModeCollection> collection;
    GetModeManager(true)->GetModeCollection(collection.Out());
    page->RefreshAndSelectCurrent(collection.Get());
    EXPECT_EQ(FindControl<QListWidget>(page.get(), CMode::kModeList)->currentRow(), 1);
    EXPECT_EQ(page->CurrentModeId(), 7);
    // Taking over the current mode counts as a selection, so the page is busy afterwards just as
    // after a tap.
    EXPECT_TRUE(page->IsBusy());
}

std::unique_ptr<CAnalysis> MakeAnalysisPage() {
    auto page = std::make_unique<CAnalysis>(NoComponent());
    page->OnInitialUpdate();
    return page;
}

// Tells whether the page has put the view away, which also works for a page that is not on screen.
bool Shown(const CAnalysis& page, int view) { return !page.ViewWindow(view)->isHidden(); }
bool Checked(const CAnalysis& page, int id) { return FindControl<CK73Button>(&page, id)->IsChecked(); }

TEST_F(PagesTest, TogglesKeepTheirRulesWhenTapped) {
    auto page = MakeAnalysisPage();
    const CAnalysis& p = *page;
    auto button = [&](int id) { return FindControl<CK73Button>(page.get(), id); };
    EXPECT_TRUE(Checked(p, CAnalysis::kData) && Checked(p, CAnalysis::kSpectrum));
    EXPECT_TRUE(Shown(p, CAnalysis::kResultsView) && Shown(p, CAnalysis::kSpectrumView));
    EXPECT_EQ(page->ViewWindow(CAnalysis::kResultsView)->geometry(), page->ResultsArea());

    button(CAnalysis::kCamera)->show();
    Click(button(CAnalysis::kCamera));  // camera beside the results, the spectrum gives way
    EXPECT_FALSE(Checked(p, CAnalysis::kSpectrum));
    EXPECT_TRUE(Shown(p, CAnalysis::kCameraView) && Shown(p, CAnalysis::kResultsView));
    EXPECT_FALSE(Shown(p, CAnalysis::kSpectrumView));
    Click(button(CAnalysis::kSpectrum));  // and back: the spectrum wins
    EXPECT_FALSE(Checked(p, CAnalysis::kCamera));
    EXPECT_TRUE(Shown(p, CAnalysis::kSpectrumView));

    Click(button(CAnalysis::kElements));  // the periodic table takes the left side
    // The table takes the place of the results, so Data goes off with it while the spectrum on the
    // right stays.
    EXPECT_FALSE(Checked(p, CAnalysis::kData));
    EXPECT_TRUE(Shown(p, CAnalysis::kPeriodicTable) && Shown(p, CAnalysis::kSpectrumView));
    EXPECT_FALSE(Shown(p, CAnalysis::kResultsView));
    Click(button(CAnalysis::kElements));  // Data comes back as it was
    EXPECT_TRUE(Checked(p, CAnalysis::kData));
    EXPECT_FALSE(Shown(p, CAnalysis::kPeriodicTable));

    // Switching Data off leaves the spectrum alone. Switching that off too would leave an empty
    // page, so both come back instead.
    Click(button(CAnalysis::kData));
    Click(button(CAnalysis::kSpectrum));  // nothing left: Data and Spectrum side by side
    EXPECT_TRUE(Checked(p, CAnalysis::kData) && Checked(p, CAnalysis::kSpectrum));
    EXPECT_TRUE(Shown(p, CAnalysis::kResultsView) && Shown(p, CAnalysis::kSpectrumView));

    // Starts from both being on again, so this click leaves only the results.
    Click(button(CAnalysis::kSpectrum));  // Data alone fills the whole area
    EXPECT_EQ(page->ViewWindow(CAnalysis::kResultsView)->geometry(), page->WholeArea());
}

TEST_F(PagesTest, TheButtonRowOpensTheTestPagesWithTheAnalysisPageAsReturnTarget) {
    auto page = MakeAnalysisPage();
    std::vector<std::string> calls;
    CAnalysis::Hooks hooks;
    hooks.openSetupPage = [&](int pageNo, int back, int argument, QelObject* object) {
        // The calls are written down as text in the order they come, so one comparison covers
        // order, arguments and count. The suffix " object" would show up if an object were passed;
        // no case expects it.
        calls.push_back("open " + std::to_string(pageNo) + " " + std::to_string(back) + " " +
                        std::to_string(argument) + (object ? " object" : ""));
    };
    hooks.setSetupPageMode = [&](int pageNo, int mode) {
        calls.push_back("mode " + std::to_string(pageNo) + " " + std::to_string(mode));
    };
    hooks.prepareGradeSelection = [&]() { calls.push_back("grades"); };
    page->SetHooks(hooks);
    // Each page is opened with 3 as the return target and 1 as the argument. Grade selection must
    // prepare its grades and set the mode of page 23 before opening that page, and sets the mode
    // of page 29 after it.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {CAnalysis::kTestConditions, {"open 0 3 1"}},
        {CAnalysis::kTestDetails, {"open 2 3 1"}},
        {CAnalysis::kGradeSelection, {"grades", "mode 23 3", "open 23 3 1", "mode 29 3"}},
    };
    for (const auto& [id, expected] : cases) {
        // One page serves all cases, so the calls of the previous button are dropped first.
        calls.clear();
        Click(FindControl<CK73Button>(page.get(), id));
        EXPECT_EQ(calls, expected) << id;
    }
}

TEST_F(PagesTest, TheTestInformationFieldIsReadAndWrittenInTheSelectedMode) {
    auto page = MakeAnalysisPage();
    // The field takes its text from Data1 and its prompt from Name1 of the first alloy method, the
    // mode selected in SetUp.
    page->LoadTestInfo();
    auto* field = FindControl<QLineEdit>(page.get(), CAnalysis::kTestInfo);
    EXPECT_EQ(field->text(), QStringLiteral("П-17"));
    EXPECT_EQ(page->TestInfoPrompt(), u"Плавка");

    QelPtr<QelMode> mode;
    GetModeManager(true)->GetSelectedMode(mode.Out());
    ASSERT_TRUE(mode);
    // Reads a key of the section straight from the mode, past the page; a key that is not there
    // gives an empty text.
    auto read = [&](const char16_t* key) {
        plat::Variant v;
        mode->GetSectionValue(u"res_test_info", key, &v);
        std::u16string text;
        v.ToString(text);
        return text;
    };
    EXPECT_EQ(read(u"Used1"), u"");  // loading the field is not typing in it
    // setText() raises textChanged but not textEdited, as loading the field may do too. The page
    // therefore has to tell its own loading from a change, or Used1 would be set before anything
    // was entered.
    field->setText(QStringLiteral("П-18"));
    EXPECT_EQ(read(u"Data1"), u"П-18");
    EXPECT_EQ(read(u"Used1"), u"1");
    // A second change is stored as well, without a flush or leaving the field.
    field->setText(QStringLiteral("П-18a"));
    EXPECT_EQ(read(u"Data1"), u"П-18a");

    page->LoadTestInfo();  // what was typed is what is shown again
    EXPECT_EQ(field->text(), QStringLiteral("П-18a"));
}

// Every control of the page can be read and reached in a window of either size, with the views
// side by side, with one view over the whole area, and with the periodic table beside the spectrum.
TEST_F(PagesTest, TheAnalysisPageLaysOutCleanlyInEveryArrangement) {
    LinkStub link;
    auto page = MakeAnalysisPage();
    // The page keeps a link to the main dialog; it is taken away at the end, before the stub goes
    // out of scope.
    page->SetMainDialog(&link);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("analysis-page"));
    auto* spectrum = FindControl<CK73Button>(page.get(), CAnalysis::kSpectrum);
    auto* elements = FindControl<CK73Button>(page.get(), CAnalysis::kElements);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("analysis-page-results"), [&] {
        // A click toggles, so the state is checked first; the step can then run more than once
        // without undoing itself.
        if (spectrum->IsChecked()) Click(spectrum);
    });
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("analysis-page-elements"), [&] {
        // The arrangement before this one left the spectrum off, so it is switched on before the
        // table is put beside it.
        if (!spectrum->IsChecked()) Click(spectrum);
        if (!elements->IsChecked()) Click(elements);
    });
    page->SetMainDialog(nullptr);
}

// The description beside the icons is read whole at either size.
TEST_F(PagesTest, TheModePageLaysOutCleanlyWithTheDescriptionOfAMethod) {
    LinkStub link;
    auto page = MakeModePage();
    page->SetMainDialog(&link);
    auto* modes = FindControl<QListWidget>(page.get(), CMode::kModeList);
    Tap(modes, 0);
    // Alloys have two methods, so the first tap only opens the method list and the second selects.
    Tap(FindControl<QListWidget>(page.get(), CMode::kMethodList), 0);
    // An empty description would fit any size, so the layout check below would say nothing about
    // it.
    ASSERT_FALSE(FindControl<QLabel>(page.get(), CMode::kInfoText)->text().isEmpty());
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("mode-page"));
    page->SetMainDialog(nullptr);
}

TEST_F(PagesTest, ASplitterDragIsKeptForTheNextStart) {
    // Stored before the page is made, because the page takes its width from the registry while it
    // is being set up.
    plat::RegSetDword(plat::HKEY_CURRENT_USER, CAnalysis::kRegistryKey, CAnalysis::kWidthValue, 300);
    LinkStub link;
    auto page = MakeAnalysisPage();
    EXPECT_EQ(page->ResultsArea().width(), 300);
    page->SetMainDialog(&link);
    page->resize(900, 500);
    page->LayoutAreas();
    const QRect splitter = page->SplitterRect();
    ASSERT_TRUE(splitter.isValid());
    // QRect::right() is the last pixel inside, hence the -1: results ending at 304 and a right
    // area starting at 310 leave 310 - 304 - 1 = 5 pixels. That gap equals the left margin of the
    // whole area.
    EXPECT_EQ(page->RightArea().left() - page->ResultsArea().right() - 1, page->WholeArea().left());

    // Worked out once before the drag, because the splitter moves with it; both later points are
    // 40 pixels from this start.
    const QPoint start = splitter.center();
    SendMouse(page.get(), QEvent::MouseButtonPress, start);
    SendMouse(page.get(), QEvent::MouseMove, start + QPoint(40, 0));
    SendMouse(page.get(), QEvent::MouseButtonRelease, start + QPoint(40, 0));
    // 300 + 40 = 340, both on the page and in the registry.
    EXPECT_EQ(page->ResultsArea().width(), 340);
    plat::DWORD stored = 0;
    ASSERT_TRUE(plat::RegGetDword(plat::HKEY_CURRENT_USER, CAnalysis::kRegistryKey, CAnalysis::kWidthValue, stored));
    EXPECT_EQ(stored, 340u);

    // A second page stands for the next start: it has seen no drag and can know the 340 only from
    // the registry.
    auto next = MakeAnalysisPage();
    EXPECT_EQ(next->ResultsArea().width(), 340);
    page->SetMainDialog(nullptr);
}

TEST_F(PagesTest, WithoutCameraOrCollimatorTheCameraButtonTakesNoPlace) {
    GetModeManager(true)->SetCurrentMode(7, 0);  // soils: no collimator
    GetEventHub(true)->Flush(5000);
    auto page = MakeAnalysisPage();
    page->UpdateCameraButton();
    EXPECT_TRUE(FindControl<CK73Button>(page.get(), CAnalysis::kCamera)->isHidden());
    EXPECT_FALSE(page->InitCamera());  // no measurement control: the camera stays not ready
    EXPECT_EQ(GetSystem(true)->GetSystemValue(keys::SystemCameraReady), 0);
    page->RefreshForMode();
    const QRect elements = FindControl<CK73Button>(page.get(), CAnalysis::kElements)->geometry();
    const QRect conditions = FindControl<CK73Button>(page.get(), CAnalysis::kTestConditions)->geometry();
    // right() is the last pixel of the Elements button, so +1 is the first free one and +3 the
    // gap. The hidden camera button between the two leaves no hole.
    EXPECT_EQ(conditions.left(), elements.right() + 1 + 3);
    EXPECT_EQ(conditions.top(), elements.top());

    // The page is the same; UpdateCameraButton() has to bring the hidden button back for the new
    // mode.
    GetModeManager(true)->SetCurrentMode(5, 0);  // alloys work with the collimator
    GetEventHub(true)->Flush(5000);
    page->UpdateCameraButton();
    EXPECT_FALSE(FindControl<CK73Button>(page.get(), CAnalysis::kCamera)->isHidden());
    EXPECT_EQ(FindControl<CK73Button>(page.get(), CAnalysis::kCamera)->text(), QStringLiteral("Collimator"));
}

TEST_F(PagesTest, PickingAModeAndStartingATestReachTheMeasuringSystem) {
    g_LoginLevel = kLevelAdmin;
    auto modePage = MakeModePage();
    auto analysis = MakeAnalysisPage();
    Tap(FindControl<QListWidget>(modePage.get(), CMode::kModeList), 1);
    // The mode change must be through before the test is started, so that the start meets mode 7
    // and not mode 5.
    ASSERT_EQ(GetEventHub(true)->Flush(5000), plat::S_OK);
    modePage->SetListsEnabled(true);  // what the main dialog does once the mode has changed
    analysis->show();
    analysis->LoadTestInfo();

    auto* ui = new CQuelvaK73UI;
    ui->PostTestCommand(0, 0);  // the main dialog's start button
    // The object is released through its own Delete(), so it must not be used or deleted after
    // this.
    ui->Delete();
    // The start command is only posted, so its message is awaited before the lists are read.
    ASSERT_EQ(GetEventHub(true)->Flush(5000), plat::S_OK);

    std::lock_guard lock(g_eventsMutex);
    // SetUp emptied the lists, so the one entry comes from the tap; starting the test must not
    // change the mode again.
    ASSERT_EQ(g_changedModes.size(), 1u);
    EXPECT_EQ(g_changedModes[0], 7);
    ASSERT_EQ(g_userMessages.size(), 1u);
    EXPECT_EQ(g_userMessages[0].first, 0);
    EXPECT_FALSE(g_userMessages[0].second.empty());
    EXPECT_EQ(CurrentModeId(), 7);
    EXPECT_FALSE(modePage->IsBusy());
}

// A simulated alloy test from the start command to the analysis page: the result's header, its
// best grade and elements, and a screenshot of the page.
TEST_F(PagesTest, TheAnalysisPageShowsASimulatedAlloyResult) {
    auto engine = uitest::StartEngine();
    ASSERT_TRUE(engine);
    // Collects only results and spectra. The list holds references to the events, so they stay
    // usable after the engine has stopped.
    const uitest::Events events = uitest::RunTest(engine.Get(), {kAnalysisResultEventId, kSpectrumEventId});
    engine->Stop();
    const QelPtr<QelAnalysisResult> result = uitest::ResultOf(events);
    // Plain pointers borrowed from the events list, which has to outlive every use of them.
    std::vector<QelObject*> spectra;  // one per beam, in the order they came
    for (const QelPtr<QelObject>& event : events)
        if (std::u16string_view(event->GetID()) == kSpectrumEventId) spectra.push_back(event.Get());
    ASSERT_TRUE(result);
    QelAnalysisResult* analysisResult = result.Get();
    // Checked first, because grade 0 has a name to compare with only when there is a match.
    ASSERT_TRUE(analysisResult->HasGradeMatch());
    const std::u16string best = analysisResult->GetMatchGradeName(0);

    auto page = MakeAnalysisPage();
    page->resize(1000, 640);
    page->show();
    CResultsView* view = page->ResultsView();
    ASSERT_NE(view, nullptr);
    // The results alone take the whole area, as with the spectrum toggled off.
    Click(FindControl<CK73Button>(page.get(), CAnalysis::kSpectrum));
    view->ShowResult(analysisResult);
    QCoreApplication::processEvents();

    // The view paints into a recorder instead of the screen, so the test can look for texts
    // without comparing pixels. The rectangle covers the whole view, so that no part is left
    // unpainted.
    plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, view->width(), view->height()});
    view->PaintTo(dc, plat::gui::Rect{0, 0, view->width(), view->height()});
    const std::vector<std::u16string> texts = dc.Texts();
    const auto has = [&](std::u16string_view text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(has(u"ID теста:"));  // a stored result is detailed
    EXPECT_TRUE(has(u"Эл"));
    for (const char16_t* element : {u"Fe", u"Cr", u"Ni", u"Mo"}) EXPECT_TRUE(has(element)) << plat::ToUtf8(element);
    // The name and " - " must open the text; what follows the dash is left open.
    const bool bestShown = std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) {
        return t.rfind(best + u" - ", 0) == 0;
    });
    EXPECT_TRUE(bestShown) << plat::ToUtf8(best);
    // The grade column compares with the best grade from the libraries the view reads itself.
    EXPECT_TRUE(has(best));
    EXPECT_TRUE(has(u"[16.00-18.00]"));  // chromium in AISI 316

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(page->size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before the page is drawn on it.
    image.fill(Qt::white);
    page->render(&image);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/analysis-page.png")));
    // With the result shown its toggles are in sight too.
    LinkStub link;
    // This stub is declared after the page and so is destroyed before it; the page must let go of
    // it before the test ends.
    page->SetMainDialog(&link);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("analysis-page-result"));
    // The spectra beside the results, the peaks of the first beam identified.
    ASSERT_FALSE(spectra.empty());
    Click(FindControl<CK73Button>(page.get(), CAnalysis::kSpectrum));
    // The events were picked by their id, which is what makes this cast valid. They go in beam by
    // beam, in the order they came.
    for (QelObject* spectrum : spectra) page->SpectrumView()->SetResult(static_cast<QelSpectrumData*>(spectrum), false);
    // The tools belong to the spectrum view and not to the page, so they are looked up there;
    // lines are switched on before peaks are identified.
    for (int tool : {CSpectrumView::kLine, CSpectrumView::kPeakId}) Click(FindControl<CK73Button>(page->SpectrumView(), tool));
    EXPECT_TRUE(page->SpectrumView()->Lines().IsElementShown(26));  // iron
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("analysis-page-spectrum"));
    page->SetMainDialog(nullptr);
    // Both views drop the measured data before the result and the events that own it are released
    // at the end of the test.
    page->SpectrumView()->SetResult(static_cast<QelSpectrumData*>(nullptr), false);
    view->ShowResult(nullptr);
}

} // namespace
