// An export as a user makes it with every option of the template editor ticked, of a test the
// simulated instrument measured: the file is written, pandas reads it, and its numbers are the
// numbers the data page shows.
#include "PageHost.h"
#include "SetupFakes.h"
#include "common/Elements.h"
#include "display/ResultsView.h"
#include "pages/K73Button.h"
#include "pages/PageText.h"
#include "platform/gui/Controls.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/DataManagement.h"
#include "results/ExportCustom.h"
#include "results/ExportData.h"
#include "results/ExportHelper.h"
#include "results/ItemHelpers.h"
#include "results/Results.h"
#include "testing/Wait.h"
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <cmath>
#include <fstream>
#include <map>

namespace {

using plat::gui::FindControl;
// Given both to Start and to Store, so that stored results belong to the mode the pages are opened
// in.
constexpr int kAlloyMode = 5;

using uitest::Pump;

// The CSV as pandas reads it: the header and the rows, every cell as text.
struct Table {
    // A reading that failed leaves columns and rows empty, so a caller looks at error before it
    // trusts a cell.
    QStringList columns;
    std::vector<QStringList> rows;
    QString error;
    // A column that isn't there, a row past the end and an empty cell all give an empty string.
    // Where the difference matters, the tests ask columns.contains first and only then read the
    // cell.
    QString Cell(std::size_t row, const QString& column) const {
        const int at = columns.indexOf(column);
        return at < 0 || row >= rows.size() ? QString() : rows[row].value(at);
    }
};

// The file is judged by a reader that shares no code with the exporter. A small script is written
// beside the CSV, run with the path and the separator as arguments, and its answer comes back as
// JSON on standard output.
Table ReadWithPandas(const std::filesystem::path& csv, char16_t separator) {
    Table table;
    const std::filesystem::path script = csv.parent_path() / "read.py";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts. dtype=str and keep_default_na=False keep "70.2500" and empty
    // cells as the text they are, where pandas would make numbers and NaN of them; utf-8-sig takes
    // the byte order mark off the first column's name.
    std::ofstream(script) << "import json, sys\n"
                             "import pandas as pd\n"
                             "df = pd.read_csv(sys.argv[1], sep=sys.argv[2], dtype=str, keep_default_na=False,"
                             " encoding='utf-8-sig')\n"
                             "print(json.dumps({'columns': list(df.columns), 'rows': df.values.tolist()}))\n";
    // Debian's interpreter, where python3-pandas installs (another python3 may come first on PATH).
    const QString python = std::filesystem::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                       : QStringLiteral("python3");
    QProcess process;
    // The arguments go to the process as a list with no shell between, so a ";" or a space in the
    // path arrives unchanged.
    process.start(python, {QString::fromStdString(script.string()), QString::fromStdString(csv.string()),
                           QString(QChar(separator))});
    // waitForFinished is false when Python didn't start or ran over 60 seconds; a Python exception
    // shows as a non-zero exit code, with its traceback on standard error.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        table.error = QString::fromUtf8(process.readAllStandardError());
        return table;
    }
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue& c : json.value(QStringLiteral("columns")).toArray()) table.columns << c.toString();
    for (const QJsonValue& r : json.value(QStringLiteral("rows")).toArray()) {
        // toString gives an empty string for a JSON value that isn't text; dtype=str in the script
        // is what keeps the numbers readable here.
        QStringList cells;
        for (const QJsonValue& c : r.toArray()) cells << c.toString();
        table.rows.push_back(cells);
    }
    return table;
}

// What the results table shows on the screen: each element's level text, by symbol.
std::map<QString, QString> ShownLevels(CResultsView& view) {
    // The recording surface is 4000 high instead of the view's own height, to leave room for rows
    // below the visible part. The width is at least 1 even if the view has none yet.
    plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, std::max(1, view.width()), 4000});
    view.PaintTo(dc, plat::gui::Rect{0, 0, std::max(1, view.width()), 4000});
    const auto texts = dc.OpsOf(plat::gui::RecordingDc::Kind::Text);
    std::map<QString, QString> levels;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::u16string& symbol = texts[i].text;
        // Headings, numbers and grade names are drawn as text too; what counts as the start of a
        // row is a text of one or two characters that is also a known element symbol.
        if (symbol.size() > 2 || ElementNumberFromSymbol(symbol, true, false) <= 0) continue;
        // The level is the first text after the symbol, at the same height, that parses as a
        // number. Of "Cr", "17.25", "0.12" drawn on one line, 17.25 is taken and 0.12 is not. This
        // leans on the view drawing the level before the row's other numbers. An element with no
        // number on its line stays out of the map.
        for (std::size_t j = i + 1; j < texts.size() && texts[j].from.y == texts[i].from.y; ++j) {
            bool number = false;
            QString::fromStdU16String(texts[j].text).toDouble(&number);
            if (number) {
                // emplace keeps the first level found if a symbol is drawn a second time.
                levels.emplace(QString::fromStdU16String(symbol), QString::fromStdU16String(texts[j].text));
                break;
            }
        }
    }
    return levels;
}

// The number of digits after the point in a shown number: how near the file's value must come.
double Tolerance(const QString& shown) {
    // Half a unit of the last shown digit. "17.3" has its point at index 2 and one digit after it,
    // so the file may differ by 0.05; "17.25" allows 0.005 and "17", with no point, 0.5. The extra
    // 1e-9 covers binary rounding when the true value lies just on the half.
    const int point = shown.indexOf(QLatin1Char('.'));
    return point < 0 ? 0.5 : 0.5 * std::pow(10.0, -(shown.size() - point - 1)) + 1e-9;
}

// Settings and stored results outlive a single fixture here, so SetUp writes what the tests depend
// on and TearDown puts back what would change the files of other tests.
class ExportOptionsTest : public pagehost::PageTest {
protected:
    ExportOptionsTest() : PageTest(plat::gui::IDYES) {}
    void SetUp() override {
        // Start comes first: the mode read from context_ further down is the one it opens.
        Start(kAlloyMode);
        folder_ = pagehost::ScratchFolder("export-options");
        // This call takes "General" before "User1", while DeleteSetting and SetSettingInt in the
        // tests below take them the other way round.
        standin::System()->SetSettingWString(u"General", u"User1", u"ExportFilePath",
                                             plat::FromUtf8(folder_.string()).c_str());
        QelPtr<QelMode> mode = context_.CurrentMode();
        ASSERT_TRUE(mode);
        // The mode's first test-information field, named as the setup page names it.
        for (const auto& [key, text] : {std::pair{u"Used1", u"1"}, {u"Type1", u"0"}, {u"Name1", u"Партия"}, {u"Data1", u"П-7"}})
            mode->SetSectionValue(u"res_test_info", key, plat::Variant::FromString(text));
        // With no name stored for this column, the first test can expect the field's own name as
        // its header.
        mode->SetSettingText(u"user", u"file_export_customizations_col_order", u"Col39_Name", u"");
    }
    // The mode's field and separator as the other tests of the program expect them.
    void TearDown() override {
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, so the mode may be
        // missing here.
        if (QelPtr<QelMode> mode = context_.CurrentMode()) {
            for (const auto& [key, text] : {std::pair{u"Used1", u"0"}, {u"Name1", u""}, {u"Data1", u""}})
                mode->SetSectionValue(u"res_test_info", key, plat::Variant::FromString(text));
            // 1 stands for the tab. The first test saves ";" through the editor, and that would
            // otherwise remain stored.
            mode->SetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", 1);
        }
    }
    // The export page with today selected; Export pressed; the file it wrote.
    std::filesystem::path ExportToday() {
        // The management window lives only in this method and owns the page and its controls, so
        // the path is put together before it returns.
        CDataManagement management(context_);
        management.resize(640, 440);
        management.show();
        Pump();
        CExportData* page = management.ExportPage();
        auto* days = FindControl<QListWidget>(page, CExportData::kDayList);
        // With a single day in the list, the day exported can only be today's.
        EXPECT_EQ(days->count(), 1);
        FindControl<CK73Button>(page, CExportData::kExport)->click();
        Pump();
        // Read from the page's own boxes after the run, so the test looks where the page says it
        // wrote. The path operator adds a separator only if the folder text doesn't end in one.
        return std::filesystem::path(FindControl<QLineEdit>(page, CExportData::kFolder)->text().toStdString()) /
               FindControl<QLineEdit>(page, CExportData::kName)->text().toStdString();
    }
    // The window belongs to data_, so the returned page stays valid until the test ends.
    CResults& ShowDataPage() { return data_.Show(context_, link_); }

    std::filesystem::path folder_;
    pagehost::DataPageWindow data_;
};

} // namespace

TEST_F(ExportOptionsTest, EveryOptionTickedEndsAndItsFileHoldsTheNumbersOnTheScreen) {
    // The measurement has to be stored before the export page is made, since that page lists the
    // days that hold results.
    ASSERT_GT(standin::RunSimulatedTest(u"SS 316"), 0);
    // The editor: every field exported, every box ticked, LOD columns, elements and compounds,
    // percent, ";" between the columns.
    {
        // The block ends the editor's life before the export page opens, so what reaches the
        // export is what Save stored and not the state of a live editor.
        CExportCustom editor(context_);
        editor.resize(800, 480);
        editor.show();
        editor.ShowTemplateControls();
        Pump();
        auto* allFields = FindControl<QAbstractButton>(&editor, CExportCustom::kFieldAllLeft);
        if (allFields->isEnabled()) allFields->click();
        for (int id : {CExportCustom::kUnicode, CExportCustom::kExportName, CExportCustom::kAutoInclude,
                       CExportCustom::kAutoExclude, CExportCustom::kNominal, CExportCustom::kPassFail,
                       CExportCustom::kErrorColumn}) {
            auto* box = FindControl<QCheckBox>(&editor, id);
            // click() toggles, so a box the template already has ticked is left alone; a blind
            // click would switch that option off.
            if (!box->isChecked()) box->click();
        }
        // Positions in each list, not stored codes. That entry 2 of the separators is ";" is
        // confirmed by the assertion after this block.
        const std::pair<int, int> choices[] = {{CExportCustom::kUnits, 1}, {CExportCustom::kLevelOption, 1},
                                               {CExportCustom::kElementCompound, 2}, {CExportCustom::kSeparator, 2}};
        for (const auto& [id, index] : choices) {
            auto* combo = FindControl<QComboBox>(&editor, id);
            // setCurrentIndex doesn't emit activated, the signal Qt sends when a user picks an
            // entry, so it is sent by hand after the index is in place.
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        }
        FindControl<QAbstractButton>(&editor, CExportCustom::kSave)->click();
        Pump();
    }
    // Checked before the file is read: with another separator, pandas would split the columns in
    // the wrong places and the later failures would hide the cause.
    ASSERT_EQ(exportconv::ReadSeparator(context_), u';');
    const std::filesystem::path file = ExportToday();
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    // The last status text, because progress texts come before it. 393 is the one shown for
    // success; the test of a failed write expects it to be absent.
    EXPECT_EQ(link_.statusTexts.back(), context_.String(393));
    const Table table = ReadWithPandas(file, u';');
    ASSERT_TRUE(table.error.isEmpty()) << table.error.toStdString();
    // One measurement was made, so one row is expected and row 0 is the one read below.
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_TRUE(table.columns.contains(QStringLiteral("Партия"))) << "the field's own name heads its column: "
                                                                   << table.columns.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(table.Cell(0, QStringLiteral("Партия")), QStringLiteral("П-7"));
    EXPECT_FALSE(table.Cell(0, QStringLiteral("Статус")).isEmpty()) << "the status is filled";

    // Every element the screen shows is a column of the file, with the screen's number.
    CResults& page = ShowDataPage();
    const std::map<QString, QString> shown = ShownLevels(*page.ResultsView());
    // Without a minimum here the loop below would pass on an empty map, having compared nothing.
    ASSERT_GE(shown.size(), 3u) << "the steel's iron, chromium and nickel at least";
    for (const auto& [symbol, text] : shown) {
        const QString column = symbol + QStringLiteral(" %");
        // Asserted before the cell is read, because Cell gives the same empty string for a missing
        // column as for an empty one.
        ASSERT_TRUE(table.columns.contains(column)) << column.toStdString() << " missing from "
                                                    << table.columns.join(QLatin1Char('|')).toStdString();
        bool number = false;
        const double value = table.Cell(0, column).toDouble(&number);
        ASSERT_TRUE(number) << symbol.toStdString() << ": " << table.Cell(0, column).toStdString();
        // The file carries more digits than the screen. A shown "17.3" accepts 17.2512 from the
        // file, a difference of 0.0488 against an allowed 0.05.
        EXPECT_NEAR(value, text.toDouble(), Tolerance(text)) << symbol.toStdString();
        EXPECT_TRUE(table.columns.contains(symbol + QStringLiteral(" Ошибка")));
        EXPECT_TRUE(table.columns.contains(symbol + QStringLiteral(" LOD")));
    }
    // The matched grade's composition and the verdict per element stand beside the levels.
    EXPECT_FALSE(table.Cell(0, QStringLiteral("Cr Номинал")).isEmpty());
    EXPECT_EQ(table.Cell(0, QStringLiteral("Cr Успеш/Неуд")), QStringLiteral("Успеш"));
}

TEST_F(ExportOptionsTest, WithoutAnExportFolderTheProfilesFolderIsUsedAndNamedNeverTheWorkingFolder) {
    // Takes away the folder SetUp stored, which is the condition this test is about.
    standin::System()->DeleteSetting(u"User1", u"General", u"ExportFilePath");
    const std::filesystem::path profiles = plat::ToUtf8(exportconv::ProfilesFolderText());
    ASSERT_TRUE(profiles.is_absolute()) << profiles;
    EXPECT_EQ(exportconv::ProfilesFolderText().find(u'\\'), std::u16string::npos) << "written as this machine writes paths";
    // With the folder gone, the export has to create it, and no file of an earlier run can satisfy
    // the checks below.
    std::filesystem::remove_all(profiles);
    const std::filesystem::path cwd = std::filesystem::current_path();
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    const std::string name = plat::ToUtf8(exportconv::ExportFileName(false, u"", now));
    // Cleared beforehand so that a file found here at the end could only come from this test.
    std::filesystem::remove(cwd / name);

    // "Export Today": the question names the folder it asks about, and Yes writes the file there.
    ASSERT_GT(standin::Store(kAlloyMode, now, {{u"Fe", 70.0}}), 0);
    CResults& page = ShowDataPage();
    // The answer has to be ready before the click, since the question is raised and answered while
    // the click is handled.
    prompter_.Answer(plat::gui::IDYES);
    FindControl<QAbstractButton>(&page, CResults::kExportToday)->click();
    Pump();
    ASSERT_FALSE(prompter_.Boxes().empty());
    // The text put into the question is the folder with a space in front, so the space belongs to
    // the expected string.
    EXPECT_EQ(prompter_.Boxes().front().text,
              plat::Format(context_.String(531).c_str(), (u" " + exportconv::ProfilesFolderText()).c_str()));
    EXPECT_TRUE(std::filesystem::is_regular_file(profiles / name)) << profiles / name;
    EXPECT_FALSE(std::filesystem::exists(cwd / name)) << "nothing in the working folder";

    // The export page shows the same folder.
    CDataManagement management(context_);
    management.show();
    Pump();
    // No folder is stored at this point, so the page has to arrive at the same default by itself.
    EXPECT_EQ(U(FindControl<QLineEdit>(management.ExportPage(), CExportData::kFolder)->text()),
              exportconv::ProfilesFolderText());

    // The automatic export of a template without its own folder goes there too.
    QelPtr<QelExportTemplateSet> set;
    ASSERT_GE(standin::System()->GetExportTemplateSet(set.Out()), 0);
    QelPtr<QelExportTemplate> current;
    set->GetCurrentTemplate(current.Out());
    // The empty folder is the case under test; the fixed file name lets the result be looked for
    // without a date.
    current->SetAutoExportFolder(u"");
    current->SetAutoExportFileName(u"AutoExportResult.csv");
    set->SetAutoExportEnabled(true);
    std::filesystem::remove(cwd / "AutoExportResult.csv");
    // Storing a result is what sets off the automatic export. The file is looked for right after,
    // with no Pump, so it must be written before Store returns.
    ASSERT_GT(standin::Store(kAlloyMode, now, {{u"Fe", 71.0}}), 0);
    // Switched off at once, so that results stored by later tests don't write files as well.
    set->SetAutoExportEnabled(false);
    EXPECT_TRUE(std::filesystem::is_regular_file(profiles / "AutoExportResult.csv"));
    EXPECT_FALSE(std::filesystem::exists(cwd / "AutoExportResult.csv"));
}

TEST_F(ExportOptionsTest, TheExportPagesSwitchesAreStoredAtOnceAndShownAgain) {
    QelPtr<QelMode> mode = context_.CurrentMode();
    // Both switches start from 0, whatever was stored before, so the single click on each below
    // turns it on.
    mode->SetSettingInt(u"user", u"file_export_customizations_col_order", u"ExportImage", 0);
    standin::System()->SetSettingInt(u"User1", u"General", u"Export.UseSNInFilename", 0);
    ASSERT_GT(standin::Store(kAlloyMode, standin::At(21, 9), {{u"Fe", 70.0}}), 0);
    {
        CDataManagement management(context_);
        management.show();
        Pump();
        for (int id : {CExportData::kExportImage, CExportData::kUseSerial})
            FindControl<QCheckBox>(management.ExportPage(), id)->click();
        Pump();
        // Nothing is saved or closed before this reading: the click alone has to store the value.
        EXPECT_EQ(mode->GetSettingInt(u"user", u"file_export_customizations_col_order", u"ExportImage", 0), 1);
        // Starts as false, so a setting that can't be read fails the check below.
        bool serial = false;
        GetProfileSettingBool(standin::System(), u"General", u"User1", u"Export.UseSNInFilename", serial);
        EXPECT_TRUE(serial);
        plat::SYSTEMTIME now{};
        plat::GetLocalTime(&now);
        // The expected name is built with the serial asked for, so the name box must have been
        // rewritten when the switch changed.
        EXPECT_EQ(U(FindControl<QLineEdit>(management.ExportPage(), CExportData::kName)->text()),
                  exportconv::ExportFileName(false, exportconv::FileNameSerial(context_, true), now))
            << "the file name follows the switch";
    }
    // The next time the page is made (a restart), both show as stored.
    CDataManagement again(context_);
    again.show();
    Pump();
    // This page is new and the first one is already destroyed, so the ticks can only come from the
    // stored settings.
    for (int id : {CExportData::kExportImage, CExportData::kUseSerial})
        EXPECT_TRUE(FindControl<QCheckBox>(again.ExportPage(), id)->isChecked()) << id;
    // Left on, the serial switch would change the file names that other tests expect.
    mode->SetSettingInt(u"user", u"file_export_customizations_col_order", u"ExportImage", 0);
    standin::System()->SetSettingInt(u"User1", u"General", u"Export.UseSNInFilename", 0);
}
