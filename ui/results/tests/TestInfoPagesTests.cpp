// The test-information pages over the measuring system's stand-in: the CSV import of field
// definitions (a table of files), the field setup page (page 6), the entry page (page 2) for the
// next test and for a stored result, the name input page (page 42), their layout at both sizes,
// and a field set up, filled, stored with a simulated test and edited from the data page.
#include "PageLayout.h"
#include "SimulatedRun.h"
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "interfaces/QelMeasurementEngine.h"
#include "pages/DataPage.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "pages/SetupPage.h"
#include "platform/Files.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestInput.h"
#include "results/DirFileInputDlg.h"
#include "results/PromptEdit.h"
#include "results/Results.h"
#include "results/TestInfoEdit.h"
#include "results/TestInfoSetup.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/ModeBitmapTable.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;
using E = CTestInfoEdit;
using S = CTestInfoSetup;
using D = CDirFileInputDlg;
// SetUp makes this mode current before writing anything, because Mode(), and through it Sec and
// Put, work on whichever mode is current at the time of the call.
constexpr int kMode = 5;

using uitest::Pump;

// A tap a user could make on a control in sight.
void Tap(QWidget* page, int id) {
    // A failed ASSERT leaves just this helper, not the test that called it, so the first failure
    // reported is the one to look at; later ones may merely follow from the tap that did not
    // happen.
    auto* w = FindControl<QWidget>(page, id);
    ASSERT_NE(w, nullptr) << id;
    // Qt counts a widget as visible only when its parents are shown too, so a control on a page
    // that is not in front fails here instead of being tapped unseen.
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << id;
    plat::gui::Tap(w);
    Pump();
}

// Text typed into a field, as the keyboard leaves it.
void Type(QWidget* page, int id, const QString& text) {
    auto* edit = FindControl<QLineEdit>(page, id);
    ASSERT_NE(edit, nullptr) << id;
    ASSERT_TRUE(edit->isVisible() && !edit->isReadOnly()) << id;
    // del and insert edit the field the way typing does, so textEdited is emitted; setText would
    // emit textChanged alone. Focus stays in the field, so editingFinished is not raised: a test
    // that depends on it emits it itself.
    edit->setFocus();
    edit->selectAll();
    edit->del();
    edit->insert(text);
    Pump();
}

// Picks a row as a user would. setCurrentIndex does not emit activated, which Qt keeps for user
// choices, so it is emitted by hand afterwards, when currentIndex already holds the new row.
void Choose(QWidget* page, int comboId, int row) {
    auto* combo = FindControl<QComboBox>(page, comboId);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());
    combo->setCurrentIndex(row);
    emit combo->activated(row);
    Pump();
}

// Asks for the current mode on each call, so the helpers hold no mode from before a
// SetCurrentMode.
QelPtr<QelMode> Mode() {
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    return mode;
}

// A section value as stored ("<none>" when missing).
std::u16string Sec(const std::u16string& key, const char16_t* section = u"res_test_info") {
    plat::Variant v;
    if (FAILED(Mode()->GetSectionValue(section, key.c_str(), &v))) return u"<none>";
    return std::u16string(plat::BstrView(v.bstrVal));
}
// Formats the key and reads it from res_test_info: Sec(u"Data%d_Sub%d", 2, 1) reads Data2_Sub1. A
// format with one %d uses n and leaves k aside.
std::u16string Sec(const char16_t* format, int n, int k = 0) { return Sec(plat::Format(format, n, k)); }

// Writes straight to the mode's section without going through a page, so a test can prepare
// settings or change them behind an open page.
void Put(const std::u16string& key, const char16_t* text) {
    Mode()->SetSectionValue(u"res_test_info", key.c_str(), plat::Variant::FromString(text));
}
void Put(const char16_t* format, int n, const char16_t* text) { Put(plat::Format(format, n), text); }

// Every definition value of the 16 fields, to see that nothing changed.
std::map<std::u16string, std::u16string> Definitions() {
    // Keyed by setting name, except that Step and Col entries use short keys of this map's own.
    // Comparing two of these maps shows in one check that an action stored nothing among the
    // values gathered here.
    std::map<std::u16string, std::u16string> all;
    for (int n = 1; n <= 16; ++n) {
        for (const char16_t* f : {u"Used%d", u"Type%d", u"Name%d", u"Data%d", u"Data%d_Total"})
            all[plat::Format(f, n)] = Sec(f, n);
        // The first three list entries are compared; a change in a fourth or later one would not
        // show in the map, though a change in the count would.
        for (int k = 1; k <= 3; ++k) all[plat::Format(u"Data%d_Sub%d", n, k)] = Sec(u"Data%d_Sub%d", n, k);
        // Section keys count fields from 1, but the step functions count from 0, so field 16 has
        // its step at index 15.
        all[plat::Format(u"Step%d", n)] = plat::Format(u"%d", Mode()->GetAutoIncrementStep(n - 1));
        // A field's label is also the heading of its export column, numbered 38 above the field:
        // field 1 is Col39_Name and field 16 is Col54_Name.
        all[plat::Format(u"Col%d", n + 38)] = Sec(plat::Format(u"Col%d_Name", n + 38), u"file_export_customizations_col_order");
    }
    all[u"ShowWithResult"] = Sec(u"ShowWithResult");
    return all;
}

// Gives each test known field definitions, a prompter whose boxes can be read back, a file chooser
// that answers from chosen_, and a main dialog built on first use. Tests change settings with Put,
// bring a page up with Show or OpenEntry, act with Tap, Type and Choose, then read the stored
// values with Sec.
class TestInfoPagesTest : public ::testing::Test {
protected:
    // Runs once for the suite. The page creators are registered here, before a dialog asks for one
    // of these pages by its index, and TearDownTestSuite clears them again.
    static void SetUpTestSuite() {
        standin::Load();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        CSetupInst::SetPageCreator(E::kPageIndex, CreateSetupPage<CTestInfoEdit>);
        CSetupInst::SetPageCreator(S::kPageIndex, CreateSetupPage<CTestInfoSetup>);
        CSetupInst::SetPageCreator(D::kPageIndex, CreateSetupPage<CDirFileInputDlg>);
    }
    static void TearDownTestSuite() {
        for (int page : {E::kPageIndex, S::kPageIndex, D::kPageIndex}) CSetupInst::SetPageCreator(page, nullptr);
    }
    void SetUp() override {
        standin::EmptyResults();
        // Has to come before the first Put, which writes into the current mode.
        GetModeManager(true)->SetCurrentMode(kMode, 0);
        // Field 1 "Old" text, field 2 a fixed list preselecting "b", field 5 off; the rest off.
        for (int n = 1; n <= 16; ++n) {
            // All 16 fields are reset first, since the ImportFilesAsATable cases run one after
            // another and each must start from the same definitions. Old Data%d_Sub%d entries are
            // not cleared; the total of 0 keeps them from counting.
            Put(u"Used%d", n, u"0"), Put(u"Type%d", n, u"0"), Put(u"Name%d", n, u""), Put(u"Data%d", n, u"");
            Put(u"Data%d_Total", n, u"0");
            Mode()->SetAutoIncrementStep(n - 1, 0);
        }
        Put(u"Used%d", 1, u"1"), Put(u"Name%d", 1, u"Old"), Put(u"Data%d", 1, u"v1");
        Put(u"Used%d", 2, u"1"), Put(u"Type%d", 2, u"1"), Put(u"Name%d", 2, u"Сорт"), Put(u"Data%d", 2, u"b");
        Put(u"Data%d_Total", 2, u"2"), Put(u"Data2_Sub1", u"a"), Put(u"Data2_Sub2", u"b");
        Put(u"ShowWithResult", u"1");
        // Stored results start out read-only; tests that edit one set this to 1 before opening the
        // page.
        Mode()->SetSettingInt(u"user", u"MiscSettings", u"PostTestTestLabelEdit", 0);
        context_ = ServiceContext();
        context_.strings = &plat::gui::StringTable::Instance();
        ResetPrompter();
        // Needs QUELVA_DATA in the environment by now. The csv folder under it holds the files
        // written by WriteFile and is deleted in TearDown.
        folder_ = fs::path(std::getenv("QUELVA_DATA")) / "csv";
        fs::create_directories(folder_);
        // Records what the page asked for and answers with chosen_; an empty chosen_ stands for
        // the user cancelling. The function captures this fixture, so TearDown has to take it out
        // again before the fixture goes.
        SetFileChooser([this](QWidget*, const FileChoice& request) -> std::optional<std::u16string> {
            requests_.push_back(request);
            return chosen_;
        });
    }
    void TearDown() override {
        SetFileChooser(nullptr);
        // Destroying the dialog makes the next Dialog() call build new pages, with no text or
        // selection left from an earlier case.
        dialog_.reset();
        fs::remove_all(folder_);
    }
    // The boxes from now on are the ones Boxes() gives.
    void ResetPrompter() {
        // The same prompter serves the whole test. Its list of boxes is not emptied; mark_
        // remembers how many there were, and Boxes() starts from there.
        context_.prompter = prompter_.get();
        mark_ = prompter_->Boxes().size();
    }
    // Builds the dialog on the first call, not in SetUp, so a test can still change the settings
    // and context_ beforehand, as the end-to-end test does with loginLevel. Later calls return the
    // same dialog with the same pages.
    CMainDlg& Dialog() {
        if (!dialog_) {
            dialog_ = std::make_unique<CMainDlg>(context_, false);
            dialog_->resize(plat::gui::kDesktopWindowSize);
            dialog_->show();
            Pump();
        }
        return *dialog_;
    }
    CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    // The settings page is brought up first, because its inner pages are not visible to Tap and
    // Type while it is hidden. Returns null when the page at index is not a Page. No result is
    // passed, so the entry page edits the next test.
    template <typename Page> Page* Show(int index) {
        Dialog().ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(index, true);
        Pump();
        return dynamic_cast<Page*>(Settings()->Page(index));
    }
    // Opens the entry page bound to a result, as the data page does. Show passes no result and so
    // leaves the page unbound.
    E* OpenEntry(QelObject* result, int returnTarget = CSetupInst::kReturnToData) {
        Dialog().OpenSetupPage(E::kPageIndex, returnTarget, 1, result);
        Pump();
        return dynamic_cast<E*>(Settings()->Page(E::kPageIndex));
    }
    void WriteFile(const std::string& bytes) {
        const fs::path file = folder_ / "fields.csv";
        // Binary mode keeps line ends and non-UTF-8 bytes exactly as given. The unnamed stream is
        // closed at the end of this statement, so the file is complete before an import reads it.
        std::ofstream(file, std::ios::binary) << bytes;
        chosen_ = plat::ToU16(file);
    }
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        const auto boxes = prompter_->Boxes();
        for (std::size_t b = mark_; b < boxes.size(); ++b) texts.push_back(boxes[b].text);
        return texts;
    }
    static QString Text(QWidget* page, int id) {
        // Works for labels and for line edits; the label is tried first. The id must belong to one
        // of the two, as the second lookup is used without a check.
        if (auto* label = FindControl<QLabel>(page, id)) return label->text();
        return FindControl<QLineEdit>(page, id)->text();
    }
    static bool Visible(QWidget* page, int id) { return FindControl<QWidget>(page, id)->isVisible(); }
    static bool Editable(QWidget* page, int id) {
        auto* edit = FindControl<CPromptEdit>(page, id);
        // A field counts as editable when it both accepts the keyboard and is not read-only, so
        // either one being off makes it fixed.
        return edit->HasKeyboard() && !edit->isReadOnly();
    }

    PageContext context_;
    // Declared before dialog_, so it is destroyed after it: the dialog's context holds a plain
    // pointer to this prompter.
    std::unique_ptr<plat::gui::ScriptedPrompter> prompter_ = std::make_unique<plat::gui::ScriptedPrompter>();
    std::size_t mark_ = 0;
    std::unique_ptr<CMainDlg> dialog_;
    fs::path folder_;
    std::optional<std::u16string> chosen_;
    std::vector<FileChoice> requests_;
};

} // namespace

// ---- CSV import -------------------------------------------------------------------------------

TEST_F(TestInfoPagesTest, ImportFilesAsATable) {
    constexpr const char* kHeader = "Label,DefaultValue,Type,TypeParams\n";
    // Twenty rows against 16 fields, to see that the extra rows are dropped and not refused.
    std::string twenty = kHeader;
    for (int k = 0; k < 20; ++k) twenty += "L" + std::to_string(k + 1) + ",d,TEXT,\n";
    // The list sits in one quoted cell, so its commas do not split the row. The entries run from 0
    // to 50, which makes 51; fifty below stops at 49 and holds 50, the largest count taken.
    std::string fiftyOne = std::string(kHeader) + "Big,,LIST,\"";
    for (int k = 0; k < 51; ++k) fiftyOne += (k ? "," : "") + std::to_string(k);
    fiftyOne += "\"\n";
    std::string fifty = std::string(kHeader) + "Big,,LIST,\"";
    for (int k = 0; k < 50; ++k) fifty += (k ? "," : "") + std::to_string(k);
    fifty += "\"\n";
    const std::u16string failed = u"Failed to import CSV file.";
    using Check = std::function<void()>;
    // One import. Empty answers mean the file must be refused before the overwrite question is
    // reached. written tells whether check runs on the new settings or the old definitions must be
    // unchanged.
    struct Case {
        const char* name;
        std::string file;
        std::vector<int> answers;  // after the messages: the overwrite question
        std::vector<std::u16string> boxes;  // the texts shown before the question, in order
        bool written;
        Check check;
    };
    const std::u16string question =
        u"This will overwrite your existing settings. Are you sure you wish to continue with the import?";
    const Case cases[] = {
        {"20 rows give 16 fields", twenty, {plat::gui::IDYES}, {}, true, [] {
             // Rows fill fields in order, so row 16 lands in field 16 and L17 to L20 go nowhere.
             EXPECT_EQ(Sec(u"Name%d", 16), u"L16");
             EXPECT_EQ(Sec(u"Used%d", 16), u"1");
             EXPECT_EQ(Sec(u"Data%d", 1), u"d");
         }},
        {"\"list\" is a text field", std::string(kHeader) + "A,x,list,p,q\n", {plat::gui::IDYES}, {}, true, [] {
             // Type names are matched by letter case: "list" is not LIST, so the row becomes text,
             // type 0, and the unquoted p and q make no entries.
             EXPECT_EQ(Sec(u"Type%d", 1), u"0");
             EXPECT_EQ(Sec(u"Data%d_Total", 1), u"0");
         }},
        {"LIST a,,b, gives a and b; a leading blank is kept", std::string(kHeader) + "A,b,LIST,\"a,, b,\"\n",
         {plat::gui::IDYES}, {}, true, [] {
             // "a,, b," splits into "a", "", " b" and "". The empty parts are dropped, which
             // leaves two entries, and the blank before b stays. The default is stored as written,
             // "b", although the entry is " b".
             EXPECT_EQ(Sec(u"Type%d", 1), u"1");
             EXPECT_EQ(Sec(u"Data%d_Total", 1), u"2");
             EXPECT_EQ(Sec(u"Data%d_Sub%d", 1, 1), u"a");
             EXPECT_EQ(Sec(u"Data%d_Sub%d", 1, 2), u" b");
             EXPECT_EQ(Sec(u"Data%d", 1), u"b");
         }},
        {"AUTO with its step", std::string(kHeader) + "N,100,AUTO,5\n", {plat::gui::IDYES}, {}, true, [] {
             // AUTO is stored as type 3, and its TypeParams cell is the step, here 5 for field 1
             // at index 0.
             EXPECT_EQ(Sec(u"Type%d", 1), u"3");
             EXPECT_EQ(Mode()->GetAutoIncrementStep(0), 5);
         }},
        {"AUTO with no number fails", std::string(kHeader) + "N,100,AUTO,x\n", {}, {failed}, false, [] {}},
        {"3 rows leave 4 to 16 cleared and inactive",
         std::string(kHeader) + "A,1,TEXT,\nB,2,TEXT,\nC,3,TEXT,\n", {plat::gui::IDYES}, {}, true, [] {
             EXPECT_EQ(Sec(u"Name%d", 3), u"C");
             // Fields without a row are cleared, not left alone. Field 2, on and a list after
             // SetUp, is covered as well: it now holds row B as text, so its list count must drop
             // from 2 to 0.
             for (int n = 4; n <= 16; ++n) {
                 EXPECT_EQ(Sec(u"Used%d", n), u"0") << n;
                 EXPECT_EQ(Sec(u"Name%d", n), u"") << n;
                 EXPECT_EQ(Sec(u"Data%d", n), u"") << n;
             }
             EXPECT_EQ(Sec(u"Data%d_Total", 2), u"0");
             EXPECT_EQ(Sec(u"Data%d_Sub%d", 2, 1), u"0");
         }},
        {"a missing column fails", "Label,Type\nA,TEXT\n", {}, {failed}, false, [] {}},
        {"quoted cells with commas and doubled quotes",
         std::string(kHeader) + "\"a, \"\"b\"\"\",\"1,2\",TEXT,\n", {plat::gui::IDYES}, {}, true, [] {
             // Inside quotes a comma is part of the cell and two quotes stand for one, so the
             // label cell reads a, "b" and the default reads 1,2.
             EXPECT_EQ(Sec(u"Name%d", 1), u"a, \"b\"");
             EXPECT_EQ(Sec(u"Data%d", 1), u"1,2");
         }},
        {"a semicolon file", "Label;DefaultValue;Type;TypeParams\nA;x;LIST;x,y\n", {plat::gui::IDYES}, {}, true, [] {
             // With semicolons between cells, the comma in x,y needs no quotes and still separates
             // the two list entries.
             EXPECT_EQ(Sec(u"Data%d_Total", 1), u"2");
             EXPECT_EQ(Sec(u"Data%d_Sub%d", 1, 2), u"y");
         }},
        {"UTF-8 with Cyrillic labels", std::string("\xEF\xBB\xBF") + kHeader + "Плавка,П-1,TEXT,\n", {plat::gui::IDYES},
         {}, true, [] { EXPECT_EQ(Sec(u"Name%d", 1), u"Плавка"); }},
        {"Windows-1251 with Cyrillic labels", std::string(kHeader) + "\xCF\xEB\xE0\xE2\xEA\xE0,1,TEXT,\n",
         {plat::gui::IDYES}, {}, true, [] { EXPECT_EQ(Sec(u"Name%d", 1), u"Плавка"); }},
        {"an empty file, Yes clears all 16", kHeader, {plat::gui::IDYES}, {u"No data to import in CSV file."}, true, [] {
             // A file with just the header is not an error: the message comes first, then the
             // question, and Yes imports zero rows, which clears all the fields.
             for (int n = 1; n <= 16; ++n) EXPECT_EQ(Sec(u"Used%d", n), u"0") << n;
             EXPECT_EQ(Sec(u"Name%d", 1), u"");
         }},
        {"an empty file, No keeps them", kHeader, {plat::gui::IDNO}, {u"No data to import in CSV file."}, false, [] {}},
        {"50 entries are taken", fifty, {plat::gui::IDYES}, {}, true, [] { EXPECT_EQ(Sec(u"Data%d_Total", 1), u"50"); }},
        {"51 entries are refused", fiftyOne, {}, {failed}, false, [] {}},
        {"No to the question", std::string(kHeader) + "A,1,TEXT,\n", {plat::gui::IDNO}, {}, false, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs the fixture's SetUp and TearDown itself to start afresh. The framework
        // also calls both around the test, so SetUp must bear running twice in a row, and TearDown
        // must bear finding the dialog and folder already gone.
        SetUp();
        ResetPrompter();
        E* page = Show<E>(E::kPageIndex);
        ASSERT_NE(page, nullptr);
        WriteFile(c.file);
        // Taken just before the tap, so that a difference later can come from the import alone.
        const auto before = Definitions();
        // Answers are queued in the order the boxes appear: OK for each message, then the reply to
        // the question. A refused file queues nothing, although its failure box still shows and is
        // expected below.
        for (int answer : c.answers) {
            for (std::size_t b = 0; b < c.boxes.size(); ++b) prompter_->Answer(plat::gui::IDOK);
            prompter_->Answer(answer);
        }
        Tap(page, E::kImportButton);
        std::vector<std::u16string> expected = c.boxes;
        // The question is expected last, and just where an answer was queued for it; a box too
        // many or too few fails the comparison.
        if (!c.answers.empty()) expected.push_back(question);
        EXPECT_EQ(Boxes(), expected);
        if (c.written) {
            c.check();
            // A completed import also turns ShowWithResult off; SetUp had set it to 1. The refused
            // cases check the same value through Definitions().
            EXPECT_EQ(Sec(u"ShowWithResult"), u"0");
        } else {
            EXPECT_EQ(Definitions(), before);
        }
        TearDown();
    }
}

TEST_F(TestInfoPagesTest, TheImportStartsInMyDocumentsAndRefusesFilesItCannotRead) {
    E* page = Show<E>(E::kPageIndex);
    // No file chosen: the request must still be recorded, but the import ends without a box.
    chosen_.reset();
    const auto before = Definitions();
    Tap(page, E::kImportButton);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_TRUE(requests_[0].open);
    EXPECT_EQ(requests_[0].folder, u"\\My Documents\\Quelva");
    // The folder is given in the device's own form; NativePath must turn it into Quelva under the
    // data root of the machine running the test.
    EXPECT_EQ(plat::NativePath(requests_[0].folder), plat::GetRoot(plat::Root::Data) / "Quelva");
    EXPECT_EQ(requests_[0].defaultExtension, u".csv");
    EXPECT_EQ(requests_[0].filter, u"Значения, разделен. запятой (*.csv)|*.csv|");
    EXPECT_TRUE(Boxes().empty());

    std::string large = "Label,DefaultValue,Type,TypeParams\n";
    // Pads the header to 10 bytes over the size limit, so the file is refused for its size,
    // whatever it contains.
    large.resize(kMaxCsvFileBytes + 10, 'a');
    // The length of 27 counts 24 bytes of header with its line end and 3 control bytes. Both files
    // give the "Failed to load" message with the path, unlike a readable file with wrong contents,
    // which gives "Failed to import".
    for (const std::string& bytes : {std::string("Label,DefaultValue,Type\n\x01\x02\x03", 27), large}) {
        ResetPrompter();
        WriteFile(bytes);
        Tap(page, E::kImportButton);
        EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Failed to load CSV file \"" + *chosen_ + u"\""});
        EXPECT_EQ(Definitions(), before);
    }
}

// ---- Setup page -------------------------------------------------------------------------------

TEST_F(TestInfoPagesTest, ShowingTheSetupPageWritesNothingAndAStoredType2Survives) {
    // Makes field 4 active with a type the combo does not offer. Writing the combo's state back on
    // showing or switching would lose the 2.
    Put(u"Used%d", 4, u"1"), Put(u"Type%d", 4, u"2"), Put(u"Name%d", 4, u"Два");
    const auto before = Definitions();
    S* page = Show<S>(S::kPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Definitions(), before);
    // The last active field is selected; its type, 2, is no choice of the combo.
    EXPECT_EQ(page->SelectedField(), 3);
    EXPECT_EQ(FindControl<QComboBox>(page, S::kTypeCombo)->currentIndex(), -1);
    EXPECT_EQ(Text(page, S::kNameEdit), QStringLiteral("Два"));
    // Loading the fields one by one stores nothing either: the list keeps "b" preselected.
    Choose(page, S::kFieldCombo, 1);
    EXPECT_EQ(Text(page, S::kNameEdit), QStringLiteral("Сорт"));
    EXPECT_EQ(FindControl<QListWidget>(page, S::kEntryList)->currentItem()->text(), QStringLiteral("b"));
    // Goes through field 4 once more and then leaves it, the moment when an empty type selection
    // could be stored over its 2.
    Choose(page, S::kFieldCombo, 2);
    Choose(page, S::kFieldCombo, 0);
    EXPECT_EQ(Sec(u"Type%d", 4), u"2");
    EXPECT_EQ(Sec(u"Data%d", 2), u"b");
    Show<E>(E::kPageIndex);
    Show<S>(S::kPageIndex);
    EXPECT_EQ(Sec(u"Type%d", 4), u"2");
}

TEST_F(TestInfoPagesTest, SwitchingFieldsOnAndOff) {
    // Turns off the two fields that SetUp left on, so the page opens with nothing selected.
    for (int n : {1, 2}) Put(u"Used%d", n, u"0");
    S* page = Show<S>(S::kPageIndex);
    auto* fields = FindControl<QComboBox>(page, S::kFieldCombo);
    // No active field: an empty combo, no list controls, and edits store nothing.
    EXPECT_EQ(fields->count(), 0);
    EXPECT_FALSE(Visible(page, S::kEntryList));
    const auto before = Definitions();
    Type(page, S::kNameEdit, QStringLiteral("x"));
    Choose(page, S::kTypeCombo, 1);
    Choose(page, S::kTypeCombo, 0);
    EXPECT_EQ(Definitions(), before);

    // A first switch-on: "Текст", an empty label, step 1, stored with an empty export column.
    Tap(page, S::kUsedButtons[2]);
    EXPECT_EQ(page->SelectedField(), 2);
    EXPECT_EQ(FindControl<QComboBox>(page, S::kTypeCombo)->currentText(), QStringLiteral("Текст"));
    EXPECT_EQ(Text(page, S::kNameEdit), QString());
    // SetUp stored a step of 0, which is no usable step, so the page shows 1.
    EXPECT_EQ(Text(page, S::kStepEdit), QStringLiteral("1"));
    EXPECT_EQ(Sec(u"Used%d", 3), u"1");
    EXPECT_EQ(Sec(u"Type%d", 3), u"0");
    EXPECT_EQ(Sec(u"Name%d", 3), u"");
    EXPECT_EQ(Sec(u"Col41_Name", u"file_export_customizations_col_order"), u"");

    // Sorted by field number; switching off the selected field selects the one after it, or the
    // first when it was the last.
    for (int i : {9, 4}) Tap(page, S::kUsedButtons[i]);
    ASSERT_EQ(fields->count(), 3);
    EXPECT_EQ(fields->itemText(0), QStringLiteral("Test Label  3"));
    EXPECT_EQ(fields->itemText(2), QStringLiteral("Test Label 10"));
    // Row 1 is field 5. Switching it off moves the selection to field 10, index 9; switching that
    // off, the last in the list, goes back to the first, field 3, index 2.
    Choose(page, S::kFieldCombo, 1);
    Tap(page, S::kUsedButtons[4]);
    EXPECT_EQ(page->SelectedField(), 9);
    EXPECT_EQ(Sec(u"Used%d", 5), u"0");
    Tap(page, S::kUsedButtons[9]);
    EXPECT_EQ(page->SelectedField(), 2);
    // Switched off, a field keeps its definition.
    Type(page, S::kNameEdit, QStringLiteral("Плавка"));
    Tap(page, S::kUsedButtons[2]);
    EXPECT_EQ(Sec(u"Name%d", 3), u"Плавка");
    Tap(page, S::kUsedButtons[2]);
    EXPECT_EQ(Text(page, S::kNameEdit), QStringLiteral("Плавка"));
}

TEST_F(TestInfoPagesTest, LabelTypeListAndStepEdits) {
    S* page = Show<S>(S::kPageIndex);
    Tap(page, S::kUsedButtons[15]);
    Type(page, S::kNameEdit, QStringLiteral("Марка"));
    EXPECT_EQ(Sec(u"Name%d", 16), u"Марка");
    // A label edit is stored in two places: the field's name and the heading of its export column,
    // 16 + 38 = 54.
    EXPECT_EQ(Sec(u"Col54_Name", u"file_export_customizations_col_order"), u"Марка");
    // A fixed list: its entries sorted, Data%d_Total their count.
    Choose(page, S::kTypeCombo, 1);
    EXPECT_EQ(Sec(u"Type%d", 16), u"1");
    EXPECT_TRUE(Visible(page, S::kEntryList));
    // Nothing has been typed as an entry yet, so there is nothing to add.
    EXPECT_FALSE(FindControl<QWidget>(page, S::kAddButton)->isEnabled());
    // Added out of order, so that the stored order а, б, в shows the sorting. The entry added
    // last, б, stays selected and so becomes the preselected value in Data16.
    for (const char* entry : {"в", "а", "б"}) {
        Type(page, S::kEntryEdit, QString::fromUtf8(entry));
        Tap(page, S::kAddButton);
    }
    EXPECT_EQ(Sec(u"Data%d_Total", 16), u"3");
    EXPECT_EQ(Sec(u"Data%d_Sub%d", 16, 1), u"а");
    EXPECT_EQ(Sec(u"Data%d_Sub%d", 16, 3), u"в");
    EXPECT_EQ(Sec(u"Data%d", 16), u"б");
    // Deleting the last entry selects the new last; the only one leaves none.
    FindControl<QListWidget>(page, S::kEntryList)->setCurrentRow(2);
    // Removes в at row 2, so the selection falls back to row 1, б. The two deletes further down
    // take б and then а, which leaves a total of 0 and an empty preselected value.
    Tap(page, S::kDeleteButton);
    EXPECT_EQ(FindControl<QListWidget>(page, S::kEntryList)->currentRow(), 1);
    EXPECT_EQ(Sec(u"Data%d_Total", 16), u"2");
    EXPECT_EQ(Sec(u"Data%d_Sub%d", 16, 3), u"в");  // left behind, not counted
    Tap(page, S::kDeleteButton);
    Tap(page, S::kDeleteButton);
    EXPECT_EQ(Sec(u"Data%d_Total", 16), u"0");
    EXPECT_EQ(Sec(u"Data%d", 16), u"");
    // An auto-increment number: steps 0 and "x" become 1.
    Choose(page, S::kTypeCombo, 2);
    EXPECT_TRUE(Visible(page, S::kStepEdit));
    EXPECT_EQ(Text(page, S::kEntryLabel), QStringLiteral("Шаг:"));
    // Zero and text that is not a number both become 1, while a negative step is kept. Starting
    // with 5 shows that the 1 comes from this rule and is not simply an old value left in place.
    for (const auto& [typed, stored] : {std::pair{"5", 5}, std::pair{"0", 1}, std::pair{"x", 1}, std::pair{"-2", -2}}) {
        SCOPED_TRACE(typed);
        Type(page, S::kStepEdit, QString::fromUtf8(typed));
        // Typing leaves the cursor in the field, so the signal that Enter or leaving it would
        // raise is emitted here.
        emit FindControl<QLineEdit>(page, S::kStepEdit)->editingFinished();
        EXPECT_EQ(Mode()->GetAutoIncrementStep(15), stored);
    }
    // Field 1's export column is Col39_Name.
    Choose(page, S::kFieldCombo, 0);
    Type(page, S::kNameEdit, QStringLiteral("Первое"));
    EXPECT_EQ(Sec(u"Col39_Name", u"file_export_customizations_col_order"), u"Первое");
}

// ---- Entry page -------------------------------------------------------------------------------

TEST_F(TestInfoPagesTest, FromTheMenuThePageEditsTheNextTest) {
    // A list field whose stored value, "zz", matches neither of its entries.
    Put(u"Used%d", 3, u"1"), Put(u"Type%d", 3, u"1"), Put(u"Name%d", 3, u"Цех"), Put(u"Data%d", 3, u"zz");
    Put(u"Data%d_Total", 3, u"2"), Put(u"Data3_Sub1", u"Цех 1"), Put(u"Data3_Sub2", u"Цех 2");
    E* page = Show<E>(E::kPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsBound());
    EXPECT_FALSE(Visible(page, E::kBackButton));
    for (int id : {E::kConfigureButton, E::kSaveButton, E::kImportButton}) EXPECT_TRUE(Visible(page, id)) << id;
    EXPECT_EQ(Text(page, E::kTitle), QStringLiteral("ТестИнфо для ") + QString::fromStdU16String(Mode()->GetTitle()));
    EXPECT_EQ(Text(page, E::kValueEdits[0]), QStringLiteral("v1"));
    EXPECT_EQ(Text(page, E::kLabelEdits[0]), QStringLiteral("Old"));
    EXPECT_FALSE(Editable(page, E::kLabelEdits[0]));
    // The value field carries its label as the prompt.
    EXPECT_EQ(FindControl<CPromptEdit>(page, E::kValueEdits[0])->Prompt(), u"Old");
    // The list field preselects "b"; field 3's "zz" no entry begins with: no selection.
    auto* list2 = FindControl<QComboBox>(page, E::kFirstListCombo + 1);
    EXPECT_TRUE(list2->isVisible());
    EXPECT_EQ(list2->currentText(), QStringLiteral("b"));
    EXPECT_EQ(FindControl<QComboBox>(page, E::kFirstListCombo + 2)->currentIndex(), -1);
    // Field 5 is inactive.
    EXPECT_EQ(Text(page, E::kValueEdits[4]), QStringLiteral("Имя не активир."));
    EXPECT_EQ(Text(page, E::kLabelEdits[4]), QStringLiteral("Имя ТестИнфо 5:"));
    EXPECT_FALSE(Editable(page, E::kValueEdits[4]));

    Type(page, E::kValueEdits[0], QStringLiteral("П-21"));
    // Chosen without the activated signal, so the "a" checked below has to come from Save looking
    // at the combo itself.
    list2->setCurrentIndex(0);
    Tap(page, E::kSaveButton);
    EXPECT_EQ(Sec(u"Data%d", 1), u"П-21");
    EXPECT_EQ(Sec(u"Data%d", 2), u"a");
    EXPECT_EQ(Sec(u"Data%d", 3), u"zz");  // kept until an entry is chosen
    // The text shown for an inactive field is a placeholder; saving must not store it as the
    // value.
    EXPECT_EQ(Sec(u"Data%d", 5), u"");
    // Configure opens the setup page, whose Back returns here.
    Tap(page, E::kConfigureButton);
    EXPECT_TRUE(Settings()->Page(S::kPageIndex)->isVisible());
    Tap(Settings()->Page(S::kPageIndex), S::kBackButton);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(TestInfoPagesTest, AStoredResultIsReadOnlyUnlessTheSettingAllowsEditing) {
    const int id = standin::Store(kMode, standin::At(21, 9), {}, kResultStatusOk, u"Лот 1");
    auto result = standin::NewResult();
    ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(id, result.Get())));
    // Set on the loaded object alone and not yet in the database. It gives field 2 a value that is
    // not among the mode's list entries a and b.
    result->SetInfoField(1, u"a-7", u"Сорт");
    E* page = OpenEntry(result.Get());
    ASSERT_TRUE(page->IsBound());
    EXPECT_FALSE(page->IsEditable());
    for (int b : {E::kSaveButton, E::kImportButton, E::kConfigureButton}) EXPECT_FALSE(Visible(page, b)) << b;
    EXPECT_TRUE(Visible(page, E::kBackButton));
    EXPECT_EQ(Text(page, E::kTitle), QStringLiteral("ТестИнфо для ") + QString::fromStdU16String(result->GetDisplayName()));
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(Editable(page, E::kValueEdits[i])) << i;
        EXPECT_FALSE(Editable(page, E::kLabelEdits[i])) << i;
    }
    EXPECT_EQ(Text(page, E::kValueEdits[0]), QStringLiteral("Лот 1"));

    // The page is opened again after this change, and the second opening is the one expected to
    // follow the new setting.
    Mode()->SetSettingInt(u"user", u"MiscSettings", u"PostTestTestLabelEdit", 1);
    page = OpenEntry(result.Get());
    EXPECT_TRUE(page->IsEditable());
    EXPECT_TRUE(Visible(page, E::kSaveButton));
    EXPECT_TRUE(Editable(page, E::kLabelEdits[0]));
    // The mode's list field is plain text on a stored result.
    EXPECT_TRUE(Visible(page, E::kValueEdits[1]));
    // A combo could not show a-7, which is not among the list's current entries.
    EXPECT_FALSE(Visible(page, E::kFirstListCombo + 1));
    EXPECT_EQ(Text(page, E::kValueEdits[1]), QStringLiteral("a-7"));
    Type(page, E::kValueEdits[0], QStringLiteral("Лот 2"));
    Type(page, E::kLabelEdits[0], QStringLiteral("Плавка"));
    Tap(page, E::kSaveButton);
    // Loaded into a second object, so the checks see what reached the database and not what the
    // page left in result.
    auto stored = standin::NewResult();
    ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(id, stored.Get())));
    EXPECT_EQ(stored->GetInfoFieldValue(0), u"Лот 2");
    EXPECT_EQ(stored->GetTestInfoLabelText(0), u"Плавка");
    EXPECT_EQ(stored->GetInfoFieldValue(1), u"a-7");
    // The next test's values are untouched.
    EXPECT_EQ(Sec(u"Data%d", 1), u"v1");
    // Shown again from the menu, the page edits the next test.
    Show<S>(S::kPageIndex);
    page = Show<E>(E::kPageIndex);
    EXPECT_FALSE(page->IsBound());
    EXPECT_EQ(Text(page, E::kValueEdits[0]), QStringLiteral("v1"));
}

// ---- Name input page --------------------------------------------------------------------------

TEST_F(TestInfoPagesTest, TheNameInputPageInItsThreeModes) {
    const fs::path root = folder_ / "models";
    // The two folders under the model root are what the folder combo must list in the mode 3 case
    // that shows it.
    for (const char* sub : {"A", "B"}) fs::create_directories(root / sub);
    struct Case {
        int mode;
        bool hideFolders;
        // Expected top of the name group: 55 when the folder group is hidden, 147 when it is
        // shown.
        int y;
        bool combo, folderEdit, autoBox;
        int backTo;
    };
    const Case cases[] = {{3, true, 55, false, false, false, 0},
                          {3, false, 147, true, true, false, 0},
                          {4, true, 55, false, false, false, 0},
                          {5, false, 147, false, true, true, D::kCurvePage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.hideFolders);
        Dialog().ShowPage(CMainDlg::kSettingsPage);
        auto* page = dynamic_cast<D*>(Settings()->Page(D::kPageIndex));
        ASSERT_NE(page, nullptr);
        // The caller's inputs are set before ShowPage, since the layout and texts checked below
        // follow from them. The page object is shared by all four cases, so the name is emptied
        // each time to drop the one saved before.
        page->m_nMode = c.mode;
        page->m_bHideFolders = c.hideFolders;
        page->m_strTitle = u"Новая модель";
        page->m_strPrompt = u"Введите имя:";
        page->m_strName = u"";
        page->m_strFolderRoot = plat::ToU16(root) + u"/";
        page->m_strGeneratedName = u"Curve-01";
        page->m_existingNames = {u"Сталь"};
        Settings()->ShowPage(D::kPageIndex, true);
        Pump();
        EXPECT_EQ(FindControl<QWidget>(page, D::kNameGroup)->y(), c.y);
        // Measured in page coordinates: the edit stays 50 below the top of its group wherever the
        // group sits, so 55 gives 105 and 147 gives 197.
        EXPECT_EQ(FindControl<QWidget>(page, D::kNameEdit)->mapTo(page, QPoint()).y(), c.y + 50);
        EXPECT_EQ(Visible(page, D::kFolderCombo), c.combo);
        EXPECT_EQ(Visible(page, D::kFolderEdit), c.folderEdit);
        EXPECT_EQ(Visible(page, D::kFolderGroup), !c.hideFolders);
        EXPECT_EQ(Visible(page, D::kAutoGenerate), c.autoBox);
        EXPECT_EQ(Text(page, D::kTitle), QStringLiteral("Новая модель"));
        if (c.combo) {
            EXPECT_EQ(FindControl<QComboBox>(page, D::kFolderCombo)->count(), 2);
        }
        if (c.mode != 5) {
            // A name in use is refused, also in other letter case (lookups of models ignore it).
            const std::u16string refusal = u"Модель калиб. уже сущест.\n\nИспольз.другое имя";
            for (const char16_t* taken : {u"Сталь", u"СТАЛЬ"}) {
                ResetPrompter();
                Type(page, D::kNameEdit, QString::fromStdU16String(taken));
                Tap(page, D::kSaveButton);
                EXPECT_EQ(Boxes(), std::vector<std::u16string>{refusal});
                // A refused name leaves the page open for another try.
                EXPECT_TRUE(page->isVisible());
            }
            // Begins with a name in use but is longer, so the comparison has to cover the whole
            // name.
            Type(page, D::kNameEdit, QStringLiteral("Сталь2"));
            Tap(page, D::kSaveButton);
            EXPECT_EQ(page->m_strName, u"Сталь2");
        } else {
            Tap(page, D::kAutoGenerate);
            EXPECT_EQ(Text(page, D::kNameEdit), QStringLiteral("Curve-01"));
            EXPECT_TRUE(page->m_bAutoGenerate);
            // The chosen path is split after its last slash: /data/out/ goes to the folder field
            // and curve.csv replaces the generated name. The chooser is opened for saving and
            // offers the name then in the field, Curve-01.
            chosen_ = u"/data/out/curve.csv";
            Tap(page, D::kBrowseButton);
            EXPECT_FALSE(requests_.back().open);
            EXPECT_EQ(requests_.back().fileName, u"Curve-01");
            EXPECT_EQ(Text(page, D::kNameEdit), QStringLiteral("curve.csv"));
            EXPECT_EQ(Text(page, D::kFolderEdit), QStringLiteral("/data/out/"));
            Tap(page, D::kSaveButton);
            EXPECT_EQ(page->m_strFolder, u"/data/out/");
        }
        EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultConfirmed);
        EXPECT_TRUE(Settings()->Page(c.backTo)->isVisible());
        // Shown again because Save has left the page. m_nResult still says confirmed from the
        // first round, so Cancel has to overwrite it.
        Settings()->ShowPage(D::kPageIndex, true);
        Pump();
        Tap(page, D::kCancelButton);
        EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultCancelled);
        EXPECT_TRUE(Settings()->Page(c.backTo)->isVisible());
    }
}

// ---- Layout -----------------------------------------------------------------------------------

TEST_F(TestInfoPagesTest, ThePagesLayOutCleanlyAtBothSizes) {
    // Adds an auto-increment field to the text field and the list from SetUp, so the entry page is
    // measured with all three kinds in use.
    Put(u"Used%d", 3, u"1"), Put(u"Type%d", 3, u"3"), Put(u"Name%d", 3, u"Номер партии"), Put(u"Data%d", 3, u"1001");
    Dialog().ShowPage(CMainDlg::kSettingsPage);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("test-info-entry"),
                                        [&] { Settings()->ShowPage(E::kPageIndex, true); });
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("test-info-setup"), [&] {
        Settings()->ShowPage(S::kPageIndex, true);
        // Row 1 is field 2, the list. Without this choice the last active field, number 3, would
        // be selected and the list controls would go unmeasured.
        Choose(Settings()->Page(S::kPageIndex), S::kFieldCombo, 1);
    });
    auto* input = dynamic_cast<D*>(Settings()->Page(D::kPageIndex));
    // Mode 5 with folders shown brings up the folder field and the auto-generate box together.
    input->m_nMode = 5;
    input->m_bHideFolders = false;
    input->m_strTitle = u"Экспорт кривой";
    input->m_strPrompt = u"Введите имя файла:";
    input->m_strFolder = u"/data/out/";
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("name-input"),
                                        [&] { Settings()->ShowPage(D::kPageIndex, true); });
}

// ---- End to end -------------------------------------------------------------------------------

TEST_F(TestInfoPagesTest, AFieldSetUpFilledStoredWithATestAndEditedFromTheDataPage) {
    // With both fields off and field 1 without a name, the label and value found at the end can
    // come just from what the test enters on the pages.
    for (int n : {1, 2}) Put(u"Used%d", n, u"0");
    Put(u"Name%d", 1, u"");
    QelSystem* system = standin::System();
    auto engine = simulatedrun::StartEngine();
    ASSERT_TRUE(engine);
    // Set before the Dialog() call below builds the main window, so that its data page is a real
    // CResults.
    SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
        return CResults::MakePage(context, parent, &ModeBitmapTable);
    });
    ResetLogin();
    // Reads the global at each call, so the login made after the dialog is built is seen too. It
    // must be in context_ before the dialog is constructed from it.
    context_.loginLevel = [] { return g_LoginLevel; };
    CMainDlg& dialog = Dialog();
    simulatedrun::LogIn(dialog);

    // Field 1 set up as "Плавка" on page 6, reached from page 2's Configure.
    E* entry = Show<E>(E::kPageIndex);
    Tap(entry, E::kConfigureButton);
    QWidget* setup = Settings()->Page(S::kPageIndex);
    ASSERT_TRUE(setup->isVisible());
    Tap(setup, S::kUsedButtons[0]);
    Type(setup, S::kNameEdit, QStringLiteral("Плавка"));
    Tap(setup, S::kBackButton);
    ASSERT_TRUE(entry->isVisible());
    EXPECT_EQ(Text(entry, E::kLabelEdits[0]), QStringLiteral("Плавка"));
    Type(entry, E::kValueEdits[0], QStringLiteral("П-305"));
    // Saves the value for the next test, which is where the run below takes it from.
    Tap(entry, E::kSaveButton);

    // A simulated test stores it.
    QelAnalysisResult* result = nullptr;
    const auto events = simulatedrun::Run(dialog, engine.Get(), result);
    ASSERT_NE(result, nullptr);
    const int id = result->GetRecordId();
    ASSERT_GE(id, 1);

    // The data page shows it in 1010; its "…" edits the stored result with the setting on.
    Mode()->SetSettingInt(u"user", u"MiscSettings", u"PostTestTestLabelEdit", 1);
    Tap(&dialog, CMainDlg::kDataButton);
    auto* data = dynamic_cast<CResults*>(dialog.PageAt(CMainDlg::kDataPage));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->ShownResult(), nullptr);
    ASSERT_EQ(data->ShownResult()->GetRecordId(), id);
    EXPECT_EQ(FindControl<QLineEdit>(data, CResults::kTestInfo)->text(), QStringLiteral("П-305"));
    Tap(data, CResults::kTestDetails);
    ASSERT_EQ(dialog.CurrentPage(), CMainDlg::kSettingsPage);
    // This is the same page object that edited the next test before; it must now be bound to the
    // stored result and show its texts.
    ASSERT_TRUE(entry->isVisible());
    ASSERT_TRUE(entry->IsBound());
    EXPECT_EQ(Text(entry, E::kValueEdits[0]), QStringLiteral("П-305"));
    EXPECT_EQ(Text(entry, E::kLabelEdits[0]), QStringLiteral("Плавка"));
    Type(entry, E::kValueEdits[0], QStringLiteral("П-306"));
    Tap(entry, E::kSaveButton);
    // The page was opened from the data page, so Back returns there and not to the menu, and the
    // data page must already show the new value.
    Tap(entry, E::kBackButton);
    EXPECT_EQ(dialog.CurrentPage(), CMainDlg::kDataPage);
    EXPECT_EQ(FindControl<QLineEdit>(data, CResults::kTestInfo)->text(), QStringLiteral("П-306"));
    auto stored = standin::NewResult();
    ASSERT_TRUE(plat::Succeeded(system->LoadResult(id, stored.Get())));
    EXPECT_EQ(stored->GetInfoFieldValue(0), u"П-306");
    EXPECT_EQ(stored->GetTestInfoLabelText(0), u"Плавка");

    engine->Stop();
    SetDataPageMaker(nullptr);
    ResetLogin();
    // The engine is a local and goes at the closing brace, ahead of TearDown, so the dialog that
    // ran a test with it is destroyed here first.
    dialog_.reset();
}

TEST_F(TestInfoPagesTest, AFieldTheUserLeftAsShownKeepsWhatWasStoredMeanwhile) {
    E* page = Show<E>(E::kPageIndex);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Text(page, E::kValueEdits[0]), QStringLiteral("v1"));
    // While the page is open a stored test counts field 1 on, as an auto-increment number does.
    Put(u"Data%d", 1, u"v2");
    // The one change made on the page itself: field 2 goes from b to a.
    FindControl<QComboBox>(page, E::kFirstListCombo + 1)->setCurrentIndex(0);
    Tap(page, E::kSaveButton);
    EXPECT_EQ(Sec(u"Data%d", 2), u"a") << "the changed field is stored";
    // Save has to compare each field with what it first showed. Writing them all would put v1 back
    // over v2, and with an auto-increment field the next test would repeat a number already used.
    EXPECT_EQ(Sec(u"Data%d", 1), u"v2") << "the one left as shown does not put its old number back";
}
