// Exporting as a user meets it, over the measuring system's stand-in: the export page (the data
// management page's first tab) with several days into one file, deletion, failures and the
// auto-export tab; "Export Today" on the data page; the shared names, separators and element lists.
#include "PageHost.h"
#include "SetupFakes.h"
#include "pages/FileChooser.h"
#include "pages/K73Button.h"
#include "platform/Registry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/DataManagement.h"
#include "results/ExportData.h"
#include "results/ExportHelper.h"
#include "results/ItemHelpers.h"
#include "results/ResultDayList.h"
#include "results/Results.h"
#include "shell/QuelvaK73UI.h"
#include "testing/TestRun.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "testing/Touch.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabBar>
#include <fstream>
#include <sstream>

namespace {

using plat::gui::FindControl;
// Used by Start and by StoreResult, which keeps the stored results in the mode the pages show.
constexpr int kMode = 5;

using uitest::Pump;

using uitest::Tap;

// Binary, so that the byte order mark and the "\r\n" line ends can be compared exactly. A missing
// file reads as an empty string, which then fails the comparison instead of stopping the test.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Asked for anew at each call instead of being kept, so a test sees what a page has stored in the
// meantime. The pointer is null if there is no template set.
QelPtr<QelExportTemplate> CurrentTemplate() {
    QelPtr<QelExportTemplateSet> set;
    standin::System()->GetExportTemplateSet(set.Out());
    QelPtr<QelExportTemplate> current;
    if (set) set->GetCurrentTemplate(current.Out());
    return current;
}

// The name comes back as a string the caller must free, so it is copied first. An object without a
// name leaves b null and gives an empty string.
std::u16string NameOf(QelObject* object) {
    QelPtr<QelNamedItem> named = QueryNamedItem(object);
    plat::BSTR b = nullptr;
    if (named) named->GetName(&b);
    std::u16string s = b ? b : u"";
    plat::SysFreeString(b);
    return s;
}

// The current template exports these fields (by name) and elements, comma-separated, in Unicode.
void ChooseColumns(const std::vector<std::u16string>& fields, const std::vector<std::u16string>& elements) {
    QelPtr<QelExportTemplate> t = CurrentTemplate();
    ASSERT_TRUE(t);
    // A field may be in either list, depending on what earlier tests left in the template, so both
    // are searched.
    QelPtr<QelCollection> parts[2];
    t->GetExportedFields(parts[0].Out());
    t->GetUnexportedFields(parts[1].Out());
    QelPtr<QelVariantList> list;
    ASSERT_GE(CreateVariantList(list.Out()), 0);
    // Names form the outer loop, so the columns come out in the order asked for and not in the
    // template's own order. A name found in neither list is passed over without a failure and
    // shows only as a column missing from the file.
    for (const std::u16string& name : fields)
        for (auto& c : parts) {
            int n = 0;
            c->GetCount(&n);
            for (int i = 0; i < n; ++i) {
                plat::Variant v;
                c->GetItem(i, &v);
                if (NameOf(static_cast<QelObject*>(v.punkVal)) == name) list->Add(v);
            }
        }
    // Replaces the whole list, so fields exported earlier and not named here drop out.
    t->SetExportedFields(list.Get());
    QelPtr<QelVariantList> symbols;
    CreateVariantList(symbols.Out());
    for (const std::u16string& e : elements) symbols->Add(plat::Variant::FromString(e));
    t->SetElementList(symbols.Get());
    t->SetUnicode(1);
    // The code of ".", seen in expected values such as "70.2500".
    t->SetDecimalSeparator(46);
    t->SetExportName(true);
    // Nothing another test of the program ticked shapes these files.
    t->SetUnits(0);
    t->SetLevelOption(0);
    t->SetElementCompound(0);
    // These five setters share one signature, so a list of member pointers can switch them all
    // off; Get() supplies the plain pointer that ->* needs.
    for (auto set : {&QelExportTemplate::SetErrorColumn, &QelExportTemplate::SetPassFail,
                     &QelExportTemplate::SetNominalChemistry, &QelExportTemplate::SetAutoInclude,
                     &QelExportTemplate::SetAutoExclude})
        (t.Get()->*set)(false);
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    // 1 is the tab. A test that wants commas stores 0 after calling this, since the call
    // overwrites the setting.
    if (mode) mode->SetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", 1);
}

int StoreResult(const plat::SYSTEMTIME& when, const char16_t* name, double fe) {
    return standin::Store(kMode, when, {{u"Fe", fe}, {u"Cu", 100 - fe}}, kResultStatusOk, name);
}

class ExportPagesTest : public pagehost::PageTest {
protected:
    ExportPagesTest() : PageTest(plat::gui::IDYES) {}
    // Start goes first because ChooseColumns works on the current template and the current mode.
    // Each test then begins with the same two fields, two elements and the tab, and changes from
    // there.
    void SetUp() override {
        Start(kMode);
        folder_ = pagehost::ScratchFolder("export-pages");
        ChooseColumns({u"Имя", u"Инфо 1"}, {u"Fe", u"Cu"});
        standin::System()->SetSettingWString(u"General", u"User1", u"ExportFilePath", Folder().c_str());
    }
    std::u16string Folder() const { return plat::FromUtf8(folder_.string()); }
    // The export page in the data management page, shown with its days.
    void ShowManagement() {
        // Called after the results are stored, so that the day list has them. A second call would
        // destroy the first window and every control taken from it.
        management_ = std::make_unique<CDataManagement>(context_);
        management_->resize(640, 440);
        management_->show();
        Pump();
        page_ = management_->ExportPage();
    }
    // The data page as the main dialog shows it.
    CResults& ShowDataPage() { return data_.Show(context_, link_); }
    // These three look a control up by its id in page_, so they can be used only after
    // ShowManagement.
    QListWidget* Days() { return FindControl<QListWidget>(page_, CExportData::kDayList); }
    QLineEdit* Edit(int id) { return FindControl<QLineEdit>(page_, id); }
    CK73Button* Button(int id) { return FindControl<CK73Button>(page_, id); }

    std::filesystem::path folder_;
    std::unique_ptr<CDataManagement> management_;
    // Owned by the window in management_ and valid only as long as that window is.
    CExportData* page_ = nullptr;
    pagehost::DataPageWindow data_;
};

} // namespace

TEST_F(ExportPagesTest, ThreeSelectedDaysGoIntoOneFileFirstReplacedThenAppended) {
    // A comma and quotes inside the name make this the row that proves the quoting.
    StoreResult(standin::At(21, 9), u"Лот, \"первый\"", 70.25);
    StoreResult(standin::At(22, 9), u"Лот 2", 60.5);
    StoreResult(standin::At(23, 9), u"Лот 3", 50.75);
    ShowManagement();
    ASSERT_EQ(Days()->count(), 3);
    EXPECT_TRUE(Days()->item(2)->isSelected()) << "the last day is selected";
    EXPECT_EQ(Edit(CExportData::kFolder)->text().toStdU16String(), Folder());
    EXPECT_TRUE(Edit(CExportData::kName)->text().startsWith(QStringLiteral("ExportData-")));
    Edit(CExportData::kName)->setText(QStringLiteral("days"));  // no dot: ".csv" is added
    // An older file of that name is replaced after the question.
    { std::ofstream(folder_ / "days.csv") << "old"; }
    // 0 is the comma. It is stored after the page is shown, so the export must read it when it
    // runs and not when the page is made.
    context_.CurrentMode()->SetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", 0);
    Tap(Button(CExportData::kSelectAll));
    ASSERT_TRUE(Button(CExportData::kExport)->isEnabled());
    Button(CExportData::kExport)->click();
    Pump();
    const std::string file = ReadFile(folder_ / "days.csv");
    // One header for three days: the first day replaces "old" and the other two add only their
    // rows. The first name holds the separator, so it is put in quotes and its own quotes are
    // doubled: Лот, "первый" becomes "Лот, ""первый""". The names without a comma stay bare.
    EXPECT_EQ(file, "\xEF\xBB\xBFИмя,Инфо 1,Fe,Cu\r\nSample,\"Лот, \"\"первый\"\"\",70.2500,29.7500\r\n"
                    "Sample,Лот 2,60.5000,39.5000\r\nSample,Лот 3,50.7500,49.2500\r\n");
    // One question for the run: the second and third day find the file there too, but they append
    // and must not ask again.
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    EXPECT_EQ(prompter_.Boxes()[0].text, context_.String(360));
    ASSERT_FALSE(link_.statusTexts.empty());
    EXPECT_EQ(link_.statusTexts.back(), context_.String(393));
    // The engine's progress reached the status line (handed to the GUI thread first).
    EXPECT_NE(std::find(link_.statusTexts.begin(), link_.statusTexts.end(), context_.String(394) + u" 1"),
              link_.statusTexts.end());
    std::u16string stored;
    // Exporting also stores the folder shown in the box as the normal export folder.
    standin::System()->GetSettingWString(u"General", u"User1", u"ExportFilePath", stored);
    EXPECT_EQ(stored, Folder());
}

TEST_F(ExportPagesTest, DeleteAsksFirstThenRemovesTheDaysAndRefreshesTheList) {
    StoreResult(standin::At(21, 9), u"a", 70);
    StoreResult(standin::At(22, 9), u"b", 60);
    ShowManagement();
    auto* del = FindControl<QCheckBox>(page_, CExportData::kDelete);
    ASSERT_TRUE(del->isEnabled());
    del->click();
    // The tick turns the same button from exporting into deleting, and its caption has to say so
    // before it is pressed.
    EXPECT_EQ(Button(CExportData::kExport)->text().toStdU16String(), context_.String(200));
    // Holds for the next question only. The second press gets no new answer and is expected to
    // delete, on the IDYES passed to the base class.
    prompter_.Answer(plat::gui::IDNO);
    Button(CExportData::kExport)->click();
    Pump();
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    EXPECT_EQ(prompter_.Boxes()[0].text, context_.String(CExportData::kDeleteQuestion));
    // The comparison above ties the question to its string number; this one pins the wording the
    // user reads.
    EXPECT_EQ(prompter_.Boxes()[0].text, u"Удалить данные выбранных дней без возврата?");
    EXPECT_EQ(Days()->count(), 2) << "refused: nothing deleted";
    // Marks the later of the two days, so the day left over is the one stored first.
    Days()->item(1)->setSelected(true);
    Button(CExportData::kExport)->click();
    Pump();
    // Checked without reopening the page, so the list itself must have been filled again after the
    // deletion.
    ASSERT_EQ(Days()->count(), 1) << "the list is refreshed";
    EXPECT_TRUE(Days()->item(0)->text().contains(QStringLiteral(" 1 Результат")));
    EXPECT_EQ(link_.statusTexts.back(), context_.String(445));
    // A tick left on would make the next press delete when the user means to export.
    EXPECT_FALSE(del->isChecked()) << "the next press exports again";
    EXPECT_EQ(Button(CExportData::kExport)->text().toStdU16String(), context_.String(314));
}

TEST_F(ExportPagesTest, AFailedWriteIsShownAsAnErrorNotAsSuccess) {
    StoreResult(standin::At(21, 9), u"a", 70);
    ShowManagement();
    // The target name is a folder: the file cannot be put there.
    std::filesystem::create_directories(folder_ / "taken.csv");
    // This name already has a dot, so no extension is added and the target is exactly the folder
    // just made.
    Edit(CExportData::kName)->setText(QStringLiteral("taken.csv"));
    Button(CExportData::kExport)->click();
    Pump();
    ASSERT_FALSE(prompter_.Boxes().empty());
    // The last box, since a question about the existing name may come before the error.
    EXPECT_EQ(prompter_.Boxes().back().text, exportconv::FailureText(QEL_E_EXPORT_WRITE));
    EXPECT_NE(link_.statusTexts.back(), context_.String(393));
    // The failed export must leave what stood under that name as it was.
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "taken.csv"));
}

TEST_F(ExportPagesTest, TheAutoExportTabStoresOnlyItsOwnFolderAndName) {
    StoreResult(standin::At(21, 9), u"a", 70);
    // Stored before the page is shown, so the tab has values to load that differ from the normal
    // export's.
    CurrentTemplate()->SetAutoExportFolder(u"/auto/folder/");
    CurrentTemplate()->SetAutoExportFileName(u"auto.csv");
    ShowManagement();
    auto* tabs = FindControl<QTabBar>(page_, CExportData::kTabs);
    // Both tabs share the same folder and name boxes. Switching stores or loads their contents, so
    // the order of edit and switch decides which export an edit belongs to.
    tabs->setCurrentIndex(1);
    Pump();
    EXPECT_EQ(Edit(CExportData::kFolder)->text(), QStringLiteral("/auto/folder/"));
    EXPECT_TRUE(Button(CExportData::kSaveSettings)->isVisible());
    Edit(CExportData::kName)->setText(QStringLiteral("mine.csv"));
    tabs->setCurrentIndex(0);
    Pump();
    // Fetches the template at each call, so each check reads the stored name and not one
    // remembered from before.
    auto autoName = [] {
        plat::BSTR b = nullptr;
        CurrentTemplate()->GetAutoExportFileName(&b);
        std::u16string s = b ? b : u"";
        plat::SysFreeString(b);
        return s;
    };
    EXPECT_EQ(autoName(), u"mine.csv") << "leaving the tab stores its edits";
    EXPECT_EQ(Edit(CExportData::kFolder)->text().toStdU16String(), Folder());

    // A run with "Автоэкспорт" on selects the tab's header only; leaving it afterwards must not
    // store the normal export's folder and name as the automatic export's.
    FindControl<QCheckBox>(page_, CExportData::kAutoExport)->click();
    Button(CExportData::kExport)->click();
    Pump();
    // The run moves the header to this tab while the boxes still hold the normal export's values;
    // the next switch back is therefore the risky step.
    EXPECT_EQ(tabs->currentIndex(), 1);
    tabs->setCurrentIndex(0);
    Pump();
    EXPECT_EQ(autoName(), u"mine.csv");
    plat::BSTR folder = nullptr;
    // The string belongs to the caller and is freed below once it has been compared.
    CurrentTemplate()->GetAutoExportFolder(&folder);
    EXPECT_EQ(std::u16string(folder), u"/auto/folder/");
    plat::SysFreeString(folder);
    QelPtr<QelExportTemplateSet> set;
    standin::System()->GetExportTemplateSet(set.Out());
    EXPECT_TRUE(set->IsAutoExportEnabled());
}

TEST_F(ExportPagesTest, ExportTodayWritesTodaysResultsIntoTheNormalExportFolder) {
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    StoreResult(now, u"Сегодня", 71.5);
    // Any date but today serves. The expected file has a single data row, so this result must not
    // appear in it.
    plat::SYSTEMTIME yesterday = standin::At(1, 9);
    StoreResult(yesterday, u"Вчера", 10);
    CResults& page = ShowDataPage();
    auto* button = FindControl<QAbstractButton>(&page, CResults::kExportToday);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    button->click();
    Pump();
    // The name is worked out from the same date as the stored result, with an empty serial, which
    // leaves that part out.
    const std::filesystem::path file = folder_ / plat::ToUtf8(exportconv::ExportFileName(false, u"", now));
    // No "CSVSeparator" stored: tab.
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBFИмя\tИнфо 1\tFe\tCu\r\nSample\tСегодня\t71.5000\t28.5000\r\n");
    // No file of that name existed, so there was nothing to ask.
    EXPECT_TRUE(prompter_.Boxes().empty());
    ASSERT_GE(link_.statusTexts.size(), 2u);
    // The text for the running export comes just before the one for success, with nothing between
    // them.
    EXPECT_EQ(link_.statusTexts[link_.statusTexts.size() - 2], context_.String(394));
    EXPECT_EQ(link_.statusTexts.back(), context_.String(393));

    // Again: the file exists, and "No" keeps it as it is.
    { std::ofstream(file) << "kept"; }
    // Set before the click, which raises the question about the existing file and waits for its
    // answer.
    prompter_.Answer(plat::gui::IDNO);
    button->click();
    Pump();
    EXPECT_EQ(ReadFile(file), "kept");
}

TEST(ExportConventionsTest, NamesSeparatorsAndProgressTexts) {
    plat::SYSTEMTIME day{};
    day.wYear = 2015;
    day.wMonth = 3;
    day.wDay = 3;
    // An empty serial adds no second hyphen. Characters other than letters and digits are dropped
    // from it: "K73-0042" becomes "K730042", and "../../etc/x" becomes "etcx", which keeps a
    // serial from leading into another folder.
    struct NameCase {
        bool spectra;
        const char16_t* serial;
        const char16_t* name;
    } names[] = {{false, u"", u"ExportData-03-03-2015.csv"},
                 {true, u"", u"ExportSpm-03-03-2015.csv"},
                 {false, u"K73-0042", u"ExportData-K730042-03-03-2015.csv"},
                 {true, u"../../etc/x", u"ExportSpm-etcx-03-03-2015.csv"},
                 {false, u"AB12", u"ExportData-AB12-03-03-2015.csv"}};
    for (const NameCase& c : names)
        EXPECT_EQ(exportconv::ExportFileName(c.spectra, c.serial, day), c.name) << plat::ToUtf8(c.serial);
    // 1 is the tab and 2 the semicolon; 0 and the codes outside the range, 7 and -1, give the
    // comma.
    struct SeparatorCase {
        int code;
        char16_t character;
    } separators[] = {{1, u'\t'}, {0, u','}, {2, u';'}, {7, u','}, {-1, u','}};
    for (const SeparatorCase& c : separators) EXPECT_EQ(exportconv::SeparatorFromCode(c.code), c.character) << c.code;
    // InFolder puts a backslash between the parts unless the folder is empty or already ends in
    // either kind of slash. The extension depends on a dot anywhere in the joined path: "days."
    // becomes "days.csv", "days.txt" stays, and the dot in "ex.port" is enough to leave "days"
    // without one.
    struct PathCase {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* path;
    } paths[] = {{u"C:\\Export", u"days", u"C:\\Export\\days.csv"},
                 {u"C:\\Export\\", u"days", u"C:\\Export\\days.csv"},
                 {u"/data/export/", u"days.", u"/data/export/days.csv"},
                 {u"/data/export", u"days.txt", u"/data/export\\days.txt"},
                 {u"/data/ex.port", u"days", u"/data/ex.port\\days"},
                 {u"", u"days", u"days.csv"}};
    for (const PathCase& c : paths)
        EXPECT_EQ(exportconv::WithCsvExtension(exportconv::InFolder(c.folder, c.name)), c.path) << plat::ToUtf8(c.name);
}

TEST_F(ExportPagesTest, TheSeparatorSettingDecidesTheColumnsCharacter) {
    QelPtr<QelMode> mode = context_.CurrentMode();
    ASSERT_TRUE(mode);
    struct Case {
        int stored;  // -1: none stored
        char16_t character;
    } cases[] = {{-1, u'\t'}, {2, u';'}, {7, u','}, {0, u','}, {1, u'\t'}};
    // The setting outlives the test; the last case is 1, so the tab is what remains stored
    // afterwards.
    for (const Case& c : cases) {
        if (c.stored < 0)
            standin::System()->DeleteSetting(u"user", u"file_export_customizations_col_order", u"CSVSeparator");
        mode->SetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", c.stored < 0 ? 1 : c.stored);
        EXPECT_EQ(exportconv::ReadSeparator(context_), c.character) << c.stored;
    }
}

namespace {
// Adds nothing to its base but the constructors, so that the helper's methods can be tried without
// a page around them.
class Helper : public CExportHelper {
public:
    using CExportHelper::CExportHelper;
};
} // namespace

TEST_F(ExportPagesTest, AvailableElementsComboFillersAndTheTemplateCombo) {
    Helper helper(context_);
    // The settings are loaded before the lists are filled, as the fill methods work on the
    // helper's loaded state.
    helper.LoadExportSettings();
    QListWidget available, exported;
    exported.addItem(QStringLiteral("Fe"));
    standin::System()->SetSettingWString(u"General", u"User1", u"DetectableElements", u"Zn,Fe,Cu");
    // With false, the choice is the detectable elements less those already exported. Fe drops out,
    // and Cu comes before Zn by atomic number although the setting names Zn first.
    helper.FillAvailableElements(available, exported, false);
    ASSERT_EQ(available.count(), 2);
    EXPECT_EQ(available.item(0)->text(), QStringLiteral("Cu"));
    EXPECT_EQ(available.item(1)->text(), QStringLiteral("Zn"));
    // With true, the whole element table is offered less Fe. The list is emptied first: the count
    // is 98, not 98 on top of the two from before. Al, number 13, stands at index 12; LE, which is
    // no element of the periodic table, closes the list.
    helper.FillAvailableElements(available, exported, true);
    ASSERT_EQ(available.count(), 98);
    EXPECT_EQ(available.item(0)->text(), QStringLiteral("H"));
    EXPECT_EQ(available.item(12)->text(), QStringLiteral("Al"));
    EXPECT_EQ(available.item(97)->text(), QStringLiteral("LE"));
    EXPECT_TRUE(available.findItems(QStringLiteral("Fe"), Qt::MatchExactly).isEmpty());

    // Each entry pairs a string number with the value kept behind it. The {0, 0} at the end stops
    // FillComboFromTable, which is given no count.
    const CExportHelper::ComboEntry table[] = {{321, 9}, {320, 44}, {447, 59}, {0, 0}};
    QComboBox combo;
    helper.FillComboFromTable(combo, table, 59);
    EXPECT_EQ(combo.currentText().toStdU16String(), context_.String(447));
    // 12 isn't in the table, and this filler then falls back to the first entry.
    helper.FillComboFromTable(combo, table, 12);
    EXPECT_EQ(combo.currentIndex(), 0);
    // The counted filler takes the length, 3, so it never reaches the closing {0, 0}. For an
    // unknown value it selects nothing, and the selection data of a combo with no selection is 0.
    helper.FillComboFromCountedTable(table, 3, combo, 12);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(CExportHelper::GetComboSelectionData(combo), 0);
    helper.FillComboFromCountedTable(table, 3, combo, 44);
    EXPECT_EQ(CExportHelper::GetComboSelectionData(combo), 44);

    QComboBox templates;
    helper.FillTemplateCombo(templates);
    ASSERT_GE(templates.count(), 1);
    // The entry selected after filling has to be the template in use, not simply the first one.
    EXPECT_EQ(templates.currentText().toStdU16String(), NameOf(CurrentTemplate().Get()));
}

TEST_F(ExportPagesTest, ASimulatedTestThenExportTodayGivesAFileWithItsValues) {
    auto engine = uitest::StartEngine();
    ASSERT_TRUE(engine);
    const QelPtr<QelAnalysisResult> result = uitest::ResultOf(uitest::RunTest(engine.Get(), {kAnalysisResultEventId}));
    // Stopped before the result is checked, so a run that gave none doesn't leave the engine going
    // when the test ends early.
    engine->Stop();
    ASSERT_TRUE(result) << "the simulated test gave no result";
    QelPtr<QelElementList> list;
    ASSERT_GE(result->GetElementList(list.Out()), 0);
    // An empty element list would make the expected row a bare record number and prove nothing
    // about the values.
    ASSERT_GT(list->GetRowCount(), 0);
    // The template exports the result's name and its elements, as the run gave them.
    std::vector<std::u16string> symbols;
    std::string expected;
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const ElementResultRow& row = list->GetRows()[i];
        symbols.emplace_back(row.symbol);
        char cell[64];
        // Built from the result itself with four decimals and a leading comma, so 70.25 gives
        // ",70.2500". A row whose value field isn't zero is expected as "ND" in place of its
        // number.
        std::snprintf(cell, sizeof cell, ",%.4f", row.concentration);
        expected += row.value ? ",ND" : cell;
    }
    // The symbols keep the order of the result's rows, so the columns line up with the cells
    // gathered in expected.
    ChooseColumns({u"№ записи"}, symbols);
    // Has to follow ChooseColumns, which stores the tab; the expected row is joined with commas.
    context_.CurrentMode()->SetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", 0);

    CResults& page = ShowDataPage();
    FindControl<QAbstractButton>(&page, CResults::kExportToday)->click();
    Pump();
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    const std::string file = ReadFile(folder_ / plat::ToUtf8(exportconv::ExportFileName(false, u"", now)));
    // The record number is the row's first cell and singles out this run among other results of
    // today.
    const std::string row = std::to_string(result->GetRecordId()) + expected + "\r\n";
    // Searched for, not compared whole, since today's file may hold other results as well. The
    // line break in front keeps a longer record number that ends in the same digits from matching.
    EXPECT_NE(file.find("\r\n" + row), std::string::npos) << file << "\nexpected row " << row;
    EXPECT_EQ(link_.statusTexts.back(), context_.String(393));
}

TEST_F(ExportPagesTest, BrowseSetsTheDialogPoliciesAndTakesTheChosenFolderAndName) {
    StoreResult(standin::At(21, 9), u"a", 70);
    ShowManagement();
    std::optional<std::u16string> answer;
    FileChoice asked;
    // Stands in for the file dialog. It captures answer by reference, so the same function cancels
    // on the first press and returns a path on the second, and it keeps what the page asked for.
    SetFileChooser([&](QWidget*, const FileChoice& choice) {
        asked = choice;
        return answer;
    });
    // An empty answer is a cancelled dialog. The request and the policies are set before the
    // dialog opens, so they can be checked even though nothing was chosen.
    Button(CExportData::kBrowse)->click();  // cancelled
    EXPECT_FALSE(asked.open);
    EXPECT_EQ(asked.defaultExtension, u"csv");
    EXPECT_EQ(asked.filter, u"Comma Separated Files (*.csv)|*.csv||");
    plat::HKEY key = nullptr;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER,
                                 u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Comdlg32", &key),
              0);
    for (const char16_t* name : {u"NoPlacesBar", u"NoFileMRU", u"NoBackButton"}) {
        // size goes in as the room available and comes back as the bytes read, so it is set afresh
        // for each value.
        plat::DWORD value = 0, size = sizeof value, type = 0;
        EXPECT_EQ(plat::RegQueryValueEx(key, name, &type, reinterpret_cast<plat::BYTE*>(&value), &size), 0);
        EXPECT_EQ(value, 1u) << plat::ToUtf8(name);
    }
    plat::RegCloseKey(key);
    answer = u"/data/chosen/mine.csv";
    Button(CExportData::kBrowse)->click();
    // The chosen path is split after its last slash: the folder box keeps the slash and the name
    // box gets the rest.
    EXPECT_EQ(Edit(CExportData::kFolder)->text(), QStringLiteral("/data/chosen/"));
    EXPECT_EQ(Edit(CExportData::kName)->text(), QStringLiteral("mine.csv"));
    // The chooser is shared by the whole program and this one refers to locals of the test, so it
    // has to go before they do.
    SetFileChooser(nullptr);
}
