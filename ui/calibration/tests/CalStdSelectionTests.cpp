// The standard selection page (41) on a fixture of "CalStdlib" folders and a shot library: the
// libraries offered, the standards and the shots of the empirical mode's exposure (letter case of
// the step name, present shots left out), three rows chosen with times in ms, the composition
// preview, its layout with the preview; and the small modal chooser.
#include "CalibrationFixture.h"
#include "calc/CalibrationModule.h"
#include "calibration/CalStdSelection.h"
#include "libraries/GridEditDlg.h"
#include "common/Folders.h"
#include "pages/GridCtrl.h"
#include <QComboBox>
#include <QTableWidget>
#include <fstream>

namespace {

using namespace calibration;
using P = CCalStdSelectionDlg;

// A standard's composition file: iron 70 %, copper 30 %.
void WriteStandard(const fs::path& file, float fe) {
    CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::FromUtf8(file.string()));
    record.ResizeElementSlots();
    record.SetFirstValue(26, fe);
    record.SetUnit(26, u"%");
    record.SetFirstValue(29, 100.0f - fe);
    record.SetUnit(29, u"%");
    record.OpenWrite();
    record.Save();
    record.Close();
    ASSERT_FALSE(record.HasError());
}

class CalStdSelectionTest : public CalibrationTest {
protected:
    void SetUp() override {
        CalibrationTest::SetUp();
        // In place of the shipped standards: libraries of the fixture's own.
        const fs::path lib = Settings() / "CalStdlib";
        fs::remove_all(lib);
        for (const char* folder : {".x", "Steel", "Brass"}) fs::create_directories(lib / folder);
        WriteStandard(lib / "Brass" / "B1.asy2", 70.0f);
        WriteStandard(lib / "Brass" / "B2.asy2", 60.0f);
        WriteStandard(lib / "Brass" / "B4.asy2", 50.0f);
        WriteStandard(lib / "Brass" / "B3.asy", 40.0f);  // not a standard file
        std::ofstream(lib / "Brass" / "notes.txt") << "not a standard";
        WriteStandard(lib / ".x" / "Hidden.asy2", 10.0f);
        WriteStandard(lib / "Steel" / "S1.asy2", 99.0f);
        // The mode's first beam: 40 kV, 10 uA, the copper filter.
        const int filter = static_cast<int>(GetSystem(true)->GetBeamParameter(S::kEmpiricalMode, 1, 2));
        const CExposureCondition beam(40.0f, 10.0f, filter);
        AddShot(u"Brass\\B1", 30000, 1, beam, 1);
        AddShot(u"Brass\\B1", 60000, 1, beam, 2);
        AddShot(u"brass\\b1", 45000, 1, beam, 3);                            // another step's name
        AddShot(u"Brass\\B1", 20000, 1, CExposureCondition(15.0f, 30.0f, filter), 4);  // another beam
        AddShot(u"Brass\\B2", 2500, 0, beam, 5);
        AddShot(u"Brass\\B2", 10000, 1, beam, 6);
    }
    void AddShot(const std::u16string& name, int ms, int type, const CExposureCondition& condition, int day) {
        auto shot = std::make_unique<CCalibrationShot>();
        shot->m_name = name;
        shot->m_testTimeMs = ms;
        shot->m_timeType = type;
        shot->m_condition = condition;
        shot->m_time.wYear = 2026, shot->m_time.wMonth = 12, shot->m_time.wDay = static_cast<unsigned short>(day);
        shot->m_time.wHour = 9, shot->m_time.wMinute = 5;
        shot->m_spectrum.counts.assign(2048, 7);
        shot->m_spectrum.liveSeconds = ms / 1000.0;
        module_.GetCalibrationShotLibrary()->AddCalibrationShot(std::move(shot));
    }
    P* Open() {
        Dialog().ShowPage(CMainDlg::kSettingsPage);
        auto* page = dynamic_cast<P*>(Container()->Page(P::kPageIndex));
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        // As the calibration page leaves it: B1 is in the model with its 30 s shot, B2 bare.
        page->m_presentNames = {u"Brass\\B1", u"brass\\b2"};
        page->m_presentTimes = {30000, 0};
        page->m_presentTypes = {1, 1};
        page->m_pCalibrationModule = &module_;
        Container()->ShowPage(P::kPageIndex, true);
        Settle();
        return page;
    }
    static QTableWidget* Table(P* page) { return FindControl<QTableWidget>(page, P::kStandards); }
    static std::vector<std::vector<QString>> Rows(P* page) {
        std::vector<std::vector<QString>> rows;
        QTableWidget* t = Table(page);
        for (int r = 0; r < t->rowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < t->columnCount(); ++c) rows.back().push_back(t->item(r, c)->text());
        }
        return rows;
    }
    static void Click(P* page, std::initializer_list<int> rows) {
        QTableWidget* t = Table(page);
        t->clearSelection();
        for (int r : rows) {
            plat::gui::TapAt(t->viewport(), t->visualRect(t->model()->index(r, 0)).center());
            Settle();
        }
    }
    static std::vector<QString> Preview(P* page) {
        std::vector<QString> cells;
        CGridCtrl* grid = page->RecordEditor()->Grid();
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) cells.push_back(grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return cells;
    }

    CCalibrationModule module_;
};

} // namespace

TEST_F(CalStdSelectionTest, LibrariesStandardsAndTheShotsOfTheModesExposureAreOffered) {
    P* page = Open();
    ASSERT_NE(page, nullptr);
    auto* combo = FindControl<QComboBox>(page, P::kLibraries);
    ASSERT_EQ(combo->count(), 2) << "the \".x\" folder is no library " << plat::ToUtf8(GetSettingsDirectory()) << " " << Settings();
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Brass"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Steel"));
    EXPECT_EQ(page->m_strCurrentLibrary, u"Brass");
    const QString real = Q(plat::gui::LoadStringById(635)), total = Q(plat::gui::LoadStringById(634));
    // B1 only with its 60 s shot (the model has the 30 s one; "brass\b1" and the 15 kV shot are not
    // its); B2, present without a shot, with both; B4 bare; B3.asy and notes.txt not at all.
    EXPECT_EQ(Rows(page), (std::vector<std::vector<QString>>{{"B1", "12/2/2026,9:5", "60", real},
                                                             {"B2", "12/5/2026,9:5", "2", total},
                                                             {"B2", "12/6/2026,9:5", "10", real},
                                                             {"B4", "", "", ""}}));
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    Settle();
    EXPECT_EQ(Rows(page), (std::vector<std::vector<QString>>{{"S1", "", "", ""}}));
}

TEST_F(CalStdSelectionTest, ThreeChosenRowsGiveNamesAcquisitionsTimesInMsAndTypesInRowOrder) {
    P* page = Open();
    ASSERT_NE(page, nullptr);
    Click(page, {3, 1, 0});
    Tap(page, P::kOkButton);
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultConfirmed);
    ASSERT_EQ(page->m_chosenNames, (std::vector<std::u16string>{u"B1", u"B2", u"B4"}));
    EXPECT_EQ(page->m_chosenAcquired, (std::vector<bool>{true, true, false}));
    // 2500 ms stays 2500 ms, so the step it makes still owns its shot.
    ASSERT_EQ(page->m_chosenTimes, (std::vector<std::int32_t>{60000, 2500, 0}));
    // An empty "Time Type" is type 1.
    ASSERT_EQ(page->m_chosenTypes, (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_TRUE(CCalibrationShot::BelongsTo(u"Brass\\B2", 2500, 0, u"Brass\\" + page->m_chosenNames[1],
                                            page->m_chosenTimes[1], page->m_chosenTypes[1]));
    EXPECT_FALSE(page->isVisible());

    // Cancel keeps the last outputs and reports the cancel; OK without a selection empties them.
    page = Open();
    Click(page, {2});
    Tap(page, P::kCancelButton);
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultCancelled);
    EXPECT_EQ(page->m_chosenNames.size(), 3u);
    page = Open();
    Click(page, {});
    Tap(page, P::kOkButton);
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultConfirmed);
    EXPECT_TRUE(page->m_chosenNames.empty() && page->m_chosenTimes.empty() && page->m_chosenTypes.empty());
}

TEST_F(CalStdSelectionTest, AClickedStandardsCompositionIsPreviewedReadOnly) {
    P* page = Open();
    ASSERT_NE(page, nullptr);
    CGridEditDlg* editor = page->RecordEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Record(), nullptr) << "empty until a standard is clicked";
    Click(page, {0});
    ASSERT_NE(editor->Record(), nullptr);
    EXPECT_EQ(Preview(page), (std::vector<QString>{"Fe", "70", "Cu", "30"}));
    // Several rows: the preview stays on the last single one.
    Click(page, {0, 3});
    EXPECT_EQ(Preview(page), (std::vector<QString>{"Fe", "70", "Cu", "30"}));
    Click(page, {3});
    EXPECT_EQ(Preview(page), (std::vector<QString>{"Fe", "50", "Cu", "50"}));
    // Read-only: a cell edit does not open.
    const fs::path b4 = Settings() / "CalStdlib" / "Brass" / "B4.asy2";
    const auto before = fs::last_write_time(b4);
    editor->Grid()->setCurrentCell(0, 1);
    editor->Grid()->editItem(editor->Grid()->item(0, 1));
    Settle();
    for (QWidget* w : editor->Grid()->viewport()->findChildren<QWidget*>()) EXPECT_FALSE(w->isVisible()) << "an open cell editor";
    EXPECT_EQ(fs::last_write_time(b4), before);
}

// The page opened again starts with no standard previewed, as none is selected.
TEST_F(CalStdSelectionTest, ThePreviewIsClearedWhenThePageIsOpenedAgain) {
    P* page = Open();
    ASSERT_NE(page, nullptr);
    Click(page, {0});
    ASSERT_EQ(Preview(page), (std::vector<QString>{"Fe", "70", "Cu", "30"}));
    Tap(page, P::kCancelButton);
    page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Table(page)->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(page->RecordEditor()->Record(), nullptr);
    EXPECT_EQ(Preview(page)[0], QString());
}

TEST_F(CalStdSelectionTest, ThePageLaysOutCleanlyWithItsPreview) {
    P* page = Open();
    ASSERT_NE(page, nullptr);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("calibration-standard-selection"), [&] {
        page->RefreshPage();
        Click(page, {0});
    });
}

TEST_F(CalStdSelectionTest, TheModalChooserGivesTheSelectedNamesInListOrder) {
    struct Case {
        std::vector<int> tapped;
        std::vector<std::u16string> chosen;
    };
    const Case cases[] = {{{2, 0}, {u"Brass\\B1", u"Steel\\S1"}}, {{}, {}}, {{1}, {u"Brass\\B2"}}};
    for (const Case& c : cases) {
        CCalStdSelection chooser(&Dialog());
        chooser.m_inputNames = {u"Brass\\B1", u"Brass\\B2", u"Steel\\S1"};
        chooser.m_selectedNames = {u"stale"};
        chooser.OnInitDialog();
        ASSERT_EQ(chooser.List()->count(), 3);
        EXPECT_EQ(chooser.List()->item(1)->text(), QStringLiteral("Brass\\B2"));
        chooser.show();
        Settle();
        for (int row : c.tapped) {
            plat::gui::TapAt(chooser.List()->viewport(), chooser.List()->visualItemRect(chooser.List()->item(row)).center());
            Settle();
        }
        Tap(&chooser, 1);
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
        EXPECT_EQ(chooser.m_selectedNames, c.chosen);
    }
    CCalStdSelection chooser(&Dialog());
    chooser.m_inputNames = {u"Brass\\B1"};
    chooser.OnInitDialog();
    chooser.show();
    Settle();
    Tap(&chooser, 2);
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_TRUE(plat::gui::LaysOutCleanly(chooser, chooser.size()));
}
