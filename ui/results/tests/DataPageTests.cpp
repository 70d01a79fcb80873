// The data page over the measuring system's stand-in, as a user meets it: the view buttons, the
// splitter and its stored width, results without spectrum or image, the arrow keys, navigation
// over three days, the re-run's failure message, the layout at both sizes, and a simulated test
// that reaches the page from the analysis page through the main dialog.
#include "DialogClicks.h"
#include "PageLayout.h"
#include "SetupFakes.h"
#include "SimulatedRun.h"
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "display/OverlaySelectDlg.h"
#include "display/PeriodicTableView.h"
#include "display/ResultsView.h"
#include "display/SpectrumView.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/DataPage.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "platform/Registry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/Results.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/ModeBitmapTable.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include "pages/SetupBaseFormView.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QTreeWidget>
#include <mutex>
#include <set>

namespace {

using plat::gui::FindControl;
using R = CResults;
// The current mode, the stored results and the mode filter share this number; a result of another
// mode would drop out when the filter is on.
constexpr int kMode = 5;

using uitest::Pump;

// A press and release at a point of the widget, as a finger or the mouse gives them.
void PressRelease(QWidget* target, QPoint at, QPoint releaseAt) {
    // The event goes straight to the target, with no search for the widget under the point, so a
    // control covered by another would still receive it. Both the local and the global position
    // are given, as handlers may read either.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // A plain tap sends no move. For a drag the move names no button as its cause but reports the
    // left one as held, which is how Qt describes a move during a drag.
    if (releaseAt != at) {
        QMouseEvent move(QEvent::MouseMove, releaseAt, target->mapToGlobal(releaseAt), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    // The left button causes the release and is no longer among those held, hence NoButton as the
    // second button argument.
    QMouseEvent release(QEvent::MouseButtonRelease, releaseAt, target->mapToGlobal(releaseAt), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    // Handlers may post further work, so the event loop runs before the caller looks at the
    // outcome.
    Pump();
}

// A tap on a control a user can see and reach.
void Tap(QWidget* page, int id) {
    auto* button = FindControl<QWidget>(page, id);
    ASSERT_NE(button, nullptr) << id;
    // Events sent directly would not show that a user could not reach the control, so that is
    // checked here. A failed assertion leaves Tap only; the calling test goes on with its next
    // step.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
    const QPoint centre(button->width() / 2, button->height() / 2);
    PressRelease(button, centre, centre);
}


// A stored result with a name, test information and spectra (one per beam, a peak on a slope).
int StoreResult(const plat::SYSTEMTIME& when, const char16_t* name, int beams, const char16_t* info1 = u"Лот 1") {
    auto r = standin::NewResult();
    r->SetIdentity(kMode, u"Сплавы", u"Основной", u"", 0, when);
    r->SetName(0, name);
    r->SetStatus(kResultStatusOk, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    // The braces zero the whole row, so the fields not set below have a defined value.
    ElementResultRow row{};
    row.symbol[0] = u'F';
    row.symbol[1] = u'e';
    row.atomicNumber = 26;
    row.concentration = 70.0;
    row.error = 0.1;
    r->SetElements(&row, 1, nullptr);
    r->SetInfoField(0, info1, u"Партия");
    // With no beams the loop is skipped and the result is stored without any spectrum, which the
    // tests of the missing-spectrum text and of the failing re-run rely on.
    for (int beam = 0; beam < beams; ++beam) {
        QelObject* created = nullptr;
        CreateSpectrum(&created);
        auto spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(static_cast<QelEvent*>(created)));
        std::vector<std::uint32_t> counts(2048);
        // The base is 50 counts, channels 631 to 644 get 4000 more, and each further beam lies 10
        // higher: channel 640 holds 4050 in beam 0 and 4060 in beam 1, so two beams never have the
        // same curve.
        for (std::size_t c = 0; c < counts.size(); ++c)
            counts[c] = static_cast<std::uint32_t>(50 + (c > 630 && c < 645 ? 4000 : 0) + beam * 10);
        spectrum->SetCounts(counts.data(), 2048, 0.0, 0.01);
        spectrum->SetTimes(10.0, 10.5, when);
        spectrum->SetNames(name, u"Луч");
        // Beams count from 0, so the second argument is the last beam's index: 0 for one beam, 1
        // for two.
        spectrum->SetBeam(beam, beams - 1);
        r->AddSpectrum(spectrum.Get());
    }
    return standin::System()->StoreResult(r.Get());
}

// Clears what an earlier test can leave behind in the database, the mode's settings and the
// registry, then prepares the context from which MakePage() builds a page. Tests store their
// results before they call MakePage(), as the page reads its list when it is made and shown.
class DataPageTest : public standin::PageTest {
protected:
    void SetUp() override {
        StartWithoutResults(kMode);
        // Images lie in a table of their own, tied to a result by its id; a row left behind would
        // give an image to a new result that gets the same id.
        ASSERT_TRUE(standin::Sql(u"DELETE FROM ResultImages"));
        SetModeFilter(false);
        plat::HKEY key = nullptr;
        // A left-pane width stored by an earlier drag would change the panes of the next page. A
        // return of 0 means the key was opened; if it does not exist there is no width to remove.
        if (plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, R::kRegistryKey, &key) == 0) {
            plat::RegDeleteValue(key, R::kWidthValue);
            plat::RegCloseKey(key);
        }
        context_ = ServiceContext();
        context_.strings = &plat::gui::StringTable::Instance();
        context_.prompter = &prompter_;
        R::ResetFirstShow();
    }
    // The page as the module makes it, attached to a dialog, in a window of the touch size.
    std::unique_ptr<R> MakePage() { return standin::ShowDataPage(context_, link_, window_, &ModeBitmapTable); }
    static bool Checked(R& page, int id) { return FindControl<CK73Button>(&page, id)->IsChecked(); }
    static QWidget* Control(R& page, int id) { return FindControl<QWidget>(&page, id); }
    static QString Text(R& page, int id) {
        // The id is tried as a label first; otherwise it must belong to a line edit, because the
        // second lookup is used without a null check.
        if (auto* label = FindControl<QLabel>(&page, id)) return label->text();
        return FindControl<QLineEdit>(&page, id)->text();
    }
    static void SetModeFilter(bool on) {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        ASSERT_TRUE(mode);
        // All four switches are cleared first, so the mode filter is the only one that can be on
        // afterwards. The mode number below is written in both cases and matters only with the
        // switch on.
        for (const char16_t* key : {u"ModeFilter", u"ElementFilter", u"TestInfoFilter", u"DateRangeFilter"})
            mode->SetSettingInt(u"user", u"SearchFilter", key, 0);
        mode->SetSettingInt(u"user", u"SearchFilter", u"ModeFilter", on ? 1 : 0);
        mode->SetSettingInt(u"user", u"SearchFilter", u"Mode", kMode);
    }
    void AddImage(int id) {
        // Two bytes stand in for the image. The tests look at whether the button and the camera
        // view are visible and where they lie, not at the picture.
        ASSERT_TRUE(standin::Sql(plat::Format(u"INSERT INTO ResultImages(AnalysisID, Width, Height, Image)"
                                              u" VALUES(%d, 320, 240, x'FFD8')", id)));
    }

    PageContext context_;
    plat::gui::ScriptedPrompter prompter_;
    RecordingSetupDialog link_;
    // The last member is destroyed first, so the window goes before the link and the prompter that
    // its page was given.
    std::unique_ptr<QWidget> window_;
};

} // namespace

// Runs a table of tap sequences, each on a new page, and compares the buttons' check marks and
// enabled states, the visible views and their rectangles with the row.
TEST_F(DataPageTest, ViewButtonsChooseTheViewsAndTheirPanes) {
    const int id = StoreResult(standin::At(21, 9), u"Проба", 1);
    AddImage(id);
    struct Case {
        const char* what;
        std::vector<int> taps;
        std::set<int> checked;
        std::set<int> disabled;
        int leftView;   // 0: none
        int rightView;  // 0: none
        bool split;
    };
    // Every row starts from the state of the first one, with the data and spectrum buttons
    // checked, and its taps are made in order. In the second row the single tap unchecks the data
    // button, which leaves the spectrum alone on the whole area. A row with one view has split
    // false, one with two has it true.
    const Case cases[] = {
        {"at start", {}, {R::kDataButton, R::kSpectrumButton}, {}, R::kResultsView, R::kSpectrumView, true},
        {"Данные again keeps itself checked and nothing else", {R::kDataButton},
         {R::kSpectrumButton}, {}, 0, R::kSpectrumView, false},
        {"Элементы", {R::kElementsButton}, {R::kElementsButton, R::kSpectrumButton}, {}, R::kPeriodicTable,
         R::kSpectrumView, true},
        {"Элементы off brings Данные back", {R::kElementsButton, R::kElementsButton},
         {R::kDataButton, R::kSpectrumButton}, {}, R::kResultsView, R::kSpectrumView, true},
        {"Наложение", {R::kOverlayButton}, {R::kOverlayButton, R::kSpectrumButton}, {}, 21000, R::kSpectrumView, true},
        {"Спектр off disables the left views", {R::kSpectrumButton}, {R::kDataButton},
         {R::kElementsButton, R::kOverlayButton}, R::kResultsView, 0, false},
        {"unchecking the only checked button brings the default back", {R::kSpectrumButton, R::kDataButton},
         {R::kDataButton, R::kSpectrumButton}, {}, R::kResultsView, R::kSpectrumView, true},
        {"Изображ.", {R::kImageButton}, {R::kDataButton, R::kImageButton}, {R::kElementsButton, R::kOverlayButton},
         R::kResultsView, R::kCameraView, true},
        {"Спектр after Изображ.", {R::kImageButton, R::kSpectrumButton}, {R::kDataButton, R::kSpectrumButton}, {},
         R::kResultsView, R::kSpectrumView, true},
    };
    const int buttons[] = {R::kDataButton, R::kElementsButton, R::kOverlayButton, R::kSpectrumButton, R::kImageButton};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed before each page of the loop, so that every row meets the page as on its first
        // show and not with what the row before has left.
        R::ResetFirstShow();
        auto page = MakePage();
        ASSERT_TRUE(Control(*page, R::kImageButton)->isVisible()) << "the result's image offers its button";
        for (int tap : c.taps) Tap(page.get(), tap);
        for (int b : buttons) {
            EXPECT_EQ(Checked(*page, b), c.checked.count(b) == 1) << b;
            EXPECT_EQ(Control(*page, b)->isEnabled(), c.disabled.count(b) == 0) << b;
        }
        // No trend is available: its button stays out of sight and printing stays offered.
        EXPECT_FALSE(Control(*page, R::kTrendButton)->isVisible());
        EXPECT_TRUE(Control(*page, R::kPrint)->isVisible());
        QWidget* overlay = page->findChild<COverlaySelectDlg*>();
        // Here 21000 is the table's key for the overlay chooser, which is found by its type and
        // not by a control id. The trend view is listed although no row expects it, so that it is
        // checked to be hidden.
        std::map<int, QWidget*> views = {{R::kResultsView, Control(*page, R::kResultsView)},
                                         {R::kPeriodicTable, Control(*page, R::kPeriodicTable)},
                                         {21000, overlay},
                                         {R::kSpectrumView, page->SpectrumView()},
                                         {R::kCameraView, Control(*page, R::kCameraView)},
                                         {R::kTrendView, Control(*page, R::kTrendView)}};
        // Checks both directions: the row's views are visible and all the others are hidden, so a
        // view left open under another is noticed.
        for (const auto& [view, widget] : views)
            EXPECT_EQ(widget->isVisible(), view == c.leftView || view == c.rightView) << view;
        if (c.leftView) {
            // A view that stands alone must fill the whole area; one of a pair must match its pane
            // exactly.
            EXPECT_EQ(views[c.leftView]->geometry(), c.split ? page->LeftPane() : page->WholeArea());
        }
        if (c.rightView) {
            EXPECT_EQ(views[c.rightView]->geometry(), c.split ? page->RightPane() : page->WholeArea());
        }
    }
}

TEST_F(DataPageTest, TheSplitterKeepsTheTemplatePanesStoresADragAndClampsAWidthTooWide) {
    StoreResult(standin::At(21, 9), u"Проба", 1);
    const int templateWidth = 370;
    {
        // Each page lives in a block of its own and is gone before the registry is changed, so the
        // next page has to take its width from the stored value.
        auto page = MakePage();
        EXPECT_EQ(page->LeftPane().width(), templateWidth) << "no stored width";
    }
    // A stored 0 counts as no width: the page must fall back to 370 and not open with an empty
    // left pane.
    ASSERT_TRUE(plat::RegSetDword(plat::HKEY_CURRENT_USER, R::kRegistryKey, R::kWidthValue, 0));
    {
        auto page = MakePage();
        EXPECT_EQ(page->LeftPane().width(), templateWidth) << "a stored 0";
        // A drag of 60 px to the right stores the new left-pane width.
        const QPoint at = page->SplitterRect().center();
        // The release point differs from the press, so PressRelease sends a move between them.
        // From 370 the drag leads to 430, for the pane and for the stored value alike.
        PressRelease(page.get(), at, at + QPoint(60, 0));
        EXPECT_EQ(page->LeftPane().width(), templateWidth + 60);
        // QRect::right() is the last column inside the rectangle, hence the + 1; the gap between
        // the panes equals the whole area's left margin. Were that margin 10 and the left pane to
        // end at 439, the right pane would begin at 450.
        EXPECT_EQ(page->RightPane().left(), page->LeftPane().right() + 1 + page->WholeArea().left());
        plat::DWORD stored = 0;
        ASSERT_TRUE(plat::RegGetDword(plat::HKEY_CURRENT_USER, R::kRegistryKey, R::kWidthValue, stored));
        EXPECT_EQ(stored, static_cast<plat::DWORD>(templateWidth + 60));
        // The width is read from the results view's grandparent, the widget that spans the pane;
        // it shows that the drag moved the real widgets and not just the computed rectangles.
        EXPECT_EQ(page->ResultsView()->parentWidget()->parentWidget()->width(), templateWidth + 60);
    }
    // A width stored on a larger screen: both panes stay usable.
    ASSERT_TRUE(plat::RegSetDword(plat::HKEY_CURRENT_USER, R::kRegistryKey, R::kWidthValue, 5000));
    {
        auto page = MakePage();
        // 5000 is wider than the page, so the left pane has to stop at least kMinPaneWidth before
        // the right edge. The checks below make sure that the right pane keeps its minimum, still
        // reaches the edge and is really used by the spectrum view.
        EXPECT_LE(page->LeftPane().right(), page->WholeArea().right() - R::kMinPaneWidth);
        EXPECT_GE(page->RightPane().width(), R::kMinPaneWidth);
        EXPECT_EQ(page->RightPane().right(), page->WholeArea().right());
        EXPECT_TRUE(page->SpectrumView()->isVisible());
        EXPECT_EQ(page->SpectrumView()->geometry(), page->RightPane());
    }
}

TEST_F(DataPageTest, AResultWithoutSpectrumSaysWhyAndOneWithoutImageHidesItsButton) {
    struct Case {
        const char16_t* name;
        int text;
    };
    // Both results are stored without beams and differ only in their name: the one that starts
    // with "Avg" must give text 708, the other text 709.
    for (const Case& c : {Case{u"Avg 3 Проба", 708}, Case{u"Проба", 709}}) {
        SCOPED_TRACE(plat::ToUtf8(c.name));
        standin::EmptyResults();
        StoreResult(standin::At(21, 9), c.name, 0);
        R::ResetFirstShow();
        auto page = MakePage();
        ASSERT_NE(page->ShownResult(), nullptr);
        EXPECT_TRUE(page->SpectrumView()->Records().empty());
        // Compared with the string table and not with a literal, so a changed wording does not
        // break the test.
        EXPECT_EQ(page->SpectrumView()->ReadoutText(), plat::gui::LoadStringById(c.text));
    }

    // From a result with an image, with "Изображ." checked, to one without.
    standin::EmptyResults();
    StoreResult(standin::At(21, 9), u"Без изображения", 1);
    // The result with the image is the later one, so the page opens on it, and one step back leads
    // to the result without an image.
    AddImage(StoreResult(standin::At(21, 10), u"С изображением", 1));
    R::ResetFirstShow();
    auto page = MakePage();
    Tap(page.get(), R::kImageButton);
    ASSERT_TRUE(Checked(*page, R::kImageButton));
    Tap(page.get(), R::kPrevious);
    EXPECT_FALSE(Control(*page, R::kImageButton)->isVisible());
    // Hiding the button is not enough: if it stayed checked, the page would hold a choice the user
    // can no longer see or undo. The spectrum has to take over the right pane.
    EXPECT_FALSE(Checked(*page, R::kImageButton));
    EXPECT_TRUE(Checked(*page, R::kSpectrumButton));
    EXPECT_TRUE(page->SpectrumView()->isVisible());
    EXPECT_FALSE(Control(*page, R::kCameraView)->isVisible());
}

TEST_F(DataPageTest, NavigationOverThreeDaysFollowsTheDaysAndTheGoToNumber) {
    // Removes a stored date format, so the position lines below can rely on the default one, as in
    // 12/23/26.
    standin::System()->DeleteSetting(u"User1", u"General", u"DateFormatString");
    // Stored in time order, two results on the 21st, one on the 22nd and three on the 23rd, so an
    // index into ids is the place in the list less one.
    const std::vector<int> ids = {StoreResult(standin::At(21, 9), u"A", 1, u"Лот 21a"),
                                  StoreResult(standin::At(21, 10), u"B", 1, u"Лот 21b"),
                                  StoreResult(standin::At(22, 8), u"C", 1, u"Лот 22"),
                                  StoreResult(standin::At(23, 7), u"D", 1, u"Лот 23a"),
                                  StoreResult(standin::At(23, 8), u"E", 1, u"Лот 23b"),
                                  StoreResult(standin::At(23, 9), u"F", 1, u"Лот 23c")};
    auto page = MakePage();
    struct Expect {
        int id;
        const char* number;
        const char* ofLine;
        bool previous, next, previousDay, nextDay;
    };
    // Compares the whole navigation state after a step. The field holds the number within the day;
    // the line holds the day's count, the date, and the place and total of the list. For ids[4]
    // that is "2", then 3 on the 23rd, 5 of 6. A failed assertion leaves the lambda only.
    auto expect = [&](const Expect& e) {
        ASSERT_NE(page->List().Current(), nullptr);
        EXPECT_EQ(page->List().Current()->id, e.id);
        EXPECT_EQ(Text(*page, R::kGoToEdit), QString::fromUtf8(e.number));
        EXPECT_EQ(Text(*page, R::kOfLine), QString::fromUtf8(e.ofLine));
        EXPECT_EQ(Control(*page, R::kPrevious)->isEnabled(), e.previous);
        EXPECT_EQ(Control(*page, R::kNext)->isEnabled(), e.next);
        EXPECT_EQ(Control(*page, R::kPreviousDay)->isEnabled(), e.previousDay);
        EXPECT_EQ(Control(*page, R::kNextDay)->isEnabled(), e.nextDay);
        EXPECT_EQ(Text(*page, R::kTestInfo).toStdU16String(), page->ShownResult()->GetTestInfoValue(0));
    };
    // The newest result first, on its day of three.
    expect({ids[5], "3", "из 3 за 12/23/26 (6 из 6)", true, false, true, false});
    EXPECT_EQ(Text(*page, R::kTestInfo), QStringLiteral("Лот 23c"));
    // A day jump lands on the first result of the day and not on the nearest one: from the 23rd to
    // ids[2], then to ids[0], although ids[1] lies closer.
    Tap(page.get(), R::kPreviousDay);
    expect({ids[2], "1", "из 1 за 12/22/26 (3 из 6)", true, true, true, true});
    Tap(page.get(), R::kPreviousDay);
    expect({ids[0], "1", "из 2 за 12/21/26 (1 из 6)", false, true, false, true});
    // Go to: a number the day does not have is refused with the day's range, and nothing moves.
    auto goTo = [&](const char* text) {
        FindControl<QLineEdit>(page.get(), R::kGoToEdit)->setText(QString::fromUtf8(text));
        Tap(page.get(), R::kGoTo);
    };
    // The day has two results. 7 is above the range, -3 below it, and 2x begins with a valid
    // number but must not be read as 2.
    for (const char* refused : {"7", "-3", "2x"}) {
        // The answer is queued before the tap, because the box comes up while the tap is being
        // handled.
        prompter_.Answer(plat::gui::IDOK);
        goTo(refused);
        ASSERT_FALSE(prompter_.Boxes().empty()) << refused;
        EXPECT_EQ(prompter_.Boxes().back().text, u"Введите номер результата дня от 1 до 2") << refused;
        // The field must show 1 again after the refusal and not the refused text.
        expect({ids[0], "1", "из 2 за 12/21/26 (1 из 6)", false, true, false, true});
    }
    // Remembered so that the end of this part can show that neither the accepted number nor the
    // Enter key brought up another box.
    const std::size_t boxes = prompter_.Boxes().size();
    goTo("2");
    expect({ids[1], "2", "из 2 за 12/21/26 (2 из 6)", true, true, false, true});
    // Enter in the field goes as the button does.
    auto* edit = FindControl<QLineEdit>(page.get(), R::kGoToEdit);
    edit->setText(QStringLiteral("1"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    Pump();
    expect({ids[0], "1", "из 2 за 12/21/26 (1 из 6)", false, true, false, true});
    EXPECT_EQ(prompter_.Boxes().size(), boxes);
    // Two jumps from the 21st lead over the 22nd to ids[3], the first result of the 23rd. That is
    // the last day, so the next-day button goes off while single steps stay possible.
    Tap(page.get(), R::kNextDay);
    Tap(page.get(), R::kNextDay);
    expect({ids[3], "1", "из 3 за 12/23/26 (4 из 6)", true, true, true, false});
    Tap(page.get(), R::kNext);
    expect({ids[4], "2", "из 3 за 12/23/26 (5 из 6)", true, true, true, false});
    // No filter is active: "Фильтр" is a plain button.
    auto* filter = FindControl<CK73Button>(page.get(), R::kFilter);
    EXPECT_FALSE(filter->IsCheckStyle());
    EXPECT_FALSE(filter->IsChecked());
    // A stored filter, met when the page is shown again: "Фильтр" shows its check mark.
    SetModeFilter(true);
    // The filter was written to the mode's settings without the page knowing; hiding and showing
    // it again is what makes it read them.
    page->hide();
    page->show();
    Pump();
    EXPECT_TRUE(filter->IsCheckStyle());
    EXPECT_TRUE(filter->IsChecked());
    EXPECT_EQ(page->List().Count(), static_cast<int>(ids.size())) << "every fixture result has the filter's mode";
    // The setting belongs to the mode and outlives the page, so it is switched off again for
    // whatever runs next.
    SetModeFilter(false);
}

TEST_F(DataPageTest, TheArrowKeysStepTheLineCursorOnlyWhileTheSpectrumIsShown) {
    StoreResult(standin::At(21, 9), u"Проба", 1);
    auto page = MakePage();
    CSpectrumView* spectrum = page->SpectrumView();
    // The two tools are switched on through the spectrum view's own controls; the test then steps
    // the cursor by keys sent to the page.
    for (int tool : {CSpectrumView::kLine, CSpectrumView::kPeakId}) Tap(spectrum, tool);
    page->HandleArrowKey(0x27);
    const auto first = spectrum->Cursor();
    page->HandleArrowKey(0x27);
    const auto second = spectrum->Cursor();
    // A step may change the energy, the element or both, so the test asks only that the two
    // positions are not the same in both fields.
    EXPECT_FALSE(first.energy == second.energy && first.atomicNumber == second.atomicNumber);
    // A tap on the checked button hides the spectrum. The key sent after it must leave the cursor
    // exactly where the second step put it, hence the comparison of both fields.
    Tap(page.get(), R::kSpectrumButton);
    ASSERT_FALSE(Checked(*page, R::kSpectrumButton));
    page->HandleArrowKey(0x25);
    EXPECT_EQ(spectrum->Cursor().atomicNumber, second.atomicNumber);
    EXPECT_EQ(spectrum->Cursor().energy, second.energy);
}

TEST_F(DataPageTest, ARerunThatFailsSaysSoAndKeepsTheList) {
    // Without stored spectra there is nothing to re-run.
    StoreResult(standin::At(21, 9), u"Проба", 0);
    auto page = MakePage();
    const int listed = page->List().Count();
    Tap(page.get(), R::kRecalculate);
    // Exactly one box, with OK as its only button: the failure is reported once and asks for no
    // decision.
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    EXPECT_EQ(prompter_.Boxes()[0].text, u"Невозм. обработать данные");
    EXPECT_EQ(prompter_.Boxes()[0].type, plat::gui::MB_OK);
    EXPECT_EQ(page->List().Count(), listed);
    // The shown result has to stay in step with the page's name after the failure, as nothing new
    // was stored to move to.
    EXPECT_EQ(page->DisplayName(), page->ShownResult()->GetDisplayName());
}

// The counterpart of the failing re-run: with one stored spectrum the button brings up no box and
// the list grows from one result to two.
TEST_F(DataPageTest, ARerunOfAStoredTestListsItsNewResult) {
    StoreResult(standin::At(21, 9), u"Проба", 1);
    auto page = MakePage();
    const int listed = page->List().Count();
    Tap(page.get(), R::kRecalculate);
    EXPECT_TRUE(prompter_.Boxes().empty());
    EXPECT_EQ(page->List().Count(), listed + 1);
}

TEST_F(DataPageTest, ThePageLaysOutAtBothSizesWithItsTableSpectrumAndPeriodicTable) {
    StoreResult(standin::At(21, 9), u"Проба 1", 2);
    StoreResult(standin::At(22, 10), u"Проба 2", 2);
    auto page = MakePage();
    ASSERT_NE(page->ShownResult(), nullptr);
    // The page is laid out again within the callback, so that its controls follow the size being
    // checked.
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("data-page"), [&] { page->LayoutControls(); });
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("data-page-periodic-table"), [&] {
        page->LayoutControls();
        // The button toggles, so it is tapped only while unchecked; otherwise a further run of the
        // callback would switch the view off again and the check would see another one.
        if (!Checked(*page, R::kElementsButton)) Tap(page.get(), R::kElementsButton);
    });
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("data-page-overlay"), [&] {
        page->LayoutControls();
        if (!Checked(*page, R::kOverlayButton)) Tap(page.get(), R::kOverlayButton);
    });
}

// Follows one simulated test through the main dialog: log in, show the empty data page, run, and
// find the result there with its spectra. The same page then serves to check the key handling and
// the ways to the settings page and back.
TEST_F(DataPageTest, ASimulatedTestFromTheAnalysisPageAppearsOnTheDataPage) {
    auto engine = simulatedrun::StartEngine();
    ASSERT_TRUE(engine);
    // The module's maker of the data page.
    SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
        return CResults::MakePage(context, parent, &ModeBitmapTable);
    });
    ResetLogin();
    // Reads the global level at every call, so the login made later in the test takes effect
    // without a new context.
    context_.loginLevel = [] { return g_LoginLevel; };
    CMainDlg dialog(context_, false);
    dialog.resize(plat::gui::kDesktopWindowSize);
    dialog.show();
    Pump();
    // The cast also proves that the maker above was used; another kind of data page would give
    // null here.
    auto* data = dynamic_cast<CResults*>(dialog.PageAt(CMainDlg::kDataPage));
    ASSERT_NE(data, nullptr);
    simulatedrun::LogIn(dialog);
    ASSERT_EQ(dialog.CurrentPage(), CMainDlg::kAnalysisPage);
    // Shown once before the run: its list is bound and then grows by the reload.
    Tap(&dialog, CMainDlg::kDataButton);
    ASSERT_EQ(dialog.CurrentPage(), CMainDlg::kDataPage);
    // With the database emptied there is nothing to show yet. This also makes sure that a result
    // seen later comes from the run.
    EXPECT_EQ(data->ShownResult(), nullptr);
    Tap(&dialog, CMainDlg::kAnalysisButton);

    QelAnalysisResult* result = nullptr;
    const auto events = simulatedrun::Run(dialog, engine.Get(), result);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsDetailed());

    // The reload after the stored result already shows it; the data button brings the page.
    Tap(&dialog, CMainDlg::kDataButton);
    ASSERT_EQ(dialog.CurrentPage(), CMainDlg::kDataPage);
    ASSERT_NE(data->ShownResult(), nullptr);
    // Record ids are compared because the page may hold its own object for the stored result.
    EXPECT_EQ(data->ShownResult()->GetRecordId(), result->GetRecordId());
    EXPECT_EQ(Text(*data, R::kModeText).toStdU16String(), result->GetModeName());
    EXPECT_FALSE(Text(*data, R::kModeText).isEmpty());
    EXPECT_EQ(Text(*data, R::kTestInfo).toStdU16String(), result->GetTestInfoValue(0));
    const auto* picture = FindControl<QLabel>(data, R::kModePicture);
    // Checked first, because two empty images would compare equal and hide a missing picture.
    ASSERT_FALSE(picture->pixmap().isNull());
    // QPixmap has no comparison of its own, so both pictures are compared as images.
    EXPECT_EQ(picture->pixmap().toImage(), ModeBitmapTable(result->GetModeId())->toImage());
    // Every beam of the run, each as its own series.
    ASSERT_GE(result->GetSpectrumCount(), 1);
    EXPECT_EQ(static_cast<int>(data->SpectrumView()->Records().size()), result->GetSpectrumCount());

    // The arrow keys through the main dialog's key filter step the line cursor of this spectrum.
    CSpectrumView* spectrum = data->SpectrumView();
    for (int tool : {CSpectrumView::kLine, CSpectrumView::kPeakId}) Tap(spectrum, tool);
    data->setFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent() passes the key through the event filters before the widget sees it, so the
    // dialog's filter takes part as it does for a real key. It does not take the event over, which
    // is why the same object can be sent twice.
    QApplication::sendEvent(data, &right);
    const auto first = spectrum->Cursor();
    QApplication::sendEvent(data, &right);
    EXPECT_FALSE(first.energy == spectrum->Cursor().energy && first.atomicNumber == spectrum->Cursor().atomicNumber);
    pagelayout::SaveScreenshot(dialog, QStringLiteral("data-page-after-test"));

    // Enter in the go-to field, through the main dialog's key filter, goes as the button does.
    auto* goTo = FindControl<QLineEdit>(data, R::kGoToEdit);
    goTo->setText(QStringLiteral("abc"));
    // Counted beforehand, since the prompter keeps all earlier boxes. Refused text is used on
    // purpose: the box it brings up is a visible sign that Enter was handled. The range ends at 1
    // because the run left one result on that day.
    const std::size_t boxes = prompter_.Boxes().size();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(goTo, &enter);
    Pump();
    ASSERT_EQ(prompter_.Boxes().size(), boxes + 1) << "Enter in the go-to field did nothing";
    EXPECT_EQ(prompter_.Boxes().back().text, u"Введите номер результата дня от 1 до 1");

    // "Фильтр" opens the search filter page, "…" the test-information page, each to come back here.
    for (int button : {R::kFilter, R::kTestDetails}) {
        SCOPED_TRACE(button);
        Tap(&dialog, CMainDlg::kDataButton);
        Tap(data, button);
        EXPECT_EQ(dialog.CurrentPage(), CMainDlg::kSettingsPage);
        auto* setup = dynamic_cast<CSetupInst*>(dialog.PageAt(CMainDlg::kSettingsPage));
        ASSERT_NE(setup, nullptr);
        // The return target is what NavigateBack() depends on below; without it the way back would
        // not lead to the data page.
        EXPECT_EQ(setup->ReturnTarget(), R::kReturnTarget);
        ASSERT_NE(setup->Page(button == R::kFilter ? 7 : 2), nullptr);
        EXPECT_TRUE(setup->Page(button == R::kFilter ? 7 : 2)->isVisible());
        setup->NavigateBack();
        Pump();
        EXPECT_EQ(dialog.CurrentPage(), CMainDlg::kDataPage);
    }

    // The engine, the page maker and the login are shared beyond this test, so all three are put
    // back before the next one starts.
    engine->Stop();
    SetDataPageMaker(nullptr);
    ResetLogin();
}

TEST_F(DataPageTest, TheOverlayChooserListsTheStoredSpectraAndLaysOneOverTheShownResult) {
    // The older result has two beams and the newer one has one, so the tree must offer three
    // spectra while the shown, newer result brings a single one of its own.
    const int older = StoreResult(standin::At(21, 9), u"Старая", 2);
    const int newer = StoreResult(standin::At(22, 10), u"Новая", 1);
    auto page = MakePage();
    Tap(page.get(), R::kOverlayButton);
    auto* overlay = page->findChild<COverlaySelectDlg*>();
    ASSERT_TRUE(overlay->isVisible());
    QTreeWidget* tree = overlay->Tree();
    // Both results were stored in the same year, which is the tree's top level.
    ASSERT_EQ(tree->topLevelItemCount(), 1) << "one year";
    // Every level opened, as a user opens them: a day loads its spectra when first opened.
    QStringList spectra;
    QTreeWidgetItem* pick = nullptr;
    // A node whose text contains "Beam" is a spectrum and is collected; any other child is opened
    // in turn. The event loop runs after each expansion, so that children loaded by it are there
    // before they are counted. The first spectrum met becomes the one to add.
    std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* node) {
        node->setExpanded(true);
        Pump();
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            if (child->text(0).contains(QStringLiteral("Beam"))) {
                spectra << child->text(0);
                if (!pick) pick = child;
            } else {
                open(child);
            }
        }
    };
    open(tree->topLevelItem(0));
    // Sorted so that the comparison does not depend on the order of the days in the tree. Each
    // label is made of the result's id, its name and the beam counted from 1, so beam 0 reads
    // Beam1.
    spectra.sort();
    EXPECT_EQ(spectra, QStringList({QStringLiteral("%1 Старая Beam1").arg(older), QStringLiteral("%1 Старая Beam2").arg(older),
                                    QStringLiteral("%1 Новая Beam1").arg(newer)}));
    ASSERT_NE(pick, nullptr);
    tree->setCurrentItem(pick);
    // The chooser acts on the tree's current item. Adding it must give the spectrum view exactly
    // one more record, whatever it held before, and the list 1 + 1 = 2 lines.
    const std::size_t before = page->SpectrumView()->Records().size();
    Tap(overlay, COverlaySelectDlg::kAdd);
    EXPECT_EQ(page->SpectrumView()->Records().size(), before + 1);
    EXPECT_EQ(overlay->List()->count(), 2) << "the shown result's spectrum and the overlay";
}
