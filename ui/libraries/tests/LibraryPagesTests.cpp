// The library editor (page 23), the name entry page (24) and the record selection page (25) in
// the real main dialog over the measuring system's stand-in: the name checks of each request,
// the editor's buttons and limits, factory records and their revert, the import sink, the
// layout of each page, and an imported grade matched by the next simulated alloy test.
#include "pages/ServiceContext.h"
#include "PageLayout.h"
#include "SimulatedTestRun.h"
#include "StandInFolders.h"
#include "calc/CalibrationProcedureLibrary.h"
#include "calc/CalibrationShot.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/FactorSetCurve.h"
#include "calc/FactorSetProcedure.h"
#include "calc/FactorSetStep.h"
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "framework/QelFactory.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "libraries/EditLibrary.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "pages/FileChooser.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "testing/ModeFile.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;
using plat::gui::IDCANCEL;
using plat::gui::IDNO;
using plat::gui::IDYES;

// Works the library editor, name entry, record selection and record editor pages in one real main
// dialog, and checks boxes, lists, current page and files after each action. Folders, strings and
// page creators are set up once for the suite; each test then gets a new dialog and prompter, with
// the user and standard libraries cleared from disk. A typical test opens the editor, selects a
// library, clicks through to another page and commits a name, having queued the answer first.
// StandardStepsTest adds calibration files that refer to the standards on disk, to show what a
// library rename or delete does to those references.
const std::string kModes = uitest::modes::File(5, {{5, "Сплавы", "ModeValue 7=5\nBeam 1=40|10|10|1|Cu\n"}});

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The settings folder is shared by the tests of the process. SetUp clears the user and standard
// libraries only, so a test that changes the factory library "Standard" has to bring it back
// itself, as the revert test does.
class LibraryPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        // Once a process: the grade-library manager keeps the folders it started with.
        static const bool folders = (UseStandInFolders("librarypages", kModes), true);
        (void)folders;
        // Many checks look up their expected text in this same table through S(), so the suite
        // does not go on without it.
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        // As at the system's start: the shipped library in place before a test writes its own.
        QelPtr<QelGradeLibraryList> list;
        static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true))->GetGradeLibraryList(list.Out());
        // Shows that the list call above has put the factory library on disk, which several tests
        // read and one changes and reverts.
        ASSERT_TRUE(fs::exists(fs::path(std::getenv("QUELVA_SETTINGS")) / "lib" / "Standard"));
        CSetupInst::SetPageCreator(CEditLibrary::kPageIndex, CreateSetupPage<CEditLibrary>);
        CSetupInst::SetPageCreator(CLibInputDlg::kPageIndex, CreateSetupPage<CLibInputDlg>);
        CSetupInst::SetPageCreator(CSelectGradeDlg::kPageIndex, CreateSetupPage<CSelectGradeDlg>);
        CSetupInst::SetPageCreator(CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>);
    }
    static void TearDownTestSuite() {
        // 23 to 26 are the four pages registered above. A null creator withdraws them, so a later
        // suite does not find them still registered.
        for (int page : {23, 24, 25, 26}) CSetupInst::SetPageCreator(page, nullptr);
    }
    void SetUp() override {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        old_ = plat::gui::SetPrompter(prompter_);
        // Every service of the process, as the UI component fills it.
        context_ = ServiceContext();
        context_.modeManager = GetModeManager(true);
        context_.strings = &plat::gui::StringTable::Instance();
        settings_ = fs::path(std::getenv("QUELVA_SETTINGS"));
        lib_ = settings_ / "lib";
        standards_ = settings_ / "CalStdlib";
        fs::remove_all(standards_);
        // Both spellings of the renamed library are removed, because on a case-sensitive file
        // system they are two different folders. Removing a folder that is not there is no error.
        for (const char* user : {"User1", "User2", "User3", "Мои", "мои"}) fs::remove_all(lib_ / user);
        // The rename test stores another name under "username3", and the mode outlives the dialog,
        // so the three names are put back. This is done before the dialog is built, so that its
        // lists start from them.
        if (QelPtr<QelMode> mode = context_.CurrentMode())
            for (int i = 1; i <= 3; ++i)
                mode->SetSettingText(u"user", u"gradelibrary", plat::Format(u"username%i", i).c_str(),
                                     plat::Format(u"User%i", i).c_str());
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The dialog is closed first, so a question raised while it closes still reaches the
        // scripted prompter.
        dialog_.reset();
        plat::gui::SetPrompter(old_);
        SetFileChooser(nullptr);
    }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    template <typename T> T* Page(int index) const { return dynamic_cast<T*>(Settings()->Page(index)); }
    CEditLibrary* Editor() const { return Page<CEditLibrary>(23); }
    CLibInputDlg* Name() const { return Page<CLibInputDlg>(24); }
    CSelectGradeDlg* Selection() const { return Page<CSelectGradeDlg>(25); }
    // `standards` chooses the calibration-standard libraries instead of the grade libraries, and
    // `selectOnly` leaves just the button that picks a grade. Both are set before the page is
    // opened, because its buttons depend on them.
    CEditLibrary* OpenEditor(bool standards = false, bool selectOnly = false) {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Editor()->SetStandardLibraryMode(standards);
        Editor()->SetSelectMode(false, selectOnly);
        Settings()->OpenPage(23, 0, 0, nullptr);
        QCoreApplication::processEvents();
        return Editor();
    }
    // Rows are found by text, not by index, since a rename or a new library changes the list. A
    // name that is missing or listed twice fails here.
    void SelectRow(const QString& text) {
        auto rows = Editor()->List()->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << text.toStdString();
        Editor()->List()->setCurrentItem(rows.front());
    }
    static void Click(QWidget* page, int id) {
        auto* button = FindControl<QAbstractButton>(page, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
        QCoreApplication::processEvents();
    }
    static bool Enabled(QWidget* page, int id) {
        auto* w = FindControl<QWidget>(page, id);
        return w && w->isEnabled();
    }
    // Types the name on page 24 and presses its OK.
    void Commit(const QString& text) {
        FindControl<QLineEdit>(Name(), CLibInputDlg::kEdit)->setText(text);
        Click(Name(), CLibInputDlg::kOk);
    }
    // A fresh prompter: no boxes yet, no answers queued.
    void ResetBoxes() {
        // Replacing the prompter also drops an answer that was queued and not used, so it cannot
        // answer a question of the next case. `old_` is left alone, and TearDown still restores
        // the prompter from before the test.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        plat::gui::SetPrompter(prompter_);
    }
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }
    std::u16string S(int id) const { return context_.String(id); }
    // Writes a grade with one element, slot 24, from crMin to 18. The default of 16 equals the
    // lower limit the shipped AISI 316 is expected to have, so the revert test passes 15 to make
    // its record differ.
    static void WriteGrade(const fs::path& file, float crMin = 16.0f) {
        fs::create_directories(file.parent_path());
        CDataFile record(CDataFile::kGrade, 1, plat::ToU16(file));
        record.ResizeElementSlots();
        record.SetFirstValue(24, crMin);
        record.SetSecondValue(24, 18.0f);
        ASSERT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kGrade));
    }
    static std::vector<QString> Items(QListWidget* list) {
        std::vector<QString> items;
        for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text());
        return items;
    }
    // Maps each path under the folder to its content, or to a marker for a directory. Comparing
    // two maps then finds a file added, removed or changed, while dates kept by the file system
    // play no part. The folder must exist, as the iterator throws otherwise.
    static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] =
                entry.is_directory() ? "<folder>" : std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    void ChooseCsv(const fs::path& csv) {
        // The path is captured by value because the chooser stays set until TearDown, when the
        // test's own variable is already gone.
        SetFileChooser([csv](QWidget*, const FileChoice&) { return std::optional<std::u16string>(plat::ToU16(csv)); });
    }

    PageContext context_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
    // `lib_` holds one folder for each grade library and `standards_` one for each standard
    // library, both below `settings_`.
    fs::path settings_, lib_, standards_;
};

TEST_F(LibraryPagesTest, TheContainerLinksTheEditorToItsSubPages) {
    CEditLibrary* editor = OpenEditor();
    EXPECT_EQ(editor->m_namePage, Name());
    EXPECT_EQ(editor->m_selectPage, Selection());
    EXPECT_EQ(editor->m_editorPage, Page<CGridEditDlg>(26));
    EXPECT_EQ(Selection()->m_namePage, Name());
    // The selection embedded in the editor is a page object of its own, apart from page 25, so its
    // link to the name page is checked separately.
    EXPECT_EQ(editor->EmbeddedSelection()->m_namePage, Name());
    EXPECT_EQ(Items(editor->List()), (std::vector<QString>{"Standard", "User1", "User2", "User3"}));
}

// Mode 0: the checks in order, then a new record of that name opened in the record editor.
TEST_F(LibraryPagesTest, ANewRecordsNameIsCheckedThenOpenedInTheEditor) {
    CEditLibrary* editor = OpenEditor();
    // This record is what "aisi 316" collides with further down.
    WriteGrade(lib_ / "User1" / "AISI 316.grd");
    SelectRow("User1");
    // `expectBox` is a string number written as text and turned into a number by atoi, which lets
    // "" stand for no box. String 143 refuses a name and keeps page 24 open. String 142 asks about
    // a name already taken: No returns to page 23, and Yes opens the record on page 26.
    const struct {
        const char* typed;
        int answer;
        const char* expectBox;  // "" for none
        int pageAfter;
        const char* opened;     // the record the editor was given, "" for none
    } cases[] = {
        {"", IDYES, "143", 24, ""},
        {"  ", IDYES, "143", 24, ""},
        {"a/b", IDYES, "143", 24, ""},
        {"Bad?", IDYES, "143", 24, ""},
        {"SS.316", IDYES, "143", 24, ""},
        {"aisi 316", IDNO, "142", 23, ""},             // another case is the same grade
        {"aisi 316", IDYES, "142", 26, "AISI 316.grd"},  // and replacing it opens that record
        {" Новая марка ", IDYES, "", 26, "Новая марка.grd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The record opened by the case before is let go, so a null Record() after a refusal shows
        // that this case opened nothing.
        Page<CGridEditDlg>(26)->ReleaseRecord();
        ResetBoxes();
        // An answer is queued in every case, needed or not; one left over goes away with the
        // prompter at the next ResetBoxes.
        prompter_->Answer(c.answer);
        Click(editor, CEditLibrary::kAdd);
        ASSERT_EQ(GetCurrentSetupPageIndex(), 24);
        EXPECT_EQ(editor->m_nMode, CEditLibrary::kAddRecord);
        EXPECT_EQ(Name()->m_caption, S(140));
        Commit(QString::fromUtf8(c.typed));
        const std::vector<std::u16string> boxes = Boxes();
        if (*c.expectBox) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], S(std::atoi(c.expectBox)));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(GetCurrentSetupPageIndex(), c.pageAfter);
        CDataFile* record = Page<CGridEditDlg>(26)->Record();
        if (*c.opened) {
            ASSERT_NE(record, nullptr);
            // The file name shows which spelling won: "aisi 316" opens the existing "AISI
            // 316.grd", and " Новая марка " loses its outer blanks.
            EXPECT_EQ(fs::path(plat::FromU16(record->GetPath())).filename().string(), c.opened);
        } else {
            EXPECT_EQ(record, nullptr);
        }
        // A case may end on page 23, 24 or 26. Each next one has to start from the editor, with
        // "User1" chosen again because entering the page goes back to the first row.
        if (GetCurrentSetupPageIndex() != 23) Settings()->OpenPage(23, 0, 0, nullptr);
        SelectRow("User1");
    }
}

TEST_F(LibraryPagesTest, RenamingAUserLibraryMovesItsFolderAndStoresItsNameInTheMode) {
    CEditLibrary* editor = OpenEditor();
    WriteGrade(lib_ / "User3" / "Mine.grd");
    SelectRow("User3");
    // Refused: a name with bad characters, and the name of another library in any letter case.
    for (const auto& [typed, box] : {std::pair{"a:b", 143}, std::pair{"user1", 164}, std::pair{"STANDARD", 164}}) {
        ResetBoxes();
        SelectRow("User3");  // each return to the page selects its first row again
        Click(editor, CEditLibrary::kRename);
        Commit(QString::fromUtf8(typed));
        ASSERT_EQ(Boxes(), std::vector<std::u16string>{S(box)}) << typed;
        EXPECT_EQ(GetCurrentSetupPageIndex(), 24);
        EXPECT_TRUE(fs::exists(lib_ / "User3" / "Mine.grd"));
        // A refused name leaves page 24 open, so it is cancelled to return to the editor for the
        // next name.
        Click(Name(), CLibInputDlg::kCancel);
    }
    ResetBoxes();
    SelectRow("User3");
    Click(editor, CEditLibrary::kRename);
    Commit(QStringLiteral("Мои"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(GetCurrentSetupPageIndex(), 23);
    // "Mine.grd" under the new name shows that the folder was moved with its content, and not that
    // an empty one was created.
    EXPECT_TRUE(fs::exists(lib_ / "Мои" / "Mine.grd"));
    EXPECT_EQ(Name()->m_previousName, u"User3");
    EXPECT_EQ(Name()->m_enteredName, u"Мои");
    // The third row: "username3" of the mode, saved with it.
    QelPtr<QelMode> mode = context_.CurrentMode();
    // With "Standard" as row 0, "User3" stands at row 3, the number used in the key.
    EXPECT_EQ(mode->GetSettingText(u"user", u"gradelibrary", u"username3", u""), u"Мои");
    EXPECT_EQ(Items(editor->List()), (std::vector<QString>{"Standard", "User1", "User2", "Мои"}));
    EXPECT_FALSE(fs::exists(lib_ / "User3"));
    // The factory library is not renamed, in any letter case of its name.
    SelectRow("Standard");
    EXPECT_FALSE(Enabled(editor, CEditLibrary::kRename));
    ResetBoxes();
    // The disabled button would ignore a click, so the handler is called directly. It has to
    // refuse the factory library by itself, with string 161 and without leaving page 23.
    editor->OnRename();
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(161)});
    EXPECT_EQ(GetCurrentSetupPageIndex(), 23);
}

TEST_F(LibraryPagesTest, AFailedLibraryMoveChangesNoSettingAndNoList) {
    CEditLibrary* editor = OpenEditor();
    SelectRow("User2");
    Click(editor, CEditLibrary::kRename);
    // Removed after the name page was opened and before the name is confirmed, so the name passes
    // its checks and only the move can fail.
    fs::remove_all(lib_ / "User2");  // gone meanwhile: the move fails
    Commit(QStringLiteral("Другая"));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(9361)});
    // A failed move has to end like a cancelled entry. Were the new name stored before the move,
    // the mode would point to a folder "Другая" that does not exist.
    EXPECT_EQ(Name()->m_nResult, CSetupBaseFormView::kResultCancelled);
    EXPECT_EQ(context_.CurrentMode()->GetSettingText(u"user", u"gradelibrary", u"username2", u""), u"User2");
    EXPECT_FALSE(fs::exists(lib_ / "Другая"));
}

// Mode 2 from page 25: the record file moves with its alert text; the same name in another
// case moves nothing.
TEST_F(LibraryPagesTest, RenamingARecordMovesItsFileAndItsAlertText) {
    WriteGrade(lib_ / "User1" / "Old.grd");
    WriteGrade(lib_ / "User1" / "Taken.grd");
    auto* manager = static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true));
    // The alert text is written and read by the record's path, so a rename that moved only the
    // file would leave the text behind under the old name.
    manager->SetGradeAlertText(plat::ToU16(lib_ / "User1" / "Old.grd").c_str(), u"Проверьте Mo");
    CEditLibrary* editor = OpenEditor();
    SelectRow("User1");
    Click(editor, CEditLibrary::kEditExisting);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 25);
    CSelectGradeDlg* page = Selection();
    // The order matters: the first three cases leave "Old.grd" where it is, and only the last one
    // renames it. A `box` of 0 means no box. "taken" collides with "Taken.grd", while "OLD" is the
    // record's own name in another case, so it is accepted and moves nothing.
    const struct {
        const char* typed;
        int box;
        int pageAfter;
        const char* file;
    } cases[] = {
        {"a*b", 179, 24, "Old.grd"},
        {"taken", 178, 24, "Old.grd"},
        {"OLD", 0, 25, "Old.grd"},
        {"New.txt", 0, 25, "New.grd"},  // a typed extension is dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetBoxes();
        // The row is looked up by the name the record has on disk at this moment, "Old" until the
        // last case has run.
        const auto rows =
            page->List()->findItems(fs::exists(lib_ / "User1" / "Old.grd") ? "Old" : "New", Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        page->List()->setCurrentItem(rows.front());
        Click(page, CSelectGradeDlg::kRename);
        ASSERT_EQ(GetCurrentSetupPageIndex(), 24);
        Commit(QString::fromUtf8(c.typed));
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::u16string>{S(c.box)} : std::vector<std::u16string>{});
        EXPECT_EQ(GetCurrentSetupPageIndex(), c.pageAfter);
        EXPECT_TRUE(fs::exists(lib_ / "User1" / c.file));
        // After a refusal the name page is cancelled, and page 25 is reached again by way of the
        // editor, with its library chosen anew.
        if (c.pageAfter == 24) {
            Click(Name(), CLibInputDlg::kCancel);
            SelectRow("User1");
            Click(editor, CEditLibrary::kEditExisting);
        }
    }
    EXPECT_EQ(Items(page->List()), (std::vector<QString>{"New", "Taken"}));
    // The renamed record has to stay current, and the delete further down relies on it because it
    // selects no row.
    EXPECT_EQ(page->List()->currentItem()->text(), "New");
    std::u16string text;
    manager->GetGradeAlertText(plat::ToU16(lib_ / "User1" / "New.grd").c_str(), text);
    EXPECT_EQ(text, u"Проверьте Mo");
    manager->GetGradeAlertText(plat::ToU16(lib_ / "User1" / "Old.grd").c_str(), text);
    // Text left under the old path would reappear on a new record that happened to be named "Old".
    EXPECT_EQ(text, u"");
    // A delete takes the text along.
    ResetBoxes();
    prompter_->Answer(IDYES);
    Click(page, CSelectGradeDlg::kDelete);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{plat::Format(S(174).c_str(), u"New")});
    EXPECT_FALSE(fs::exists(lib_ / "User1" / "New.grd"));
    manager->GetGradeAlertText(plat::ToU16(lib_ / "User1" / "New.grd").c_str(), text);
    EXPECT_EQ(text, u"");
}

TEST_F(LibraryPagesTest, ANewStandardLibraryAnswersAsTheNamePageSays) {
    fs::create_directories(standards_ / "Fe");
    CEditLibrary* editor = OpenEditor(true);
    // `result` is the answer code kept by the name page: 1 OK, 2 Cancel, 6 Yes, 7 No. "fe" and
    // "FE" both meet the existing "Fe", since case is ignored; Cancel stays on page 24, while Yes
    // and No return to the editor without a new folder. An empty name and a new one both give 1,
    // so only the page and the folder tell them apart.
    const struct {
        const char* typed;
        int answer;
        int result;
        int pageAfter;
        bool created;
    } cases[] = {
        {"", IDYES, 1, 24, false},
        {"fe", IDCANCEL, 2, 24, false},
        {"FE", IDYES, 6, 23, false},
        {"FE", IDNO, 7, 23, false},
        {"Al", IDYES, 1, 23, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetBoxes();
        prompter_->Answer(c.answer);
        Click(editor, CEditLibrary::kImport);  // "Новая биб-ка" in this mode
        ASSERT_EQ(GetCurrentSetupPageIndex(), 24);
        Commit(QString::fromUtf8(c.typed));
        EXPECT_EQ(Name()->m_nResult, c.result);
        EXPECT_EQ(GetCurrentSetupPageIndex(), c.pageAfter);
        // Checked in each case, so that "Al" is seen to appear with the last name only and not
        // with a refused or repeated one.
        EXPECT_EQ(fs::is_directory(standards_ / "Al"), c.created);
        if (c.pageAfter == 24) Click(Name(), CLibInputDlg::kCancel);
    }
    EXPECT_EQ(Items(editor->List()), (std::vector<QString>{"Al", "Fe"}));
    EXPECT_EQ(editor->List()->currentItem()->text(), "Al");
}

TEST_F(LibraryPagesTest, DeletingAStandardLibraryRemovesItsFolderAndSelectsTheNextRow) {
    for (const char* name : {"A", "B", "C"}) {
        fs::create_directories(standards_ / name);
        std::ofstream(standards_ / name / "S1.asy2") << "x";
    }
    CEditLibrary* editor = OpenEditor(true);
    ASSERT_EQ(Items(editor->List()), (std::vector<QString>{"A", "B", "C"}));
    editor->List()->setCurrentRow(0);
    // No is answered first, to show that the folder and its standard are left alone until the user
    // agrees.
    prompter_->Answer(IDNO);
    Click(editor, CEditLibrary::kExport);  // "Удалить биб-ку"
    EXPECT_TRUE(fs::exists(standards_ / "A" / "S1.asy2"));
    prompter_->Answer(IDYES);
    Click(editor, CEditLibrary::kExport);
    EXPECT_FALSE(fs::exists(standards_ / "A"));
    EXPECT_EQ(Items(editor->List()), (std::vector<QString>{"B", "C"}));
    EXPECT_EQ(editor->List()->currentItem()->text(), "B");
    // The list row and m_currentLibrary are separate state. After "A" is gone, "B" moves up to row
    // 0, and both have to name it.
    EXPECT_EQ(editor->m_currentLibrary, u"B");
    // A folder that cannot be moved aside stays whole, with a message.
    fs::rename(standards_ / "B", standards_ / "B.x");
    ResetBoxes();
    prompter_->Answer(IDYES);
    Click(editor, CEditLibrary::kExport);
    EXPECT_EQ(Boxes().back(), S(9362));
    fs::rename(standards_ / "B.x", standards_ / "B");
    EXPECT_TRUE(fs::exists(standards_ / "B" / "S1.asy2"));
    // The loop only counts. Each pass deletes whatever stands in row 0, first "B" and then "C",
    // until the list is empty.
    for (const char* name : {"B", "C"}) {
        editor->List()->setCurrentRow(0);
        prompter_->Answer(IDYES);
        Click(editor, CEditLibrary::kExport);
        (void)name;
    }
    EXPECT_EQ(editor->List()->count(), 0);
}

// An empty standard list: no row, and of the buttons only "new library".
TEST_F(LibraryPagesTest, TheButtonsFollowTheSelectedRow) {
    CEditLibrary* editor = OpenEditor(true);
    // SetUp has removed the standards folder, so the list is empty without further preparation.
    ASSERT_EQ(editor->List()->count(), 0);
    for (int id : {CEditLibrary::kAdd, CEditLibrary::kRename, CEditLibrary::kExport})
        EXPECT_FALSE(Enabled(editor, id)) << id;
    EXPECT_TRUE(Enabled(editor, CEditLibrary::kImport));
    // In this mode the button is hidden, not just disabled, which is why its visibility is asked
    // for.
    EXPECT_FALSE(FindControl<QWidget>(editor, CEditLibrary::kEditExisting)->isVisibleTo(editor));
    // Grade mode: the factory library has no add and no rename, a user library has both.
    OpenEditor(false);
    SelectRow("Standard");
    EXPECT_FALSE(Enabled(editor, CEditLibrary::kAdd));
    EXPECT_FALSE(Enabled(editor, CEditLibrary::kRename));
    EXPECT_TRUE(Enabled(editor, CEditLibrary::kExport));
    SelectRow("User2");
    for (int id : {CEditLibrary::kAdd, CEditLibrary::kRename, CEditLibrary::kEditExisting, CEditLibrary::kExport,
                   CEditLibrary::kImport})
        EXPECT_TRUE(Enabled(editor, id)) << id;
    // Select-only, as the analysis page opens it: only the edit-existing button, as "Выбрать марку".
    OpenEditor(false, true);
    for (int id : {CEditLibrary::kAdd, CEditLibrary::kRename, CEditLibrary::kExport, CEditLibrary::kImport})
        EXPECT_FALSE(FindControl<QWidget>(editor, id)->isVisibleTo(editor)) << id;
    EXPECT_EQ(FindControl<QAbstractButton>(editor, CEditLibrary::kEditExisting)->text(), Q(S(448)));
}

TEST_F(LibraryPagesTest, ALibraryOf600GradesTakesNoMore) {
    CEditLibrary* editor = OpenEditor();
    fs::create_directories(lib_ / "User1");
    // The files hold a single "x" and no record, so the limit has to come from the number of files
    // and not from grades that load.
    for (int i = 0; i < 599; ++i) std::ofstream(lib_ / "User1" / ("g" + std::to_string(i) + ".grd")) << "x";
    for (int count : {599, 600}) {
        SCOPED_TRACE(count);
        // The 600th file is added in the second pass only. With 599 the name page opens; with 600
        // the editor stays and shows string 139.
        if (count == 600) std::ofstream(lib_ / "User1" / "last.grd") << "x";
        // Opening the page again leaves page 24 after the first pass and shows the folder with its
        // new number of files.
        Settings()->OpenPage(23, 0, 0, nullptr);
        SelectRow("User1");
        ResetBoxes();
        Click(editor, CEditLibrary::kAdd);
        EXPECT_EQ(GetCurrentSetupPageIndex(), count == 600 ? 23 : 24);
        EXPECT_EQ(Boxes(), count == 600 ? std::vector<std::u16string>{S(139)} : std::vector<std::u16string>{});
    }
}

// A factory record changed shows "*", deletes as "Revert" and comes back pristine.
TEST_F(LibraryPagesTest, AModifiedFactoryRecordIsRevertedToTheShippedOne) {
    const fs::path record = lib_ / "Standard" / "AISI 316.grd";
    CEditLibrary* editor = OpenEditor();
    SelectRow("Standard");
    Click(editor, CEditLibrary::kEditExisting);
    CSelectGradeDlg* page = Selection();
    ASSERT_TRUE(fs::exists(record));
    // Taken before the record is changed; the last check of the test compares against it.
    const auto pristine = Snapshot(lib_ / "Standard");
    // A lower limit of 15 instead of 16 makes the record differ from the shipped one. The file
    // changes behind the page, so SetLibrary is called next to read the folder again and mark the
    // row with a star.
    WriteGrade(record, 15.0f);
    page->SetLibrary(u"lib/Standard");
    // With MatchExactly the star is an ordinary character and not a wildcard, so only the marked
    // row is found.
    page->List()->setCurrentItem(page->List()->findItems("AISI 316*", Qt::MatchExactly).front());
    page->EnterPage();
    EXPECT_FALSE(FindControl<QWidget>(page, CSelectGradeDlg::kRename)->isEnabled());
    EXPECT_EQ(FindControl<QAbstractButton>(page, CSelectGradeDlg::kDelete)->text(), "Revert");
    EXPECT_TRUE(Enabled(page, CSelectGradeDlg::kDelete));
    prompter_->Answer(IDYES);
    Click(page, CSelectGradeDlg::kDelete);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{plat::Format(S(681).c_str(), u"AISI 316")});
    EXPECT_FALSE(page->List()->findItems("AISI 316", Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(page->List()->findItems("AISI 316*", Qt::MatchExactly).isEmpty());
    // Back as shipped; only its date may differ.
    CDataFile back(CDataFile::kGrade, 0, plat::ToU16(record));
    back.OpenRead();
    ASSERT_TRUE(back.Load());
    // 16 again and not the 15 written above: the content has come back, and not only the star has
    // gone.
    EXPECT_EQ(back.GetFirstValue(24), 16.0f);
    // An unmodified factory record offers no revert.
    page->List()->setCurrentRow(0);
    page->EnterPage();
    EXPECT_FALSE(Enabled(page, CSelectGradeDlg::kDelete));
    // An equal number of entries shows that the revert left no additional file in the factory
    // library.
    EXPECT_EQ(Snapshot(lib_ / "Standard").size(), pristine.size());
}

TEST_F(LibraryPagesTest, TheSinkShowsTheFirstErrorOnlyAndAnswersItsQuestions) {
    CEditLibrary* editor = OpenEditor();
    // With the flag cleared the first error shows its box. The second finds an error already shown
    // and stays silent, though both calls return 1.
    editor->m_bErrorShown = false;
    EXPECT_EQ(GradeMgrCallback(static_cast<GradeMgrHelper*>(editor), kCallbackError, nullptr), 1);
    EXPECT_EQ(GradeMgrCallback(static_cast<GradeMgrHelper*>(editor), kCallbackError, nullptr), 1);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(684)});
    ResetBoxes();
    // Through a real import: two bad rows, the first answered Yes, the second No.
    const fs::path csv = settings_ / "two-bad.csv";
    std::ofstream(csv, std::ios::binary) << "Grade,Element,Minimum,Maximum,Beams,Smart,Times,Threshold,Alert\r\n"
                                            "A,Fe,5,2,3,0,,-1,\r\nB,Xx,1,2,3,0,,-1,\r\nC,Cu,1,2,3,0,,-1,\r\n";
    fs::create_directories(lib_ / "User1");
    // An existing record gives the comparison something to lose: stopping the import must leave
    // earlier grades as they were.
    WriteGrade(lib_ / "User1" / "Kept.grd");
    const auto before = Snapshot(lib_ / "User1");
    ChooseCsv(csv);
    SelectRow("User1");
    prompter_->Answer(IDYES);
    prompter_->Answer(IDNO);
    Click(editor, CEditLibrary::kImport);
    const std::vector<std::u16string> boxes = Boxes();
    // Two refused rows, each with its question, and then the closing box. Row C adds none.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].rfind(u"two-bad.csv, строка 2\n\n", 0), 0u) << plat::ToUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(S(9720)), std::u16string::npos);
    EXPECT_EQ(boxes[1].rfind(u"two-bad.csv, строка 3\n\n", 0), 0u);
    EXPECT_EQ(boxes[2], S(683));
    EXPECT_EQ(Snapshot(lib_ / "User1"), before);
    // Into the factory library: asked first, and No leaves it untouched.
    ResetBoxes();
    SelectRow("Standard");
    const auto factory = Snapshot(lib_ / "Standard");
    // The chooser still returns "two-bad.csv", so if No were ignored, the import would go on and
    // raise further boxes.
    prompter_->Answer(IDNO);
    Click(editor, CEditLibrary::kImport);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{S(688)});
    EXPECT_EQ(Snapshot(lib_ / "Standard"), factory);
}

TEST_F(LibraryPagesTest, TheAlertTextIsStoredWhenTheEditIsLeft) {
    WriteGrade(lib_ / "User1" / "Mine.grd");
    CEditLibrary* editor = OpenEditor();
    SelectRow("User1");
    Click(editor, CEditLibrary::kEditExisting);
    CSelectGradeDlg* page = Selection();
    auto* edit = FindControl<QPlainTextEdit>(page, CSelectGradeDlg::kAlertEdit);
    ASSERT_NE(edit, nullptr);
    // "Mine.grd" has just been written with no alert text, so the edit shows string 618 in its
    // place.
    EXPECT_EQ(edit->toPlainText(), Q(S(618)));
    edit->setFocus();
    QCoreApplication::processEvents();
    edit->setPlainText(QStringLiteral("Сварка запрещена"));
    // The text is stored when the edit loses the focus. The event is sent by hand, because a
    // window in a test run may not get or lose the real focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
    std::u16string text;
    static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true))
        ->GetGradeAlertText(plat::ToU16(lib_ / "User1" / "Mine.grd").c_str(), text);
    EXPECT_EQ(text, u"Сварка запрещена");
}

TEST_F(LibraryPagesTest, ThePagesLayOutCleanlyAtBothSizes) {
    // The lists need rows for the layout check to cover their text, so one grade and one standard
    // are written before the pages are opened.
    WriteGrade(lib_ / "User1" / "Латунь Л63.grd");
    fs::create_directories(standards_ / "Fe");
    CDataFile standard(CDataFile::kElementTableWithUnits, 1, plat::ToU16(standards_ / "Fe" / "Fe-12.asy2"));
    standard.ResizeElementSlots();
    standard.SetFirstValue(26, 98.5f);
    ASSERT_TRUE(CGradeRecordBuilder::Write(standard, CDataFile::kElementTableWithUnits));
    OpenEditor();
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("library-editor-grades"));
    OpenEditor(true);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("library-editor-standards"));
    OpenEditor();
    SelectRow("User1");
    Click(Editor(), CEditLibrary::kRename);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("library-name-entry"));
    Click(Name(), CLibInputDlg::kCancel);
    Click(Editor(), CEditLibrary::kEditExisting);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("record-selection"));
}

// The analysis page's grade selection opens the editor select-only; its choice goes to page 29.
TEST_F(LibraryPagesTest, TheAnalysisPagesGradeSelectionOpensTheEditorToPickAGrade) {
    // Standards mode is switched on beforehand, so the check of StandardMode() below shows that
    // the analysis page's button turns it off.
    Editor()->SetStandardLibraryMode(true);
    auto* analysis = dialog_->PageAt(CMainDlg::kAnalysisPage);
    ASSERT_NE(analysis, nullptr);
    dialog_->ShowPage(CMainDlg::kAnalysisPage);
    auto* button = FindControl<QAbstractButton>(analysis, 1070);
    ASSERT_NE(button, nullptr);
    button->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetCurrentSetupPageIndex(), 23);
    EXPECT_TRUE(Editor()->SelectOnly());
    EXPECT_FALSE(Editor()->StandardMode());
    EXPECT_EQ(Editor()->m_nMode, 0) << "action 3 has no completion and is cleared on entry";
}

// An imported grade is listed on page 25 and, its library in use, matched by the next test.
TEST_F(LibraryPagesTest, AnImportedGradeIsListedAndMatchedByTheNextSimulatedTest) {
    QelSystem* system = context_.system;
    // With the factory library disabled, a shipped grade cannot take the match for this sample,
    // which leaves it to the imported one.
    ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"GradeLibraries", u"user", u"Disabled", u"Standard", true)));
    // The seed is fixed so that the simulated test gives the same result on each run.
    for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"5"}, std::pair{u"Sample", u"SS 316"}})
        ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", key, value, true)));
    const fs::path csv = settings_ / "import.csv";
    // Starts with a UTF-8 byte order mark and separates fields with semicolons, both of which the
    // import has to cope with. The quoted alert text contains a semicolon that must stay inside
    // its field. Only the first row names the grade; the six rows after it add an element each, so
    // seven rows count as one imported grade.
    std::ofstream(csv, std::ios::binary) << "\xEF\xBB\xBFGrade;Element;Minimum;Maximum;Beams;Smart;Times;Threshold;Alert\r\n"
                                            "Импорт 316;Cr;16;18;3;0;;-1;\"Импортирована; проверить\"\r\n"
                                            ";Ni;11;13;;;;;\r\n;Mo;2;3;;;;;\r\n;Mn;0;2;;;;;\r\n;Si;0;1;;;;;\r\n"
                                            ";Cu;0;1;;;;;\r\n;Fe;60;75;;;;;\r\n";
    CEditLibrary* editor = OpenEditor();
    SelectRow("User2");
    ChooseCsv(csv);
    Click(editor, CEditLibrary::kImport);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], u"Импорт завершен \n1 импортировано, 0 Пропущено");
    // No row is selected again, so the list on page 25 also shows that "User2" stayed chosen
    // through the import.
    Click(editor, CEditLibrary::kEditExisting);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 25);
    EXPECT_EQ(Items(Selection()->List()), std::vector<QString>{"Импорт 316"});
    EXPECT_EQ(FindControl<QPlainTextEdit>(Selection(), CSelectGradeDlg::kAlertEdit)->toPlainText(),
              "Импортирована; проверить");

    // The test runs in the same process right after the import, so a match shows that the new
    // grade is taken up without a restart.
    const std::vector<QelPtr<QelAnalysisResult>> got = RunSimulatedTest(u"SS 316");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->GetMatchGradeName(0), u"Импорт 316");
}

// A model with standards of two libraries, "Fe" and "Al", each with a standard "Fe-12", and a
// standard of "Fe" named like its library; a shot of each "Fe" standard.
class StandardStepsTest : public LibraryPagesTest {
protected:
    void SetUp() override {
        LibraryPagesTest::SetUp();
        // Both calibration files are removed and written anew, because the settings folder is
        // shared and the tests below change or damage them.
        for (const char* name : {"EmpCalProcLib.dat", "EmpCalShotLib1.dat"}) fs::remove(settings_ / name);
        for (const fs::path& file : {standards_ / "Fe" / "Fe-12.asy2", standards_ / "Al" / "Fe-12.asy2", standards_ / "Fe" / "Fe.asy2"}) {
            fs::create_directories(file.parent_path());
            CDataFile standard(CDataFile::kElementTableWithUnits, 1, plat::ToU16(file));
            standard.ResizeElementSlots();
            standard.SetFirstValue(26, 88.0f);
            ASSERT_TRUE(CGradeRecordBuilder::Write(standard, CDataFile::kElementTableWithUnits));
        }
        CCalibrationProcedureLibrary procedures;
        procedures.m_filePath = plat::ToU16(settings_ / "EmpCalProcLib.dat");
        // The library takes ownership of the procedure and returns a plain pointer to it, which
        // can be used only while `procedures` lives. Curves and steps are added in the same way.
        CFactorSetProcedure* model = procedures.AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(u"Model"));
        CFactorSetCurve* curve = model->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Fe"));
        // "fe\Fe" is spelled unlike its folder "Fe", so a rename has to find the library part
        // without regard to case. Its standard is also called "Fe", so replacing the text wherever
        // it occurs would spoil the second part.
        for (const char16_t* step : {u"Fe\\Fe-12", u"Al\\Fe-12", u"fe\\Fe"})
            curve->AddAssociatedFactorStep(model->AddFactorSetStep(std::make_unique<CFactorSetStep>(step)));
        // The editor and the checks meet only through the files, so the model has to be saved
        // before a page works on it.
        ASSERT_TRUE(procedures.Save());
        CCalibrationShotLibrary shots;
        shots.m_filePath = plat::ToU16(settings_ / "EmpCalShotLib1.dat");
        for (const char16_t* name : {u"Fe\\Fe-12", u"Al\\Fe-12", u"Fe\\Fe"}) {
            auto shot = std::make_unique<CCalibrationShot>();
            shot->m_name = name;
            shots.AddCalibrationShot(std::move(shot));
        }
        ASSERT_TRUE(shots.Save());
    }
    // Reads the file afresh and lists the steps of the first procedure, then those tied to its
    // first curve with "curve " in front, so one comparison covers both. A missing procedure or
    // curve adds nothing. Load is checked with EXPECT, since ASSERT cannot be used in a function
    // that returns a value.
    std::vector<std::u16string> Steps() {
        CCalibrationProcedureLibrary procedures;
        procedures.m_filePath = plat::ToU16(settings_ / "EmpCalProcLib.dat");
        EXPECT_TRUE(procedures.Load());
        std::vector<std::u16string> steps;
        CFactorSetProcedure* model = procedures.GetFactorSetProcedure(0);
        for (int i = 0; model && i < model->GetNumberOfFactorSetSteps(); ++i) steps.push_back(model->GetFactorSetStep(i)->GetName());
        CFactorSetCurve* curve = model ? model->GetFactorSetCurve(0) : nullptr;
        for (int i = 0; curve && i < curve->GetNumberOfAssociatedFactorSteps(); ++i)
            steps.push_back(u"curve " + curve->GetAssociatedFactorStep(i)->GetName());
        return steps;
    }
    // Loads the shots from disk on each call, so the names are those saved by the last action and
    // not the ones held when the test began.
    std::vector<std::u16string> Shots() {
        CCalibrationShotLibrary shots;
        shots.m_filePath = plat::ToU16(settings_ / "EmpCalShotLib1.dat");
        EXPECT_TRUE(shots.Load());
        std::vector<std::u16string> names;
        for (int i = 0; i < shots.GetNumberOfCalibrationShots(); ++i) names.push_back(shots.GetCalibrationShot(i)->GetName());
        return names;
    }
};

TEST_F(StandardStepsTest, RenamingAStandardLibraryRenamesOnlyTheLibraryPartOfItsSteps) {
    CEditLibrary* editor = OpenEditor(true);
    SelectRow("Fe");
    Click(editor, CEditLibrary::kRename);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 24);
    Commit(QStringLiteral("Steel"));
    EXPECT_EQ(GetCurrentSetupPageIndex(), 23);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(fs::exists(standards_ / "Steel" / "Fe-12.asy2"));
    // Three steps and three curve references: "Fe\Fe-12" becomes "Steel\Fe-12", and "fe\Fe"
    // becomes "Steel\Fe" with its second part kept. "Al\Fe-12" does not change, although its
    // standard has the same name. The curve entries must change with the steps, or they would name
    // steps that no longer exist.
    EXPECT_EQ(Steps(), (std::vector<std::u16string>{u"Steel\\Fe-12", u"Al\\Fe-12", u"Steel\\Fe", u"curve Steel\\Fe-12",
                                                    u"curve Al\\Fe-12", u"curve Steel\\Fe"}));
    // The shots carry the same library and standard names, so a rename has to reach their file as
    // well.
    EXPECT_EQ(Shots(), (std::vector<std::u16string>{u"Steel\\Fe-12", u"Al\\Fe-12", u"Steel\\Fe"}));
    // No mode text is written for a standard library.
    EXPECT_EQ(context_.CurrentMode()->GetSettingText(u"user", u"gradelibrary", u"username0", u"none"), u"none");
    EXPECT_EQ(editor->m_currentLibrary, u"Steel");
}

TEST_F(StandardStepsTest, DeletingAStandardLibraryRemovesExactlyItsSteps) {
    CEditLibrary* editor = OpenEditor(true);
    SelectRow("Fe");
    prompter_->Answer(IDYES);
    Click(editor, CEditLibrary::kExport);  // "Удалить биб-ку"
    EXPECT_FALSE(fs::exists(standards_ / "Fe"));
    // Al's "Fe-12" stays: the whole reference counts, not the bare name.
    EXPECT_EQ(Steps(), (std::vector<std::u16string>{u"Al\\Fe-12", u"curve Al\\Fe-12"}));
    EXPECT_EQ(Shots().size(), 3u) << "the shots are kept";
    EXPECT_EQ(Items(editor->List()), std::vector<QString>{"Al"});
}

TEST_F(StandardStepsTest, WithoutTheCalibrationLibrariesADeleteSaysSoAndARefusedLibraryKeepsTheFolder) {
    // The file is there but cannot be read as a library, which is a different case from the
    // missing file further down.
    std::ofstream(settings_ / "EmpCalProcLib.dat", std::ios::binary) << "not a library";
    CEditLibrary* editor = OpenEditor(true);
    SelectRow("Fe");
    prompter_->Answer(IDYES);
    Click(editor, CEditLibrary::kExport);
    EXPECT_TRUE(fs::exists(standards_ / "Fe" / "Fe-12.asy2")) << "a library that does not read changes nothing";
    // Only the start of the box is compared, so that further text may follow string 9362.
    EXPECT_EQ(Boxes().back().rfind(S(9362), 0), 0u);
    // With the file gone there are no steps to remove, so the same delete now goes through, and
    // the box reports the missing file.
    fs::remove(settings_ / "EmpCalProcLib.dat");
    ResetBoxes();
    SelectRow("Fe");
    prompter_->Answer(IDYES);
    Click(editor, CEditLibrary::kExport);
    EXPECT_FALSE(fs::exists(standards_ / "Fe"));
    EXPECT_EQ(Boxes().back(), u"No EmpCalProcLib*.dat file");
}

}  // namespace
