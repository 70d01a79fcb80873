// The factory calibration setup page (18), the calibration shot library page (17) and the
// service summaries, over the stand-in's factory calibration module.
#include "FactoryPageFixture.h"
#include "PageLayout.h"
#include "calc/CalShotData.h"
#include "calc/CalibrationModule.h"
#include "calc/ElementLines.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "factory/FactoryCalibrationSetupDlg.h"
#include "factory/FactoryShotLibraryDlg.h"
#include "factory/ShotSummaries.h"
#include "pages/FileChooser.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Text.h"
#include "testing/ModeFile.h"
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

// Drives the setup and shot library pages through their widgets and checks what reaches the stored
// settings, the shot library, the disk and the message boxes. Tests put synthetic shots from
// Shot() into the module's library, open a page, act through Choose or button clicks, and pump
// events before they look. Module and settings outlive a single test, so the fixture's SetUp
// resets both first. Widget pointers taken before a page is reopened are still used afterwards.
// ShotSummaryTest needs no page and checks the text made from libraries built in memory, while
// FactoryCalibrationRunTest adds a simulated system to the page fixture and runs measurements on
// it.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;

// Mode 5: three beams and a factor set; mode 1: one beam, no factor set; mode 20: beam 1 off.
const std::string kModes = uitest::modes::File(5, {
    {1, "Общий", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"},
    {5, "Сплавы", "ModeValue 7=3\nModeValue 39=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|20|1|Al\nBeam 3=8|50|30|1|None\n"},
    {20, "Почвы", "ModeValue 7=1\nBeam 1=40|10|10|0|Cu\n"}});

// Steel (Al, Fe, the light elements) offered for mode 5 beams 1 and 2; Soil for beam 2 only.
constexpr const char* kRegions =
    "Quelva region tables\t1\n"
    "table\tSteel\n"
    "region\t13\t1.4\t1.6\t4\t0\t0\t0\n"
    "region\t26\t6.2\t6.6\t4\t0\t0\t0\n"
    "region\t99\t0.5\t1.2\t6\t0\t0\t0\n"
    "table\tSoil\n"
    "choice\t5\t1\tSteel\n"
    "choice\t5\t2\tSoil\n"
    "choice\t5\t2\tSteel\n"
    "end\t2\t3\t3\n";

// The program's directories come as UTF-16 text to which the tests append parts with backslashes,
// such as "\\Export\\CalShots". PlatformPathText turns that into the host's form first, so that
// parent_path and the / operator split and join it correctly.
fs::path Native(const std::u16string& path) { return fs::path(common::PlatformPathText(path)); }

// Binary mode keeps line ends untranslated, which the byte comparisons with "\n" depend on. A file
// that cannot be opened gives an empty string, so a prefix check on it fails instead of throwing.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QStringList Texts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

QStringList Row(const QTableWidget* table, int row) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << (table->item(row, c) ? table->item(row, c)->text() : "<none>");
    return cells;
}

// A shot of a pure element (its Ka and Kb lines on a flat continuum) or of nothing.
std::unique_ptr<CCalibrationShot> Shot(const std::u16string& name, const std::u16string& type, int z, int channels = 2048) {
    auto shot = std::make_unique<CCalibrationShot>();
    shot->m_name = name;
    shot->m_type = type;
    // The text names mode and beam: M5B1 is mode 5, beam 1. A test that wants the shot counted for
    // another mode has to overwrite it, as the mode 1 status test does with M1B1.
    shot->m_text = u"M5B1";
    shot->m_testTimeMs = 12500;
    shot->m_condition = CExposureCondition(40.0f, 10.0f, 2);
    shot->m_condition.m_probe = u"P1";
    shot->m_analysisNumber = 7;
    // The fields are year, month, day of week, day, hour, minute, second and millisecond, so this
    // is 27 December 2026, 01:45:30, listed as "12/27/26 01:45".
    shot->m_time = {2026, 12, 0, 27, 1, 45, 30, 0};
    shot->m_spectrum.gainKeV = 0.02;
    shot->m_spectrum.realSeconds = 10.0;
    shot->m_spectrum.liveSeconds = 9.5;
    shot->m_spectrum.counts.assign(std::size_t(channels), 20);
    // With z = 0 the spectrum stays flat at 20 counts in every channel, which gives the dump tests
    // exact numbers to expect.
    if (z > 0)
        for (const EmissionLine& line : CElementLines::Lines(z, 1.0)) {
            // The square root is the full width at half height in keV, and 2.3548 converts it to a
            // standard deviation. At 6.4 keV the width is about 0.134 keV and sigma about 0.057
            // keV, a little under three channels of 0.02 keV.
            const double sigma = std::sqrt(0.0117 + 0.000967 * line.energyKeV) / 2.3548;
            for (int c = 0; c < channels; ++c) {
                const double u = (c * 0.02 - line.energyKeV) / sigma;
                // A normalised Gaussian times the channel width: 2.5066 is the root of two pi, so
                // a line that lies wholly inside the spectrum adds about 200000 times its relative
                // strength over all channels. The cast drops fractions, so the far tails add
                // nothing to the continuum.
                shot->m_spectrum.counts[std::size_t(c)] += std::uint32_t(2.0e5 * line.relative * 0.02 / sigma * std::exp(-0.5 * u * u) / 2.5066);
            }
        }
    return shot;
}

// Shared ground for both pages. The suite setup installs the mode file once; SetUp then brings the
// module and the settings back to a known state for each test, so tests do not depend on their
// order.
class FactoryCalibrationPagesTest : public FactoryPageTest {
protected:
    static void SetUpTestSuite() { SetUpSuite("factory-calibration", kModes); }
    void SetUp() override {
        FactoryPageTest::SetUp();
        settings_ = Native(GetSettingsDirectory());
        // The stream is a temporary that closes at the end of this statement, so the whole table
        // is on disk before Load reads the same path below.
        std::ofstream(settings_ / CCalRegionsTableLibrary::kFileName, std::ios::binary | std::ios::trunc) << kRegions;
        ASSERT_NE(Module(), nullptr);
        Module()->GetRegionsTableLibrary()->Load(settings_ / CCalRegionsTableLibrary::kFileName);
        CCalibrationShotLibrary* shots = Module()->GetCalibrationShotLibrary();
        while (shots->GetNumberOfCalibrationShots() > 0) shots->RemoveCalibrationShot(shots->GetCalibrationShot(0));
        // No mode in the suite's file has the number 0, so the setup page does not start on a mode
        // that an earlier test chose.
        SetFactoryCalibrationMode(0);
        // The stand-in keeps its settings for the process: every test starts with no choice.
        for (int mode : {1, 5}) {
            QelPtr<QelMode> object = Mode(mode);
            ASSERT_TRUE(object) << "mode " << mode << " of the suite's mode file";
            // Choices are filed under the mode number together with the mode's key, so both are
            // needed to clear them. Mode 20 is left out because the setup page does not offer it.
            const std::u16string key = object->GetKey();
            // Kind 2 holds the pure procedure and kind 3 the factor set procedure. The empty name
            // is the stored form of "none chosen".
            for (int kind : {2, 3}) context_.system->SetCalibrationProcedureName(mode, key, u"", kind);
            for (int beam = 1; beam <= 3; ++beam) context_.system->SetSelectedRegionsTable(mode, key, u"", beam);
        }
    }
    CCalibrationModule* Module() const {
        return static_cast<CCalibrationModule*>(engineModule_->GetCalibrationModule());
    }
    // Gives an empty pointer if the manager fills in nothing. SetUp asserts that modes 1 and 5
    // exist, and that is what lets Stored and the tests dereference the result directly.
    QelPtr<QelMode> Mode(int id) const {
        QelPtr<QelMode> mode;
        context_.modeManager->GetMode(mode.Out(), id);
        return mode;
    }
    std::u16string Stored(int mode, int kind) const {
        return context_.system->GetCalibrationProcedureName(mode, Mode(mode)->GetKey(), kind);
    }
    // The number is the menu entry's id. The returned pointer alone does not prove that the page
    // opened: when it is refused, only a comparison with GetCurrentSetupPage() tells, so the tests
    // check that as well.
    CFactoryCalibrationSetupDlg* OpenSetup() { return OpenFromMenu<CFactoryCalibrationSetupDlg>(1406); }
    CFactoryShotLibraryDlg* OpenShots() { return OpenFromMenu<CFactoryShotLibraryDlg>(1408); }
    static QComboBox* Combo(QWidget* page, int id) { return FindControl<QComboBox>(page, id); }
    // Takes the position in the list, not a mode or beam number: entry 1 of the mode list is mode
    // 5. Qt emits activated only for a user's choice and not for setCurrentIndex, so the signal is
    // sent by hand; without it, slots connected to activated would not run.
    static void Choose(QComboBox* combo, int entry) {
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
        PumpEvents();
    }

    fs::path settings_;
};

using SetupPage = CFactoryCalibrationSetupDlg;
using Shots = CFactoryShotLibraryDlg;

// The page must refuse to open when two files could each be the library, and must name the kind in
// its message. Folders with such names do not count as files.
TEST_F(FactoryCalibrationPagesTest, DuplicateLibraryFilesRefuseTheSetupPageFoldersDoNot) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> folders;
        const char* box;  // empty: the page opens
    } cases[] = {
        {"two procedure libraries", {"calProcLib.dat", "calProcLib2.dat"}, {}, "Найдены повторяющиеся файлы CalProcLib."},
        {"two region libraries", {"calRegionsTableLib2.dat"}, {}, "Найдены повторяющиеся Табл.Регионов."},
        {"a folder by the name", {"calProcLib.dat"}, {"calProcLib2.dat", "calRegionsTableLib3.dat"}, ""},
    };
    // The cases share one settings folder. The second adds a single file, because SetUp has
    // already written the region library that it duplicates.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : c.files) std::ofstream(settings_ / f) << "x";
        for (const char* f : c.folders) fs::create_directories(settings_ / f);
        // Boxes accumulate, so each case compares with the count before its own opening and reads
        // only the last box.
        const std::size_t before = Boxes().size();
        SetupPage* page = OpenSetup();
        const bool opened = GetCurrentSetupPage() == page;
        EXPECT_EQ(opened, std::string(c.box).empty());
        if (*c.box) {
            ASSERT_EQ(Boxes().size(), before + 1);
            // rfind with position 0 can match only at the start, so this is a prefix test: the
            // message may go on after the expected sentence.
            EXPECT_EQ(plat::ToUtf8(Boxes().back()).rfind(c.box, 0), 0u) << plat::ToUtf8(Boxes().back());
        } else {
            EXPECT_EQ(Boxes().size(), before);
        }
        // The extra libraries must go before the next case, or calProcLib2.dat from the first
        // would still count as a duplicate in the second. calProcLib.dat stays, as a single
        // procedure library is no duplicate.
        for (const char* f : c.files)
            if (std::string(f) != "calProcLib.dat") fs::remove(settings_ / f);
        for (const char* f : c.folders) fs::remove(settings_ / f);
    }
}

// Follows the chain from mode to beam to table to rows: each choice refills the lists below it,
// and the table in force is stored for its mode and beam.
TEST_F(FactoryCalibrationPagesTest, TheModesBeamsAndTheirRegionTables) {
    SetupPage* page = OpenSetup();
    ASSERT_EQ(GetCurrentSetupPage(), page);
    QComboBox* modes = Combo(page, SetupPage::kModeCombo);
    EXPECT_EQ(Texts(modes), (QStringList{"Общий", "Сплавы"})) << "mode 20's beam 1 is off";
    Choose(modes, 1);
    EXPECT_EQ(GetFactoryCalibrationMode(), 5);
    EXPECT_EQ(Texts(Combo(page, SetupPage::kBeamCombo)), (QStringList{"Луч 1", "Луч 2", "Луч 3"}));
    // Nothing stored: the library's default, the first table offered.
    EXPECT_EQ(Texts(Combo(page, SetupPage::kTableCombo)), QStringList{"Steel"});
    auto* rows = FindControl<QTableWidget>(page, SetupPage::kRowList);
    ASSERT_EQ(rows->rowCount(), 3);
    // The file's line "13 1.4 1.6 4" appears as the element symbol, both energies with two
    // decimals and the line name. The third line has 99 in place of an atomic number and is shown
    // as LE.
    EXPECT_EQ(Row(rows, 0), (QStringList{"Al", "1.40", "1.60", "Ka"}));
    EXPECT_EQ(Row(rows, 2)[0], QStringLiteral("LE"));
    // The default is stored as soon as it is shown, although nobody picked a table for this beam.
    EXPECT_EQ(context_.system->GetSelectedRegionsTable(5, Mode(5)->GetKey(), 1), u"Steel");

    Choose(Combo(page, SetupPage::kBeamCombo), 1);
    // Beam 2 has two choice lines, and they are offered in file order with Soil first, so entry 1
    // below is Steel.
    EXPECT_EQ(Texts(Combo(page, SetupPage::kTableCombo)), (QStringList{"Soil", "Steel"}));
    Choose(Combo(page, SetupPage::kTableCombo), 1);
    EXPECT_EQ(context_.system->GetSelectedRegionsTable(5, Mode(5)->GetKey(), 2), u"Steel");
    EXPECT_EQ(rows->rowCount(), 3);
    Choose(Combo(page, SetupPage::kTableCombo), 0);
    EXPECT_EQ(rows->rowCount(), 0) << "Soil has no rows";

    // Beam 3 offers none.
    Choose(Combo(page, SetupPage::kBeamCombo), 2);
    EXPECT_EQ(Combo(page, SetupPage::kTableCombo)->count(), 0);
    EXPECT_EQ(rows->rowCount(), 0);
}

// Checks when calibration may start, how the status counts measured steps, and that the choices
// belong to their mode and survive a change of mode and a reopened page.
TEST_F(FactoryCalibrationPagesTest, ProcedureChoicesAndTheCalibrateButton) {
    SetupPage* page = OpenSetup();
    ASSERT_EQ(GetCurrentSetupPage(), page);
    Choose(Combo(page, SetupPage::kModeCombo), 1);
    QComboBox* pure = Combo(page, SetupPage::kPureCombo);
    QComboBox* factors = Combo(page, SetupPage::kFactorSetCombo);
    auto* calibrate = FindControl<QAbstractButton>(page, SetupPage::kCalibrateButton);
    auto* status = FindControl<QLabel>(page, SetupPage::kStatusText);
    EXPECT_EQ(Texts(pure), (QStringList{"5-Pure", "НЕ ВЫБРАНА ПРОЦЕДУРА"})) << "the shipped library";
    EXPECT_EQ(Texts(factors), (QStringList{"5-Factors", "НЕ ВЫБРАНА ПРОЦЕДУРА"}));
    // The entry for "no procedure" comes after the library's procedures, so with one procedure in
    // the list it is entry 1, and it is current when nothing is stored.
    EXPECT_EQ(pure->currentIndex(), 1);
    EXPECT_FALSE(calibrate->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("НЕ ВЫБРАНА ПРОЦЕДУРА"));

    // Mode 5 has a factor set: both are needed.
    struct Step {
        QComboBox* combo;
        int entry;
        bool enabled;
    } steps[] = {{pure, 0, false}, {factors, 0, true}, {factors, 1, false}, {factors, 0, true}, {pure, 1, false}};
    // The steps build on each other. Pure alone leaves the button off, adding the factor set turns
    // it on, dropping and restoring the factor set toggles it, and dropping pure turns it off with
    // the factor set still chosen.
    for (const Step& s : steps) {
        Choose(s.combo, s.entry);
        EXPECT_EQ(calibrate->isEnabled(), s.enabled) << s.combo->currentText().toStdString();
    }
    EXPECT_EQ(Stored(5, 2), u"") << "no procedure is the empty name";
    EXPECT_EQ(Stored(5, 3), u"5-Factors");
    Choose(pure, 0);
    // One step of the pure procedure measured: 22 steps (11 elements on two beams).
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Ti", u"Pure", 22))->m_testTimeMs = 10000;
    // The shot went into the library behind the page's back, so the same entry is chosen again to
    // make the page count anew.
    Choose(pure, 0);
    EXPECT_EQ(status->text().trimmed(), QStringLiteral("Чист:1 of 22  Факторы:0 of 6"));
    // The status text is padded with spaces at its end, which is why the comparison above trims it
    // first.
    EXPECT_TRUE(status->text().endsWith(QString(36, ' ')));

    // Mode 1: no factor set, the pure procedure alone enables the button.
    Choose(Combo(page, SetupPage::kModeCombo), 0);
    // Mode 5's stored choices do not carry over: the button is off here until mode 1 gets a pure
    // procedure of its own.
    EXPECT_FALSE(factors->isEnabled());
    EXPECT_FALSE(calibrate->isEnabled());
    Choose(pure, 0);
    EXPECT_TRUE(calibrate->isEnabled());
    EXPECT_EQ(Stored(1, 2), u"5-Pure");

    // The page reopens on the mode last chosen, with its choices.
    Choose(Combo(page, SetupPage::kModeCombo), 1);
    // Opening again shows the same page object, so the combo pointers taken at the start are still
    // good below.
    OpenSetup();
    EXPECT_EQ(Combo(page, SetupPage::kModeCombo)->currentText(), QStringLiteral("Сплавы"));
    EXPECT_EQ(pure->currentText(), QStringLiteral("5-Pure"));
    EXPECT_EQ(factors->currentText(), QStringLiteral("5-Factors"));
    // The calibration page opens on the chosen mode.
    calibrate->click();
    PumpEvents();
    EXPECT_EQ(GetCurrentSetupPage(), Settings()->Page(14));
    EXPECT_EQ(GetFactoryCalibrationMode(), 5);
}

// Without a factor set the status shows a dash for that part instead of a count, and the pure
// choice alone is enough to replace the "not chosen" text.
TEST_F(FactoryCalibrationPagesTest, AModeWithoutAFactorSetShowsItsPureStatusOnceItsProcedureIsChosen) {
    SetupPage* page = OpenSetup();
    ASSERT_EQ(GetCurrentSetupPage(), page);
    Choose(Combo(page, SetupPage::kModeCombo), 0);  // mode 1: no factor set
    auto* status = FindControl<QLabel>(page, SetupPage::kStatusText);
    EXPECT_EQ(status->text(), QStringLiteral("НЕ ВЫБРАНА ПРОЦЕДУРА"));
    Choose(Combo(page, SetupPage::kPureCombo), 0);
    EXPECT_EQ(status->text().trimmed(), QStringLiteral("Чист:0 of 22  Факторы:-"));
    // A measured step shows when the page is entered again.
    CCalibrationShot* shot = Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Ti", u"Pure", 22));
    shot->m_testTimeMs = 10000;
    // Shot() stamps M5B1. The shot is meant for a step of mode 1, so its text has to name that
    // mode.
    shot->m_text = u"M1B1";
    OpenSetup();
    EXPECT_EQ(status->text().trimmed(), QStringLiteral("Чист:1 of 22  Факторы:-"));
}

TEST_F(FactoryCalibrationPagesTest, TheSetupPageLaysOutCleanlyAtBothSizes) {
    SetupPage* page = OpenSetup();
    ASSERT_EQ(GetCurrentSetupPage(), page);
    // Mode 5 fills the beam, table and row lists, so the layout is measured with content in them
    // and not on an empty page.
    Choose(Combo(page, SetupPage::kModeCombo), 1);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-calibration-setup"));
}

// Checks the list's formatting, the fallbacks for odd values, and that the delete and export
// buttons follow the selection.
TEST_F(FactoryCalibrationPagesTest, TheShotListAndItsButtons) {
    Shots* page = OpenShots();
    ASSERT_EQ(GetCurrentSetupPage(), page);
    auto* list = FindControl<QTableWidget>(page, Shots::kShotList);
    auto* remove = FindControl<QAbstractButton>(page, Shots::kDeleteButton);
    auto* exporter = FindControl<QAbstractButton>(page, Shots::kExportButton);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(exporter->isEnabled());

    auto shot = Shot(u"Fe", u"Pure", 26);
    shot->m_condition.m_probe = u"P*2";
    shot->m_spectrum.vacuumPressure = 2.5f;
    // Month 13 makes the time invalid, so the last cell of this row reads "01/01/00 00:00" instead
    // of a date built from bad parts.
    shot->m_time.wMonth = 13;
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(std::move(shot));
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Cr", u"Pure", 24));
    page = OpenShots();
    ASSERT_EQ(list->rowCount(), 2);
    // The 12500 ms test time is listed as 12 whole seconds, followed by the live time 9.50 and the
    // real time 10.00. The name carries an asterisk here, while a shot with the probe name P1 is
    // listed as plain "Fe".
    EXPECT_EQ(Row(list, 0), (QStringList{"Fe*", "Pure", "40.0", "10.0", "2", "12", "9.50", "10.00", "0.0200000",
                                         "0.0000000", "7", "2.500000", "1.000000", "0.000000", "01/01/00 00:00"}));
    EXPECT_EQ(Row(list, 1)[14], QStringLiteral("12/27/26 01:45"));
    list->selectRow(1);
    PumpEvents();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(exporter->isEnabled());
    // The list tells the shots of a step apart by beam (its voltage) and repeat (analysis number).
    for (int column : {0, 1, 2, 10, 14}) EXPECT_FALSE(list->isColumnHidden(column)) << column;
    auto* details = FindControl<QTableWidget>(page, Shots::kDetailsList);
    // The details panel is the list turned on its side: its row n holds the heading and value of
    // list column n, so row 8 is the slope from column 8.
    EXPECT_EQ(details->item(0, 1)->text(), QStringLiteral("Cr"));
    EXPECT_EQ(details->item(8, 0)->text(), QStringLiteral("Наклон"));
    EXPECT_EQ(details->item(8, 1)->text(), QStringLiteral("0.0200000"));
}

// Walks one shot through a failed delete, a good delete, and its return by import. The order
// matters, as the copy made by the delete is the file imported later.
TEST_F(FactoryCalibrationPagesTest, DeleteKeepsACopyAndImportReplacesTheSameShot) {
    CCalibrationShotLibrary* library = Module()->GetCalibrationShotLibrary();
    library->AddCalibrationShot(Shot(u"Fe", u"Pure", 26));
    library->AddCalibrationShot(Shot(u"Cr", u"Pure", 24));
    Shots* page = OpenShots();
    auto* list = FindControl<QTableWidget>(page, Shots::kShotList);
    const fs::path deleted = Native(GetDataDirectory() + u"\\Export\\CalShots\\Deleted");
    // Clears copies left by earlier tests, so that exactly one file can be expected after the
    // delete.
    fs::remove_all(deleted.parent_path());

    // A file where the backup folder belongs: the copy cannot be written, the shot stays.
    fs::create_directories(deleted.parent_path());
    std::ofstream(deleted) << "in the way";
    list->selectRow(0);
    FindControl<QAbstractButton>(page, Shots::kDeleteButton)->click();
    PumpEvents();
    EXPECT_EQ(library->GetNumberOfCalibrationShots(), 2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(u"не удалён"), std::u16string::npos) << plat::ToUtf8(Boxes()[0]);
    fs::remove(deleted);

    // The same button again, now with the folder's place free: the copy can be written, so this
    // time the shot leaves the library.
    list->selectRow(0);
    FindControl<QAbstractButton>(page, Shots::kDeleteButton)->click();
    PumpEvents();
    ASSERT_EQ(library->GetNumberOfCalibrationShots(), 1);
    EXPECT_EQ(library->GetCalibrationShot(0)->m_name, u"Cr");
    ASSERT_EQ(list->rowCount(), 1);
    std::vector<fs::path> copies(fs::directory_iterator(deleted), fs::directory_iterator{});
    ASSERT_EQ(copies.size(), 1u);
    // Saved at once: what another program reads now.
    CCalibrationShotLibrary saved;
    // A second library object reads the same file from disk, so the check does not rest on what
    // the page's own library holds in memory.
    saved.m_filePath = library->m_filePath;
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetNumberOfCalibrationShots(), 1);

    // The copy comes back; importing it twice keeps one shot of that identity.
    page->OnImport(copies[0].u16string());
    page->OnImport(copies[0].u16string());
    ASSERT_EQ(library->GetNumberOfCalibrationShots(), 2);
    // Cr has moved up to index 0 after the delete, and the imported Fe is appended after it.
    EXPECT_EQ(library->GetCalibrationShot(1)->m_name, u"Fe");
    EXPECT_EQ(list->rowCount(), 2);
    // A file that is no shot changes nothing, and says why.
    std::ofstream(deleted / "junk.csv") << "junk";
    const std::size_t before = Boxes().size();
    page->OnImport((deleted / "junk.csv").u16string());
    EXPECT_EQ(library->GetNumberOfCalibrationShots(), 2);
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_NE(Boxes().back().find(u"junk.csv"), std::u16string::npos) << plat::ToUtf8(Boxes().back());
}

TEST_F(FactoryCalibrationPagesTest, TheSummaryButtonWritesBothSummaries) {
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Fe", u"Pure", 26));
    Shots* page = OpenShots();
    const fs::path folder = Native(GetDataDirectory() + u"\\CalibrationSummary");
    // With the folder gone, whatever is read afterwards was written by this click.
    fs::remove_all(folder);
    FindControl<QAbstractButton>(page, Shots::kSummaryButton)->click();
    PumpEvents();
    EXPECT_EQ(Bytes(folder / "UberChecksummary.txt").rfind("Summary \n Matches 1 of 1. Failures 0 of 1\n", 0), 0u);
    // The dump begins with one line per field and one column per shot: name, type, real time 10 s,
    // live time 9.5 s. Only the beginning is compared, as the spectrum follows.
    EXPECT_EQ(Bytes(folder / "UberCalsummary.csv").rfind("Fe,\nPure,\n10.0000000,\n9.5000000,\n10.0000000,\n", 0), 0u);
}

TEST_F(FactoryCalibrationPagesTest, ImportAsksTheShellsDialogForACsvAndExportSaysWhereItWrote) {
    CCalibrationShotLibrary* library = Module()->GetCalibrationShotLibrary();
    library->AddCalibrationShot(Shot(u"Fe", u"Pure", 26));
    Shots* page = OpenShots();
    auto* list = FindControl<QTableWidget>(page, Shots::kShotList);
    list->selectRow(0);
    PumpEvents();
    const fs::path exports = Native(GetDataDirectory() + u"\\Export\\CalShots");
    // With the error code a missing folder gives an empty set instead of an exception. Subfolders
    // such as Deleted are skipped.
    auto files = [&exports] {
        std::set<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(exports, ec))
            if (entry.is_regular_file()) found.insert(entry.path());
        return found;
    };
    // Other tests may leave exports in this folder, so the new file is found as the difference
    // between the listings before and after the click.
    const std::set<fs::path> old = files();
    const std::size_t before = Boxes().size();
    FindControl<QAbstractButton>(page, Shots::kExportButton)->click();
    PumpEvents();
    ASSERT_EQ(Boxes().size(), before + 1);
    std::vector<fs::path> written;
    for (const fs::path& file : files())
        if (!old.count(file)) written.push_back(file);
    ASSERT_EQ(written.size(), 1u) << "one file written by the export";
    EXPECT_NE(Boxes().back().find(written.back().filename().u16string()), std::u16string::npos) << plat::ToUtf8(Boxes().back());

    // The dialog is asked for a ".csv" in the export folder; cancelled, nothing changes.
    std::vector<FileChoice> asked;
    // Empty stands for a cancelled dialog. The chooser captures it by reference, so assigning a
    // path later changes the answer of the installed chooser.
    std::optional<std::u16string> answer;
    SetFileChooser([&](QWidget*, const FileChoice& choice) {
        asked.push_back(choice);
        return answer;
    });
    ASSERT_TRUE(library->RemoveCalibrationShot(library->GetCalibrationShot(0)));
    // The shot was removed directly in the library, so the page has to be told to rebuild its
    // list.
    page->Refill();
    FindControl<QAbstractButton>(page, Shots::kImportButton)->click();
    PumpEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].defaultExtension, u".csv");
    EXPECT_EQ(asked[0].title, u"Select CalShot File");
    EXPECT_EQ(Native(asked[0].folder), exports);
    EXPECT_EQ(library->GetNumberOfCalibrationShots(), 0);
    // Chosen, the shot comes back into the list.
    answer = written.back().u16string();
    FindControl<QAbstractButton>(page, Shots::kImportButton)->click();
    PumpEvents();
    // The chooser refers to locals of this test, so it is taken out before they go out of scope.
    SetFileChooser(nullptr);
    ASSERT_EQ(library->GetNumberOfCalibrationShots(), 1);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("Fe"));
}

TEST_F(FactoryCalibrationPagesTest, TheArrowKeysStepTheDetailsThroughTheShots) {
    auto second = Shot(u"Cr", u"Pure", 24);
    // A current different from Shot()'s 10 uA lets the details panel show which of the two shots
    // it describes.
    second->m_condition.m_uA = 25.0f;
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Fe", u"Pure", 26));
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(std::move(second));
    Shots* page = OpenShots();
    auto* list = FindControl<QTableWidget>(page, Shots::kShotList);
    auto* details = FindControl<QTableWidget>(page, Shots::kDetailsList);
    list->setFocus();
    list->selectRow(0);
    PumpEvents();
    ASSERT_EQ(details->item(3, 1)->text(), QStringLiteral("10.0"));
    // The current of the next shot, hidden in the list, is read in the panel one key later.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // sendEvent delivers at once and leaves ownership with the caller, so the event may live on
    // the stack, which postEvent would not allow.
    QCoreApplication::sendEvent(list, &down);
    PumpEvents();
    EXPECT_EQ(details->item(0, 1)->text(), QStringLiteral("Cr"));
    EXPECT_EQ(details->item(3, 1)->text(), QStringLiteral("25.0"));
    EXPECT_TRUE(list->isColumnHidden(3));
}

TEST_F(FactoryCalibrationPagesTest, TheShotLibraryPageLaysOutCleanlyAtBothSizes) {
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Fe", u"Pure", 26));
    Module()->GetCalibrationShotLibrary()->AddCalibrationShot(Shot(u"Cr", u"Pure", 24));
    Shots* page = OpenShots();
    ASSERT_EQ(GetCurrentSetupPage(), page);
    auto* list = FindControl<QTableWidget>(page, Shots::kShotList);
    auto* details = FindControl<QTableWidget>(page, Shots::kDetailsList);
    // The check needs a selected shot and a settled layout, so the row is selected and events are
    // processed before anything is measured.
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-shot-library"), [&] {
        list->selectRow(0);
        QCoreApplication::processEvents();
        // Every value of the selected shot is in view without scrolling.
        EXPECT_EQ(details->verticalScrollBar()->maximum(), 0) << details->height();
        // The bottom edge of the last row is its position plus its height. The panel has one row
        // per list column, so the last row is kColumns - 1.
        EXPECT_GE(details->viewport()->height(), details->rowViewportPosition(Shots::kColumns - 1) + details->rowHeight(Shots::kColumns - 1));
    });
}

// The summaries as service tools read them, byte for byte.
class ShotSummaryTest : public ::testing::Test {};

// Each shot that takes part gets a heading with its probe and condition, then its verdict. An
// empty library still gives the header, with 0 of 0.
TEST_F(ShotSummaryTest, TheMatchSummaryOfThreeShotsAndOfNone) {
    const std::u16string hyphens(52, u'-');
    CCalibrationShotLibrary empty;
    EXPECT_EQ(shotsummary::MatchSummary(empty),
              u"Summary \n Matches 0 of 0. Failures 0 of 0\n " + hyphens + u"\n\n");

    CCalibrationShotLibrary library;
    library.AddCalibrationShot(Shot(u"Fe", u"Pure", 26));
    // Iron's spectrum filed as copper fails; a lower-case type takes no part; a short spectrum
    // is read for its own channels only.
    library.AddCalibrationShot(Shot(u"Cu", u"Pure", 26, 600));
    library.AddCalibrationShot(Shot(u"Cr", u"pure", 24));
    EXPECT_EQ(shotsummary::MatchSummary(library),
              u"Summary \n Matches 1 of 2. Failures 1 of 2\n " + hyphens +
                  u"\nProbeSB-P1\tFe \t Pure 40.0kV\t 10.0uA\t Filter-2\nOK\n\n"
                  u"ProbeSB-P1\tCu \t Pure 40.0kV\t 10.0uA\t Filter-2\n*****Match failed*****\n\n\n");
}

// One call to the dump's writer. append is false for the piece that starts the file and true for
// those that continue it.
struct Write {
    std::string text;
    bool append;
};

// Collects the pieces in memory instead of writing a file; returning true tells the dump that a
// piece was written. EXPECT is used because ASSERT cannot stand in a function that returns a
// value.
std::vector<Write> Dump(const CCalibrationShotLibrary& library) {
    std::vector<Write> writes;
    EXPECT_EQ(shotsummary::WriteDump(library, [&](const std::string& text, bool append) {
                  writes.push_back({text, append});
                  return true;
              }),
              shotsummary::DumpResult::kWritten);
    return writes;
}

TEST_F(ShotSummaryTest, TheDumpComesInHundredRowPieces) {
    // Empty: two empty lines, then the eleven parameter rows, empty (row 0, then 1 to 10).
    const std::vector<Write> none = Dump(CCalibrationShotLibrary{});
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(none[0].text, "\n\n");
    EXPECT_EQ(none[1].text, "\n");
    EXPECT_EQ(none[2].text, std::string(10, '\n'));
    // 150 numeric rows: the parameters and 139 channels (the last counted one is 138).
    CCalibrationShotLibrary library;
    auto shot = Shot(u"Fe", u"Pure", 0, 200);
    // Zeroes channels 139 to 199. The dump ends at the last channel with counts, so the rows come
    // from 139 channels and not from all 200.
    std::fill(shot->m_spectrum.counts.begin() + 139, shot->m_spectrum.counts.end(), 0u);
    shot->m_spectrum.counts[138] = 55;
    library.AddCalibrationShot(std::move(shot));
    // Without a real time the channels stay 0.
    auto still = Shot(u"Cr", u"Pure", 0, 10);
    still->m_spectrum.realSeconds = 0.0;
    library.AddCalibrationShot(std::move(still));
    const std::vector<Write> writes = Dump(library);
    // The two text lines, then row 0 alone, then rows 1 to 100, then rows 101 to 149: 1 + 100 + 49
    // = 150 numeric rows.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].text, "Fe,Cr,\nPure,Pure,\n");
    EXPECT_FALSE(writes[0].append);
    EXPECT_EQ(writes[1].text, "10.0000000,0.0000000,\n");
    EXPECT_TRUE(writes[1].append && writes[2].append && writes[3].append);
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(writes[2].text), 100);
    EXPECT_EQ(lines(writes[3].text), 49);
    // Row 11: channel 0, 20 counts in 10 s; the last row: channel 138, 55 counts.
    EXPECT_NE(writes[2].text.find("\n2.0000000,0.0000000,\n"), std::string::npos);
    // Channel c stands in row 11 + c, so channel 138 is row 149, the last. Its value is counts
    // over real time: 55 / 10 = 5.5. The second shot has no real time and shows 0 instead of a
    // division by zero.
    EXPECT_TRUE(writes[3].text.ends_with("\n5.5000000,0.0000000,\n"));
}

TEST_F(ShotSummaryTest, ALongerSpectrumThanTheDumpsRoomIsHeldWhole) {
    CCalibrationShotLibrary library;
    auto shot = Shot(u"Fe", u"Pure", 0, 2100);
    // The last channel differs from the flat 20, so its rate of 30 / 10 = 3.0 at the very end
    // proves that the tail was not cut off.
    shot->m_spectrum.counts.back() = 30;
    library.AddCalibrationShot(std::move(shot));
    std::string all;
    for (const Write& w : Dump(library)) all += w.text;
    // Two text lines, eleven parameter rows and one row per channel, 2113 lines in all.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 + 11 + 2100);
    EXPECT_TRUE(all.ends_with("\n3.0000000,\n"));
}

// The engine measures the factory module's step on the step's beam of the current mode, and the
// consistency check is skipped for the one run it was switched off for.
class FactoryCalibrationRunTest : public FactoryCalibrationPagesTest {
protected:
    // The base suite comes first, as it installs the mode file, and the simulated system starts
    // after it. TearDownTestSuite goes the other way and shuts the system down before the base
    // cleans up.
    static void SetUpTestSuite() {
        FactoryCalibrationPagesTest::SetUpTestSuite();
        control_ = GetSystemControlWrapper(true);
        ASSERT_TRUE(control_ && plat::Succeeded(control_->StartSystem(kSwitchSim)));
    }
    static void TearDownTestSuite() {
        if (control_) control_->ShutdownSystem();
        control_ = nullptr;
        FactoryCalibrationPagesTest::TearDownTestSuite();
    }
    void Simulate(const char16_t* key, const char16_t* value) {
        context_.system->SetSetting(u"Simulation", u"User1", key, value, true);
    }
    // Starts the step's run and waits for its end.
    bool Run(CCalibrationStep* step) {
        // The step must be set before StartCalibration, because the engine measures the step that
        // the module holds as current.
        Module()->SetCurrentStepForCalibration(step, 0, step->m_timeType);
        QelObject* object = nullptr;
        QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &object);
        auto measurement = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
        // The pointer is tested first, so nothing is started without an engine to wait on. Only
        // S_OK counts as finished; another success code from the wait makes Run return false.
        return measurement && plat::Succeeded(engineModule_->GetEngineInterface()->StartCalibration()) &&
               measurement->WaitIdle(60000) == plat::S_OK;
    }
    static inline QelSystemControl* control_ = nullptr;
};

TEST_F(FactoryCalibrationRunTest, AStepIsMeasuredOnItsBeamAndTheCheckIsSkippedForOneRunOnly) {
    // The step names only a beam number; its voltage comes from the current mode, so mode 5 has to
    // be current before the run.
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, -1)));
    Simulate(u"TimeScale", u"0");
    Simulate(u"Seed", u"17");
    Simulate(u"Sample", u"");
    EXPECT_EQ(engineModule_->GetCalibrationModule(), engineModule_->GetEngineInterface()->GetCalibrationModule())
        << "one factory module";
    EXPECT_NE(engineModule_->GetCalibrationModule(), engineModule_->GetEngineInterface()->GetEmpiricalCalibrationModule());
    CPureProcedure* pure = Module()->GetCalibrationProcedureLibrary()->GetPureProcedure(u"5-Pure");
    ASSERT_NE(pure, nullptr);
    // Steps alternate between the two beams: index 8 is iron on beam 1 and index 9 iron on beam 2.
    // The next line checks this, so a reordered procedure fails here and not in the measurements.
    CCalibrationStep* iron2 = pure->GetStep(9);
    ASSERT_EQ(iron2->m_name + plat::Format(u"%d", iron2->m_beamNumber), u"Fe2");
    // A reference to the module's own library, not a copy, so the counts below follow each run.
    const CCalibrationShotLibrary& shots = *Module()->GetCalibrationShotLibrary();

    ASSERT_TRUE(Run(iron2));
    ASSERT_EQ(shots.GetNumberOfCalibrationShots(), 1);
    const CCalibrationShot& shot = *shots.GetCalibrationShot(0);
    EXPECT_EQ(shot.m_text, u"M5B2");
    EXPECT_EQ(shot.m_type, u"Pure");
    EXPECT_FLOAT_EQ(shot.m_condition.m_kV, 15.0f) << "beam 2 of mode 5";
    // A run only adds to the library; the procedure's steps are matched to the shots for mode 5 by
    // this call.
    pure->UpdateShotsFromCalibrationShotLibrary(shots, 5);
    EXPECT_TRUE(iron2->HasCalibrationShot(0));
    EXPECT_FALSE(pure->GetStep(8)->HasCalibrationShot(0)) << "Fe on beam 1 is still to measure";

    // Stainless steel under the window: refused, kept once with the check off, refused again.
    Simulate(u"Sample", u"SS 316");
    // The check switches itself on again with the run it was skipped for.
    struct Case {
        bool skip;
        bool kept;
    } cases[] = {{false, false}, {true, true}, {false, false}};
    // Starting from one shot, the library goes 1, 2, 2: refused, kept, refused. The check is
    // switched off only in the second case and never switched on by the test, so the third refusal
    // shows that it came back by itself.
    for (const Case& c : cases) {
        if (c.skip) engineModule_->SetConsistencyCheck(false);
        const int before = shots.GetNumberOfCalibrationShots();
        // A refused spectrum is not a failed run: Run still returns true, and the refusal shows
        // only in the shot count and the inconsistency flag.
        ASSERT_TRUE(Run(iron2));
        EXPECT_EQ(shots.GetNumberOfCalibrationShots() - before, c.kept ? 1 : 0) << c.skip;
        EXPECT_EQ(engineModule_->HadInconsistentSpectrum(), !c.kept) << c.skip;
    }
}

} // namespace
