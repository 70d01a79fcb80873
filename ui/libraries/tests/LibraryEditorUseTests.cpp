// The library editor as a user works it: the file dialogs its export and import ask for, the
// README's own CSV example imported with its six beam pairs and a refused row told in Russian
// with the question that belongs to it, and the calibration-standard editor (a standard added,
// the composition pane after "Назад" and after "Новая биб-ка"), and every element offered for a
// grade record.
#include "LibraryPagesFixture.h"
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "libraries/EditLibrary.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "pages/FileChooser.h"
#include "pages/GridCtrl.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace libpages;
using plat::gui::FindControl;

class LibraryEditorUseTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() {
        SetUpPages({{CEditLibrary::kPageIndex, CreateSetupPage<CEditLibrary>},
                    {CLibInputDlg::kPageIndex, CreateSetupPage<CLibInputDlg>},
                    {CSelectGradeDlg::kPageIndex, CreateSetupPage<CSelectGradeDlg>},
                    {CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>}});
    }
    static void TearDownTestSuite() { TearDownPages(); }
    void SetUp() override {
        LibraryPagesTest::SetUp();
        settings_ = fs::path(std::getenv("QUELVA_SETTINGS"));
        // The list itself is not used. The call is made for its effect, to have the shipped
        // library in place before the folders below are changed.
        QelPtr<QelGradeLibraryList> list;
        static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true))->GetGradeLibraryList(list.Out());
        // Removing and then creating leaves both libraries present but empty, so no grade from
        // before turns up in a list or collides with a typed name.
        for (const char* name : {"User1", "User2"}) {
            fs::remove_all(settings_ / "lib" / name);
            fs::create_directories(settings_ / "lib" / name);
        }
        fs::remove_all(settings_ / "CalStdlib");
        // The starting point of the standards test: library "Fe" with one standard, "Fe-12", whose
        // slot 26 holds 88.0 and shows in the pane as the row "Fe".
        WriteStandard(settings_ / "CalStdlib" / "Fe" / "Fe-12.asy2", 88.0f);
    }
    void TearDown() override {
        // The chooser outlives the test body, and a test's lambda may hold a reference to one of
        // its locals, as the one filling `asked` does. It is dropped here so that nothing can call
        // it later.
        SetFileChooser(nullptr);
        LibraryPagesTest::TearDown();
    }
    // Writes a standard through the program's own record classes. The return type has to be void
    // for ASSERT_TRUE; a failed write ends only this helper, and the caller goes on with the
    // failure recorded.
    static void WriteStandard(const fs::path& file, float iron) {
        fs::create_directories(file.parent_path());
        CDataFile standard(CDataFile::kElementTableWithUnits, 1, plat::ToU16(file));
        standard.ResizeElementSlots();
        standard.SetFirstValue(26, iron);
        ASSERT_TRUE(CGradeRecordBuilder::Write(standard, CDataFile::kElementTableWithUnits));
    }
    CEditLibrary* Editor() const { return dynamic_cast<CEditLibrary*>(Settings()->Page(CEditLibrary::kPageIndex)); }
    // The two mode settings come before OpenPage, so the page is already in the wanted mode when
    // it is entered. Events are processed before returning, so a test reads the page after its
    // pending updates have run.
    CEditLibrary* OpenEditor(bool standards) {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Editor()->SetStandardLibraryMode(standards);
        Editor()->SetSelectMode(false, false);
        Settings()->OpenPage(CEditLibrary::kPageIndex, 0, 0, nullptr);
        QCoreApplication::processEvents();
        return Editor();
    }
    // Exactly one row must carry the text. With none, the assertion returns before front() is
    // reached on an empty list; with two, the choice would be ambiguous.
    void SelectRow(QListWidget* list, const QString& text) {
        const auto rows = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << text.toStdString();
        list->setCurrentItem(rows.front());
        QCoreApplication::processEvents();
    }
    // Types a name on page 24 and presses its OK.
    void Commit(const QString& text) {
        auto* name = Settings()->Page(CLibInputDlg::kPageIndex);
        // Without this check a click that failed to open the name page would go unnoticed, and the
        // text would be typed into a page that is not shown.
        ASSERT_EQ(Shown(), CLibInputDlg::kPageIndex);
        Type(name, CLibInputDlg::kEdit, text);
        Click(name, CLibInputDlg::kOk);
    }
    static QStringList Items(QListWidget* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
    // The composition pane's shown element rows (non-empty element cells).
    static QStringList CompositionElements(CGridEditDlg* pane) {
        QStringList elements;
        // Column 0 holds the element symbol. Empty cells are skipped, so a pane without a record
        // gives an empty list whatever its row count.
        for (int row = 0; row < pane->Grid()->rowCount(); ++row)
            if (const QString cell = pane->Grid()->CellText(row, 0); !cell.isEmpty()) elements << cell;
        return elements;
    }

    fs::path settings_;
};

}  // namespace

TEST_F(LibraryEditorUseTest, ExportAsksASaveDialogAndImportAnOpenDialogWithTheirFlags) {
    std::vector<FileChoice> asked;
    // Answering nullopt is what a user's Cancel gives, so the requests are recorded while no file
    // is chosen for either action.
    SetFileChooser([&](QWidget*, const FileChoice& choice) -> std::optional<std::u16string> {
        asked.push_back(choice);
        return std::nullopt;
    });
    CEditLibrary* editor = OpenEditor(false);
    SelectRow(editor->List(), QStringLiteral("User1"));
    Click(editor, CEditLibrary::kExport);
    Click(editor, CEditLibrary::kImport);
    // The loop below relies on the click order: index 0 is the export request and index 1 the
    // import request.
    ASSERT_EQ(asked.size(), 2u);
    struct Case {
        bool open;
        unsigned flags;
    };
    // Only the import asks for an existing file, since a file to be written need not be there yet.
    const Case expected[] = {{false, file_flags::kHideReadOnly}, {true, file_flags::kHideReadOnly | file_flags::kFileMustExist}};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asked[i].open, expected[i].open);
        EXPECT_EQ(asked[i].flags, expected[i].flags);
        EXPECT_EQ(asked[i].fileName, u"\\my documents\\gradeLib_User1.csv");
        EXPECT_EQ(asked[i].folder, u"\\my documents\\");
    }
    EXPECT_TRUE(Boxes().empty()) << "a cancelled dialog says nothing";
}

TEST_F(LibraryEditorUseTest, TheReadmesExampleImportsAndARefusedRowIsToldInRussian) {
    const fs::path csv = settings_ / "example.csv";
    // As the README shows it, with a bad row after it.
    std::ofstream(csv, std::ios::binary)
        << "Grade,Element,Minimum,Maximum,Beams,Smart,Times,Threshold,Alert\r\n"
           "SS 316,Cr,16,18,3,0,2000/10000 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1,-1,\"Mo, check twice\"\r\n"
           ",Ni,10,14,,,,,\r\n"
           ",Fe,60,72,,,,,\r\n"
           "Bad 1,Fe,1,2,3,0,1/2 -1/-1 -1/-1 -1/-1 5/6,-1,\r\n";
    SetFileChooser([csv](QWidget*, const FileChoice&) { return std::optional<std::u16string>(plat::ToU16(csv)); });
    CEditLibrary* editor = OpenEditor(false);
    SelectRow(editor->List(), QStringLiteral("User1"));
    // The answer has to be queued before the click, because the question comes up while the click
    // is being handled.
    prompter_->Answer(plat::gui::IDYES);  // leave the bad grade out and go on
    Click(editor, CEditLibrary::kImport);
    const std::vector<std::u16string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The refused row: its file and line, its reason in Russian, and the question of an import.
    EXPECT_EQ(boxes[0].rfind(u"example.csv, строка 5\n\n", 0), 0u) << plat::ToUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(u"Times не"), std::u16string::npos) << plat::ToUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(context_.String(9720)), std::u16string::npos);
    EXPECT_EQ(boxes[0].find(u"Нет результатов совпадения"), std::u16string::npos);
    // The three rows of SS 316 count as one imported grade, and "Bad 1" is the one skipped.
    EXPECT_EQ(boxes[1], u"Импорт завершен \n1 импортировано, 1 Пропущено");
    // A separate record reads the file back, so the values checked are those on disk and not those
    // held by a page.
    CDataFile record(CDataFile::kGrade, 0, plat::ToU16(settings_ / "lib" / "User1" / "SS 316.grd"));
    record.OpenRead();
    ASSERT_TRUE(record.Load());
    record.Close();
    // Beams count from 1: the pair 2000/10000 becomes the minimum and maximum of beam 1, and -1/-1
    // leaves -1 for beam 2.
    EXPECT_EQ(record.GetMinTestTime(1), 2000);
    EXPECT_EQ(record.GetMaxTestTime(1), 10000);
    EXPECT_EQ(record.GetMinTestTime(2), -1);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("library-editor-after-import"));
}

TEST_F(LibraryEditorUseTest, AStandardIsAddedAndThePaneShowsOnlyTheChosenLibrarysStandard) {
    CEditLibrary* editor = OpenEditor(true);
    SelectRow(editor->List(), QStringLiteral("Fe"));
    CGridEditDlg* pane = editor->EmbeddedEditor();
    ASSERT_NE(pane->Record(), nullptr);
    EXPECT_EQ(CompositionElements(pane), QStringList{QStringLiteral("Fe")});
    EXPECT_TRUE(pane->Grid()->IsEditable());

    // "Добавить стандарт" is offered, and makes the standard in the chosen library.
    ASSERT_TRUE(Visible(editor, CEditLibrary::kAdd));
    ASSERT_TRUE(Enabled(editor, CEditLibrary::kAdd));
    EXPECT_EQ(Text(editor, CEditLibrary::kAdd), QString::fromStdU16String(context_.String(654)));
    Click(editor, CEditLibrary::kAdd);
    Commit(QStringLiteral("Fe-20"));
    EXPECT_EQ(Shown(), CEditLibrary::kPageIndex);
    EXPECT_TRUE(fs::exists(settings_ / "CalStdlib" / "Fe" / "Fe-20.asy2"));
    EXPECT_TRUE(Items(editor->EmbeddedSelection()->List()).contains(QStringLiteral("Fe-20")));

    // The pane's "Назад" lets the standard go: nothing is left to edit that could not be saved.
    SelectRow(editor->EmbeddedSelection()->List(), QStringLiteral("Fe-12"));
    ASSERT_NE(pane->Record(), nullptr);
    Click(pane, CGridEditDlg::kBackButton);
    EXPECT_EQ(pane->Record(), nullptr);
    EXPECT_FALSE(pane->Grid()->IsEditable());
    EXPECT_TRUE(CompositionElements(pane).isEmpty());
    EXPECT_TRUE(editor->EmbeddedSelection()->List()->selectedItems().isEmpty());

    // A new library: its pane shows no standard, not the previous library's.
    SelectRow(editor->EmbeddedSelection()->List(), QStringLiteral("Fe-12"));
    // The pane must be filled again at this point; otherwise its emptiness after the new library
    // could be left over from "Назад".
    ASSERT_FALSE(CompositionElements(pane).isEmpty());
    Click(editor, CEditLibrary::kImport);  // "Новая биб-ка"
    Commit(QStringLiteral("Ni"));
    ASSERT_EQ(Shown(), CEditLibrary::kPageIndex);
    ASSERT_EQ(editor->List()->currentItem()->text(), QStringLiteral("Ni"));
    EXPECT_EQ(pane->Record(), nullptr);
    EXPECT_TRUE(CompositionElements(pane).isEmpty());
    EXPECT_FALSE(pane->Grid()->IsEditable());
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("standards-editor-new-library"));
}

TEST_F(LibraryEditorUseTest, AGradeRecordOffersEveryElementFromHydrogenOn) {
    {
        // The inner block ends the record object's life before the pages open the same file. Slot
        // 24 gets 16 as its lower and 18 as its upper limit.
        CDataFile record(CDataFile::kGrade, 1, plat::ToU16(settings_ / "lib" / "User1" / "Mine.grd"));
        record.ResizeElementSlots();
        record.SetFirstValue(24, 16.0f);
        record.SetSecondValue(24, 18.0f);
        ASSERT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kGrade));
    }
    CEditLibrary* editor = OpenEditor(false);
    SelectRow(editor->List(), QStringLiteral("User1"));
    Click(editor, CEditLibrary::kEditExisting);
    auto* selection = dynamic_cast<CSelectGradeDlg*>(Settings()->Page(CSelectGradeDlg::kPageIndex));
    SelectRow(selection->List(), QStringLiteral("Mine"));
    Click(selection, CSelectGradeDlg::kSelect);
    ASSERT_EQ(Shown(), CGridEditDlg::kPageIndex);
    auto* page = dynamic_cast<CGridEditDlg*>(Settings()->Page(CGridEditDlg::kPageIndex));
    const std::vector<std::u16string>& offered = page->m_table.elementChoices;
    // 95 symbols and "LE" make 96. The count alone would not show a wrong symbol, so the first
    // entry and several others are looked up as well.
    EXPECT_EQ(offered.size(), 96u) << "1 to 95, then LE";
    for (const char16_t* symbol : {u"H", u"C", u"Na", u"Mg", u"Fe", u"Am", u"LE"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), symbol), offered.end()) << plat::ToUtf8(symbol);
    EXPECT_EQ(offered.front(), u"H");
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("grade-record-every-element"));
}

TEST_F(LibraryEditorUseTest, AfterANewGradeIsSavedItsLibraryStaysChosen) {
    CEditLibrary* editor = OpenEditor(false);
    SelectRow(editor->List(), QStringLiteral("User2"));
    Click(editor, CEditLibrary::kAdd);
    Commit(QStringLiteral("Новая"));
    ASSERT_EQ(Shown(), CGridEditDlg::kPageIndex);
    auto* page = dynamic_cast<CGridEditDlg*>(Settings()->Page(CGridEditDlg::kPageIndex));
    // Columns 0, 1 and 2 take the element, its minimum and its maximum, so these three cells make
    // one complete row to save.
    page->Grid()->SetCellText(0, 0, QStringLiteral("Cr"));
    page->Grid()->SetCellText(0, 1, QStringLiteral("16"));
    page->Grid()->SetCellText(0, 2, QStringLiteral("18"));
    Click(page, CGridEditDlg::kSaveButton);
    ASSERT_EQ(Shown(), CEditLibrary::kPageIndex) << plat::ToUtf8(LastBox());
    EXPECT_TRUE(fs::exists(settings_ / "lib" / "User2" / "Новая.grd"));
    ASSERT_NE(editor->List()->currentItem(), nullptr);
    // "User2" is not the first row, so finding it current shows that the choice was kept and not
    // reset to the top of the list.
    EXPECT_EQ(editor->List()->currentItem()->text(), QStringLiteral("User2"));
}
