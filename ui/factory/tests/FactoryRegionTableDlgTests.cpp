// The region tables page in the settings container over the measuring system's stand-in: tables
// copied, renamed, deleted and read back from the library file; cells typed on the keyboard with
// the line type derived; a mode's beam given its selectable tables; a damaged library refused and
// left alone; the layout at both window sizes.
#include "PageLayout.h"
#include "pages/ServiceContext.h"
#include "StandInFolders.h"
#include "calc/CalibrationModule.h"
#include "factory/FactoryPages.h"
#include "factory/FactoryRegionTableDlg.h"
#include "pages/StringIds.h"
#include "pages/FactoryAccess.h"
#include "framework/FactoryClient.h"
#include "pages/FieldKeyboard.h"
#include "pages/SystemAccess.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include "testing/ModeFile.h"
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;
using Page = CFactoryRegionTableDlg;

// Mode 1 of the page's list is missing here and is left out; 5 has two beams, 20 three.
const std::string kModes = uitest::modes::File(5, {
    {5, "Сплавы", "ModeValue 7=2\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|20|1|Al\n"},
    {20, "Почвы", "ModeValue 7=3\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|20|1|Al\nBeam 3=8|50|30|1|None\n"}});

// Steel: iron and chromium on their Ka lines; Soil: no rows; Soil offered for alloys beam 2.
constexpr const char* kLibrary =
    "Quelva region tables\t1\n"
    "table\tSteel\n"
    "region\t26\t6.2\t6.6\t4\t0\t0\t0\n"
    "region\t24\t5.3\t5.5\t4\t0\t0\t0\n"
    "table\tSoil\n"
    "choice\t5\t2\tSoil\n"
    "end\t2\t2\t1\n";

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

QStringList Row(const QTableWidget* table, int row) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << Cell(table, row, c);
    return cells;
}

void Key(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

class RegionTablePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("factory-regions", kModes);
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
        // The factory menu stands in as an empty page: Back must land there.
        CSetupInst::SetPageCreator(Page::kFactoryMenuPage, [](QWidget* parent) { return new CSetupBaseFormView(719, 0, 0, parent); });
        SetFieldKeyboard([](QLineEdit* field, const std::u16string& prompt) {
            return CKeyBoardEdit::EditWithKeyboard(field, prompt, false);
        });
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(Page::kPageIndex, nullptr);
        CSetupInst::SetPageCreator(Page::kFactoryMenuPage, nullptr);
        SetFieldKeyboard(nullptr);
    }
    void SetUp() override {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        old_ = plat::gui::SetPrompter(prompter_);
        QelObject* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelEngineModuleId, &object)));
        engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
        context_ = ServiceContext();
        context_.engineModule = engineModule_.Get();
        // The factory pages open for a factory-level login only.
        context_.loginLevel = [] { return kFactoryLoginLevel; };
        file_ = fs::path(std::getenv("QUELVA_SETTINGS")) / CCalRegionsTableLibrary::kFileName;
        WriteLibrary(kLibrary);
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        dialog_.reset();
        plat::gui::SetPrompter(old_);
        CKeyboard::SetRunner(nullptr);
    }
    // The library the engine's calibration module holds, read again from the file.
    CCalRegionsTableLibrary* Library() {
        auto* module = static_cast<CCalibrationModule*>(engineModule_->GetEngineInterface()->GetCalibrationModule());
        return module ? module->GetRegionsTableLibrary() : nullptr;
    }
    void WriteLibrary(const std::string& text) {
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        ASSERT_NE(Library(), nullptr);
        Library()->Load(file_);
    }
    // What another program would read from the file now.
    static CCalRegionsTableLibrary Reread(const fs::path& file) {
        CCalRegionsTableLibrary library;
        EXPECT_TRUE(library.Load(file)) << plat::ToUtf8(library.LastError());
        return library;
    }
    static std::vector<std::u16string> Names(const CCalRegionsTableLibrary& library) {
        std::vector<std::u16string> names;
        library.GetAllRegionsTables(names);
        return names;
    }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    Page* Open() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(Page::kPageIndex, true);
        QCoreApplication::processEvents();
        return dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
    }
    template <typename T> static T* Control(Page* page, int id) {
        T* control = FindControl<T>(page, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // The keyboard answers with text (or is cancelled); the runs are counted.
    void KeyboardTypes(const QString& text, bool confirm = true) {
        CKeyboard::SetRunner([this, text, confirm](CKeyboard& keyboard) {
            ++keyboardRuns_;
            if (!confirm) return static_cast<int>(QDialog::Rejected);
            keyboard.EditLine()->setText(text);
            keyboard.Confirm();
            return static_cast<int>(QDialog::Accepted);
        });
    }
    void ClickCell(Page* page, int row, int column) {
        auto* rows = Control<QTableWidget>(page, Page::kRowList);
        plat::gui::TapAt(rows->viewport(), rows->visualItemRect(rows->item(row, column)).center());
        QCoreApplication::processEvents();
    }
    void TypeName(Page* page, const QString& text) {
        auto* name = Control<QLineEdit>(page, Page::kNameEdit);
        name->setFocus();
        name->selectAll();
        Key(name, Qt::Key_Backspace);
        for (QChar c : text) Key(name, 0, QString(c));
    }
    // The user leaves the field: the edit is finished.
    void LeaveName(Page* page) {
        page->window()->activateWindow();
        Control<QListWidget>(page, Page::kTableList)->setFocus();
        QCoreApplication::processEvents();
    }

    PageContext context_;
    QelPtr<QelEngineModule> engineModule_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
    fs::path file_;
    int keyboardRuns_ = 0;
};

TEST_F(RegionTablePageTest, EnteringListsTheTablesAndShowsTheFirstOnesRows) {
    Page* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(Texts(Control<QListWidget>(page, Page::kTableList)), (QStringList{"Steel", "Soil"}));
    EXPECT_EQ(Control<QLineEdit>(page, Page::kNameEdit)->text(), QStringLiteral("Steel"));
    auto* rows = Control<QTableWidget>(page, Page::kRowList);
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(Row(rows, 0), (QStringList{"Fe", "6.20", "6.60", "Ka"}));
    EXPECT_EQ(Row(rows, 1), (QStringList{"Cr", "5.30", "5.50", "Ka"}));
    EXPECT_EQ(Row(rows, 2), (QStringList{"", "", "", ""}));  // where a new region is entered
    EXPECT_EQ(rows->horizontalHeaderItem(0)->text(), QStringLiteral("Элемент"));
    EXPECT_EQ(rows->horizontalHeaderItem(2)->text(), QStringLiteral("Макс  "));
    // Widths from the list's client width, integer division as the columns were always laid out.
    const int w = rows->viewport()->width();
    EXPECT_EQ(rows->columnWidth(0), w / 5 - 4);
    EXPECT_EQ(rows->columnWidth(1), (w - 2 * (w / 5)) / 2 - 4);
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(RegionTablePageTest, CopiesRenamesAndDeletesAreWhatTheLibraryFileHolds) {
    Page* page = Open();
    auto* list = Control<QListWidget>(page, Page::kTableList);
    auto* name = Control<QLineEdit>(page, Page::kNameEdit);
    // Copied twice from Steel: the second copy gets a number, never Steel's copy's name.
    plat::gui::Tap(Control<CK73Button>(page, Page::kCopyButton));
    EXPECT_EQ(Texts(list), (QStringList{"Steel", "Soil", "Copy of Steel"}));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(name->text(), QStringLiteral("Copy of Steel"));
    list->setCurrentRow(0);
    plat::gui::Tap(Control<CK73Button>(page, Page::kCopyButton));
    EXPECT_EQ(Texts(list), (QStringList{"Steel", "Soil", "Copy of Steel", "Copy of Steel (2)"}));
    QelRegionsTableData steel, copy;
    CCalRegionsTableLibrary onDisk = Reread(file_);
    ASSERT_TRUE(onDisk.GetRegionTableData(u"Steel", steel));
    ASSERT_TRUE(onDisk.GetRegionTableData(u"Copy of Steel (2)", copy));
    EXPECT_EQ(copy, steel);
    EXPECT_EQ(copy.GetRegionCount(), 2);

    // Rename the second copy by typing: nothing happens per key, only once the edit ends; an
    // empty name and another table's in other letters are refused and the field shows the name.
    ASSERT_EQ(page->CurrentTableName(), u"Copy of Steel (2)");
    TypeName(page, QStringLiteral("Stahl"));
    EXPECT_EQ(Names(*Library()).back(), u"Copy of Steel (2)") << "renamed while typing";
    LeaveName(page);
    EXPECT_EQ(page->CurrentTableName(), u"Stahl");
    EXPECT_EQ(Texts(list).last(), QStringLiteral("Stahl"));
    EXPECT_EQ(Names(Reread(file_)).back(), u"Stahl");  // a rename is written at once
    struct Refused {
        const char* what;
        QString text;
    } refused[] = {{"empty", QString()}, {"another table's", QStringLiteral("SOIL")}, {"a copy's", QStringLiteral("copy of steel")}};
    for (const Refused& r : refused) {
        TypeName(page, r.text);
        LeaveName(page);
        EXPECT_EQ(name->text(), QStringLiteral("Stahl")) << r.what;
        EXPECT_EQ(page->CurrentTableName(), u"Stahl") << r.what;
    }
    // The keyboard hands a whole name over: that is a finished edit too.
    name->setText(QStringLiteral("Сталь 2"));
    EXPECT_EQ(page->CurrentTableName(), u"Сталь 2");

    // Deleted, it stays deleted: the rows saved after the delete make nothing again.
    plat::gui::Tap(Control<CK73Button>(page, Page::kDeleteButton));
    EXPECT_EQ(Texts(list), (QStringList{"Steel", "Soil", "Copy of Steel"}));
    EXPECT_EQ(name->text(), QStringLiteral("Steel"));
    const CCalRegionsTableLibrary reloaded = Reread(file_);
    EXPECT_EQ(Names(reloaded), (std::vector<std::u16string>{u"Steel", u"Soil", u"Copy of Steel"}));
    QelRegionsTableData soil;
    ASSERT_TRUE(reloaded.GetRegionTableData(u"Soil", soil));
    EXPECT_EQ(soil.GetRegionCount(), 0);
}

TEST_F(RegionTablePageTest, TypedCellsDeriveTheLineTypeAndAreWrittenAtOnce) {
    Page* page = Open();
    auto* list = Control<QListWidget>(page, Page::kTableList);
    list->setCurrentRow(1);  // Soil: just the entry row
    auto* rows = Control<QTableWidget>(page, Page::kRowList);
    ASSERT_EQ(rows->rowCount(), 1);
    // An element in the entry row: Ka at first, a new entry row below.
    KeyboardTypes(QStringLiteral("Pb"));
    ClickCell(page, 0, Page::kElementColumn);
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(Row(rows, 0), (QStringList{"Pb", "0.00", "0.00", "Ka"}));
    // Lead's La1 lies at 10.55 keV: the limits around it make the row an La row.
    KeyboardTypes(QStringLiteral("10.45"));
    ClickCell(page, 0, Page::kMinColumn);
    EXPECT_EQ(Row(rows, 0), (QStringList{"Pb", "10.45", "0.00", "Ka"}));  // no line in 10.45..0
    KeyboardTypes(QStringLiteral("10.65"));
    ClickCell(page, 0, Page::kMaxColumn);
    EXPECT_EQ(Row(rows, 0), (QStringList{"Pb", "10.45", "10.65", "La"}));
    // An unknown line text, or Xx, is replaced by the derived line.
    KeyboardTypes(QStringLiteral("K"));
    ClickCell(page, 0, Page::kLineColumn);
    EXPECT_EQ(Cell(rows, 0, Page::kLineColumn), QStringLiteral("La"));
    // A known one stays as typed.
    KeyboardTypes(QStringLiteral("Lb"));
    ClickCell(page, 0, Page::kLineColumn);
    EXPECT_EQ(Cell(rows, 0, Page::kLineColumn), QStringLiteral("Lb"));
    // Cancelled: the cell keeps its text.
    KeyboardTypes(QStringLiteral("Zn"), false);
    ClickCell(page, 0, Page::kElementColumn);
    EXPECT_EQ(Cell(rows, 0, Page::kElementColumn), QStringLiteral("Pb"));
    // Xx where nothing can be derived: Ka.
    KeyboardTypes(QStringLiteral("LE"));
    ClickCell(page, 1, Page::kElementColumn);
    KeyboardTypes(QStringLiteral("Xx"));
    ClickCell(page, 1, Page::kLineColumn);
    EXPECT_EQ(Row(rows, 1), (QStringList{"LE", "0.00", "0.00", "Ka"}));
    EXPECT_EQ(keyboardRuns_, 8);

    QelRegionsTableData soil;
    ASSERT_TRUE(Reread(file_).GetRegionTableData(u"Soil", soil));
    ASSERT_EQ(soil.GetRegionCount(), 2);
    EXPECT_EQ(soil.GetRegionElement(0), 82);
    EXPECT_FLOAT_EQ(soil.GetRegionMin(0), 10.45f);
    EXPECT_FLOAT_EQ(soil.GetRegionMax(0), 10.65f);
    EXPECT_EQ(soil.GetRegionLineType(0), kLineLb);
    EXPECT_EQ(soil.GetRegionElement(1), 99);
    EXPECT_EQ(soil.GetRegionLineType(1), kLineKa);
}

TEST_F(RegionTablePageTest, TheKeyboardAsksWithTheRowsElementAndTheColumn) {
    Page* page = Open();
    std::u16string prompt;
    CKeyboard::SetRunner([&prompt](CKeyboard& keyboard) {
        for (QLabel* label : keyboard.findChildren<QLabel*>())
            if (plat::gui::ControlId(label) == CKeyboard::kPromptLabel) prompt = label->text().toStdU16String();
        return static_cast<int>(QDialog::Rejected);
    });
    struct Case {
        int row, column;
        const char16_t* prompt;
    } cases[] = {{0, Page::kElementColumn, u"Имя элемента"}, {0, Page::kMinColumn, u"Fe Мин"},
                 {1, Page::kMaxColumn, u"Cr Макс  "}, {0, Page::kLineColumn, u"Fe Эмиссионные линии"}};
    for (const Case& c : cases) {
        prompt.clear();
        ClickCell(page, c.row, c.column);
        EXPECT_EQ(prompt, c.prompt) << c.row << " " << c.column;
    }
    // Nothing was typed, yet the rows were written back unchanged.
    QelRegionsTableData steel;
    ASSERT_TRUE(Reread(file_).GetRegionTableData(u"Steel", steel));
    EXPECT_EQ(steel.GetRegionCount(), 2);
    EXPECT_EQ(steel.GetRegionLineType(0), kLineKa);
}

TEST_F(RegionTablePageTest, EachModesBeamKeepsItsSelectableTablesInListOrder) {
    Page* page = Open();
    auto* modes = Control<QComboBox>(page, Page::kModeCombo);
    auto* offered = Control<QListWidget>(page, Page::kOfferedList);
    auto* chosen = Control<QListWidget>(page, Page::kChosenList);
    auto* choose = Control<CK73Button>(page, Page::kChooseButton);
    auto* unchoose = Control<CK73Button>(page, Page::kUnchooseButton);
    // One entry per beam of each listed mode the mode manager knows, in the list's order.
    QStringList entries, expected;
    for (int i = 0; i < modes->count(); ++i) entries << modes->itemText(i);
    for (int id : Page::Modes()) {
        QelPtr<QelMode> mode;
        if (FAILED(GetModeById(mode.Out(), id)) || !mode) continue;
        for (int beam = 1; beam <= mode->GetModeValue(7); ++beam)
            expected << QString::fromStdU16String(mode->GetTitle()) + QStringLiteral("-Beam %1").arg(beam);
    }
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(entries.mid(0, 2), (QStringList{"Сплавы-Beam 1", "Сплавы-Beam 2"}));  // mode 1 is missing
    EXPECT_EQ(page->Pairs().front(), std::make_pair(5, 1));
    ASSERT_EQ(page->Pairs().size(), static_cast<std::size_t>(entries.size()));
    EXPECT_EQ(modes->currentIndex(), 0);
    EXPECT_EQ(Texts(offered), (QStringList{"Steel", "Soil"}));
    EXPECT_TRUE(Texts(chosen).isEmpty());
    EXPECT_FALSE(choose->isEnabled());  // nothing selected yet
    EXPECT_FALSE(unchoose->isEnabled());

    modes->setCurrentIndex(1);  // alloys, beam 2: Soil is offered there
    EXPECT_EQ(Texts(offered), (QStringList{"Steel"}));
    EXPECT_EQ(Texts(chosen), (QStringList{"Soil"}));
    offered->setCurrentRow(0);
    ASSERT_TRUE(choose->isEnabled());
    plat::gui::Tap(choose);
    EXPECT_EQ(Texts(chosen), (QStringList{"Soil", "Steel"}));
    EXPECT_TRUE(Texts(offered).isEmpty());
    EXPECT_FALSE(choose->isEnabled());
    std::vector<std::u16string> names;
    Reread(file_).GetPotentialRegionsTables(5, 2, names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Soil", u"Steel"}));
    chosen->setCurrentRow(0);
    plat::gui::Tap(unchoose);
    EXPECT_EQ(Texts(offered), (QStringList{"Soil"}));
    Reread(file_).GetPotentialRegionsTables(5, 2, names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Steel"}));
    // The other beams are untouched; the combo keeps its choice when the page is entered again.
    Reread(file_).GetPotentialRegionsTables(5, 1, names);
    EXPECT_TRUE(names.empty());
    Settings()->ShowPage(Page::kPageIndex, true);
    EXPECT_EQ(modes->currentIndex(), 1);
    EXPECT_EQ(modes->count(), entries.size());
}

TEST_F(RegionTablePageTest, AnEmptyLibraryShowsNothingToChoose) {
    fs::remove(file_);
    Library()->Load(file_);
    Page* page = Open();
    EXPECT_EQ(Control<QListWidget>(page, Page::kTableList)->count(), 0);
    EXPECT_EQ(Control<QTableWidget>(page, Page::kRowList)->rowCount(), 0);
    EXPECT_EQ(Control<QListWidget>(page, Page::kOfferedList)->count(), 0);
    EXPECT_EQ(Control<QListWidget>(page, Page::kChosenList)->count(), 0);
    EXPECT_FALSE(Control<CK73Button>(page, Page::kChooseButton)->isEnabled());
    EXPECT_FALSE(Control<CK73Button>(page, Page::kUnchooseButton)->isEnabled());
    // Delete has no table to work on and writes nothing; copy makes an empty table to fill.
    plat::gui::Tap(Control<CK73Button>(page, Page::kDeleteButton));
    EXPECT_FALSE(fs::exists(file_));
    plat::gui::Tap(Control<CK73Button>(page, Page::kCopyButton));
    const QString made = QString::fromStdU16String(context_.String(Page::kNewTableName));
    EXPECT_EQ(Texts(Control<QListWidget>(page, Page::kTableList)), QStringList{made});
    EXPECT_EQ(Control<QLineEdit>(page, Page::kNameEdit)->text(), made);
    EXPECT_EQ(Control<QTableWidget>(page, Page::kRowList)->rowCount(), 1) << "the entry row";
    EXPECT_EQ(Texts(Control<QListWidget>(page, Page::kOfferedList)), QStringList{made});
    EXPECT_EQ(Names(Reread(file_)), std::vector<std::u16string>{made.toStdU16String()});
    // A second one gets a number.
    plat::gui::Tap(Control<CK73Button>(page, Page::kCopyButton));
    EXPECT_EQ(Names(Reread(file_)).size(), 2u);
}

TEST_F(RegionTablePageTest, AnOkWithTheTextUnchangedDerivesTheRowsLineAgain) {
    // Lead between 10.45 and 10.65 keV is an La row, stored as Ka.
    WriteLibrary("Quelva region tables\t1\ntable\tLead\nregion\t82\t10.45\t10.65\t4\t0\t0\t0\nend\t1\t1\t0\n");
    Page* page = Open();
    auto* rows = Control<QTableWidget>(page, Page::kRowList);
    ASSERT_EQ(Row(rows, 0), (QStringList{"Pb", "10.45", "10.65", "Ka"}));
    for (int column : {Page::kMinColumn, Page::kElementColumn}) {
        KeyboardTypes(Cell(rows, 0, column));
        ClickCell(page, 0, column);
        EXPECT_EQ(Row(rows, 0), (QStringList{"Pb", "10.45", "10.65", "La"})) << column;
    }
    QelRegionsTableData lead;
    ASSERT_TRUE(Reread(file_).GetRegionTableData(u"Lead", lead));
    EXPECT_EQ(lead.GetRegionLineType(0), kLineLa);
    // Cancelled, nothing is derived.
    WriteLibrary("Quelva region tables\t1\ntable\tLead\nregion\t82\t10.45\t10.65\t4\t0\t0\t0\nend\t1\t1\t0\n");
    page = Open();
    KeyboardTypes(QStringLiteral("10.45"), false);
    ClickCell(page, 0, Page::kMinColumn);
    EXPECT_EQ(Cell(Control<QTableWidget>(page, Page::kRowList), 0, Page::kLineColumn), QStringLiteral("Ka"));
}

TEST_F(RegionTablePageTest, ALimitThatIsNoNumberIsRefusedAndTheRowKeepsWhatIsStored) {
    const char* lead = "Quelva region tables\t1\ntable\tLead\nregion\t82\t10.45\t10.65\t4\t0\t0\t0\nend\t1\t1\t0\n";
    for (const char* typed : {"abc", "10.5keV", "1e999"}) {
        WriteLibrary(lead);
        Page* page = Open();
        auto* rows = Control<QTableWidget>(page, Page::kRowList);
        const std::size_t boxes = prompter_->Boxes().size();
        KeyboardTypes(QString::fromUtf8(typed));
        ClickCell(page, 0, Page::kMaxColumn);
        ASSERT_EQ(prompter_->Boxes().size(), boxes + 1) << typed;
        EXPECT_EQ(prompter_->Boxes().back().text.rfind(u"Pb " + plat::Trim(context_.String(strid::MaxHeading)) + u": ", 0), 0u)
            << plat::ToUtf8(prompter_->Boxes().back().text);
        EXPECT_EQ(Row(rows, 0), (QStringList{"Pb", "10.45", "10.65", "Ka"})) << typed;
        QelRegionsTableData stored;
        ASSERT_TRUE(Reread(file_).GetRegionTableData(u"Lead", stored));
        EXPECT_FLOAT_EQ(stored.GetRegionMax(0), 10.65f) << typed;
    }
    // An emptied limit is 0, as before.
    Page* page = Open();
    KeyboardTypes(QString());
    ClickCell(page, 0, Page::kMaxColumn);
    QelRegionsTableData stored;
    ASSERT_TRUE(Reread(file_).GetRegionTableData(u"Lead", stored));
    EXPECT_FLOAT_EQ(stored.GetRegionMax(0), 0.0f);
}

// A window the calculation cannot measure (its lower limit not below its upper one, or beyond
// the spectrum) is refused with the row's element and limits; the table keeps its rows.
TEST_F(RegionTablePageTest, AWindowThatCannotBeMeasuredIsRefusedAndTheTableKept) {
    const char* lead = "Quelva region tables\t1\ntable\tLead\nregion\t82\t10.45\t10.65\t4\t0\t0\t0\nend\t1\t1\t0\n";
    const struct {
        int column;
        const char* typed;
        int message;
        std::u16string expected;
    } cases[] = {
        {Page::kMaxColumn, "10.3", 9681, plat::Format(context_.String(9681).c_str(), u"Pb", 10.45, 10.3)},
        {Page::kMinColumn, "10.65", 9681, plat::Format(context_.String(9681).c_str(), u"Pb", 10.65, 10.65)},
        {Page::kMaxColumn, "45", 9682, plat::Format(context_.String(9682).c_str(), u"Pb", 10.45, 45.0, 40.96)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        WriteLibrary(lead);
        Page* page = Open();
        auto* rows = Control<QTableWidget>(page, Page::kRowList);
        const std::size_t boxes = prompter_->Boxes().size();
        KeyboardTypes(QString::fromUtf8(c.typed));
        ClickCell(page, 0, c.column);
        ASSERT_EQ(prompter_->Boxes().size(), boxes + 1);
        EXPECT_FALSE(context_.String(c.message).empty());
        EXPECT_EQ(prompter_->Boxes().back().text, c.expected);
        EXPECT_EQ(Row(rows, 0), (QStringList{"Pb", "10.45", "10.65", "Ka"}));
        QelRegionsTableData stored;
        ASSERT_TRUE(Reread(file_).GetRegionTableData(u"Lead", stored));
        EXPECT_FLOAT_EQ(stored.GetRegionMin(0), 10.45f);
        EXPECT_FLOAT_EQ(stored.GetRegionMax(0), 10.65f);
    }
}

TEST_F(RegionTablePageTest, ADamagedLibraryIsReportedAndLeftAsItWas) {
    const std::string damaged = std::string(kLibrary).substr(0, 60);
    WriteLibrary(damaged);
    Page* page = Open();
    ASSERT_NE(page, nullptr);
    const auto boxes = prompter_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"is damaged"), std::u16string::npos);
    EXPECT_EQ(Control<QListWidget>(page, Page::kTableList)->count(), 0);
    Control<QListWidget>(page, Page::kOfferedList)->setCurrentRow(0);
    plat::gui::Tap(Control<CK73Button>(page, Page::kChooseButton));
    EXPECT_EQ(Bytes(file_), damaged);
}

TEST_F(RegionTablePageTest, BackReturnsToTheFactoryMenu) {
    Page* page = Open();
    plat::gui::Tap(Control<CK73Button>(page, Page::kBackButton));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isVisible());
    ASSERT_NE(Settings()->Page(Page::kFactoryMenuPage), nullptr);
    EXPECT_TRUE(Settings()->Page(Page::kFactoryMenuPage)->isVisible());
}

TEST_F(RegionTablePageTest, ThePageLaysOutCleanlyAtBothSizes) {
    Page* page = Open();
    Control<QComboBox>(page, Page::kModeCombo)->setCurrentIndex(1);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-region-tables"));
}

}  // namespace
