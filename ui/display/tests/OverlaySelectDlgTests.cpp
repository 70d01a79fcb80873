// The overlay chooser: tree texts and data, days loaded once on demand, and the overlay list
// against a spectrum view.
#include "display/MemorySpectrum.h"
#include "display/OverlaySelectDlg.h"
#include "display/SpectrumView.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "pages/K73Button.h"
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Tests the overlay chooser against a fake store and a real CSpectrumView. The dialog turns the
// store's days into a tree by year, month and day, asks for the spectra of a day when that day is
// opened, and passes a chosen spectrum to the view as an overlay. The view's records and the
// dialog's name list are then compared through their shared keys. Most tests call
// LoadStoredSpectra first, because it builds the tree and selects a spectrum, from which the
// helpers navigate.
plat::SYSTEMTIME Day(int y, int m, int d) {
    plat::SYSTEMTIME t{};
    t.wYear = static_cast<plat::WORD>(y);
    t.wMonth = static_cast<plat::WORD>(m);
    t.wDay = static_cast<plat::WORD>(d);
    return t;
}

// Answers from vectors that a test can change between calls, so a later load can be made to fail
// while the tree is already built.
class FakeStore : public StoredSpectrumSource {
public:
    std::vector<SpectrumDayRecord> days;
    std::vector<StoredSpectrumRecord> spectra;
    // One entry per query with its two limits, which shows both how often the dialog asked and for
    // which span of time.
    std::vector<std::pair<plat::SYSTEMTIME, plat::SYSTEMTIME>> asked;
    std::u16string unloadable;
    bool ListSpectrumDays(std::vector<SpectrumDayRecord>& out) override {
        out = days;
        return true;
    }
    bool ListSpectraOfDay(std::vector<StoredSpectrumRecord>& out, const plat::SYSTEMTIME& first,
                          const plat::SYSTEMTIME& last) override {
        asked.emplace_back(first, last);
        // The limits are recorded but not applied, so each day yields the same spectra whatever
        // its date.
        out = spectra;
        return true;
    }
    SpectrumDataPtr LoadStoredSpectrum(const StoredSpectrumRecord& r) override {
        // A null result stands for a record that is listed but cannot be read.
        if (r.name == unloadable) return nullptr;
        return std::make_shared<CMemorySpectrum>(u"Stored " + r.name, r.name, r.beamNumber,
                                                 std::vector<std::uint32_t>(64, 3), 0.0, 0.02, 1.0);
    }
};

TEST(OverlayTexts, TreeTextsAndData) {
    struct Case {
        plat::SYSTEMTIME date;
        int count;
        std::u16string year, month, day;
        int monthData, dayData;
    };
    const Case cases[] = {
        {Day(2026, 3, 5), 4, u"2026", u"03/2026", u"03/05/26, 4 spectrum", 2026 | (3 << 16), 2026 | (3 << 16) | (5 << 24)},
        {Day(2009, 12, 31), 1, u"2009", u"12/2009", u"12/31/09, 1 spectrum", 2009 | (12 << 16),
         static_cast<int>(2009u | (12u << 16) | (31u << 24))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(COverlaySelectDlg::YearText(c.date), c.year);
        EXPECT_EQ(COverlaySelectDlg::MonthText(c.date), c.month);
        EXPECT_EQ(COverlaySelectDlg::DayText(c.date, c.count), c.day);
        EXPECT_EQ(COverlaySelectDlg::MonthData(c.date), c.monthData);
        EXPECT_EQ(COverlaySelectDlg::DayData(c.date), c.dayData);
    }
    struct Beam {
        int beam;
        std::u16string text;
    };
    const Beam beams[] = {{0, u"Test 4 Beam1"}, {1, u"Test 4 Beam1"}, {3, u"Test 4 Beam3"}};
    // Beam 0 reads as Beam1, so a record without a beam number and one for beam 1 have the same
    // text.
    for (const Beam& b : beams) EXPECT_EQ(COverlaySelectDlg::SpectrumText({u"Test 4", b.beam}), b.text);
}

class OverlayDlgTest : public ::testing::Test {
protected:
    // Widgets need the application object, and the string table must be loaded before a dialog
    // looks up its texts. Once for the suite is enough.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    // Two years and two days in one month make the tree branch at each level. The current result,
    // Brass, gives the view one record before any overlay is added.
    void SetUp() override {
        store.days = {{Day(2025, 11, 3), 2}, {Day(2026, 3, 5), 4}, {Day(2026, 3, 17), 2}};
        store.spectra = {{u"Test 1", 1}, {u"Test 1", 2}, {u"Test 2", 0}};
        view.SetResult(std::make_shared<CMemorySpectrum>(u"Current", u"Brass", 1, std::vector<std::uint32_t>(64, 1),
                                                         0.0, 0.02, 1.0),
                       false);
        dlg.SetOwnerView(&view);
        dlg.SetStoredSpectra(&store);
        dlg.resize(600, 500);
    }
    // Picks a sibling of the current item, so a spectrum node must already be selected. On a year
    // node the parent would be null.
    QTreeWidgetItem* Spectrum(int index) {
        QTreeWidgetItem* item = dlg.Tree()->currentItem()->parent()->child(index);
        dlg.Tree()->setCurrentItem(item);
        return item;
    }
    bool Enabled(int id) { return plat::gui::FindControl<CK73Button>(&dlg, id)->isEnabled(); }
    // Pairs each text with the key stored in the item: -1 is the current result, and overlays
    // count up from 11.
    std::vector<std::pair<QString, int>> Entries() {
        std::vector<std::pair<QString, int>> out;
        for (int i = 0; i < dlg.List()->count(); ++i)
            out.emplace_back(dlg.List()->item(i)->text(), dlg.List()->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    FakeStore store;
    CSpectrumView view{false};
    // Declared last and so destroyed first, while the store and the view it points to still exist.
    COverlaySelectDlg dlg;
};

TEST_F(OverlayDlgTest, TreeByYearMonthAndDayWithTheLastDayOpened) {
    dlg.LoadStoredSpectra();
    QTreeWidget* tree = dlg.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("2025"));
    QTreeWidgetItem* y2026 = tree->topLevelItem(1);
    ASSERT_EQ(y2026->childCount(), 1) << "both March days share one month";
    QTreeWidgetItem* march = y2026->child(0);
    EXPECT_EQ(march->text(0), QStringLiteral("03/2026"));
    ASSERT_EQ(march->childCount(), 2);
    // The first day stays closed with its placeholder; the last one is loaded.
    EXPECT_EQ(march->child(0)->child(0)->text(0), QStringLiteral("DUMMY"));
    QTreeWidgetItem* last = march->child(1);
    EXPECT_EQ(last->text(0), QStringLiteral("03/17/26, 2 spectrum"));
    // The label says 2 because it comes from the day record, while the three children come from
    // the store's answer. The two are not reconciled.
    ASSERT_EQ(last->childCount(), 3);
    EXPECT_EQ(last->child(2)->text(0), QStringLiteral("Test 2 Beam1"));
    EXPECT_EQ(tree->currentItem(), last->child(0));
    EXPECT_TRUE(Enabled(COverlaySelectDlg::kAdd));
    ASSERT_EQ(store.asked.size(), 1u);
    const auto& [first, lastInstant] = store.asked[0];
    EXPECT_EQ(first.wDay, 17);
    // A sum of zero means that each part is zero, so the query starts at midnight. With the end at
    // 23:59:59.999 it covers the whole day.
    EXPECT_EQ(first.wHour + first.wMinute + first.wSecond + first.wMilliseconds, 0);
    EXPECT_EQ(lastInstant.wHour, 23);
    EXPECT_EQ(lastInstant.wMinute, 59);
    EXPECT_EQ(lastInstant.wSecond, 59);
    EXPECT_EQ(lastInstant.wMilliseconds, 999);
    // Opened again, a day is not reloaded.
    last->setExpanded(false);
    // Expanding the node again would trigger a second query if the placeholder were still there or
    // the load were not remembered.
    last->setExpanded(true);
    EXPECT_EQ(store.asked.size(), 1u);
    EXPECT_EQ(last->childCount(), 3);
    // A day node cannot be added.
    tree->setCurrentItem(last);
    EXPECT_FALSE(Enabled(COverlaySelectDlg::kAdd));
}

TEST_F(OverlayDlgTest, AddingRemovingAndClearingOverlays) {
    dlg.LoadStoredSpectra();
    dlg.ReloadNameList();
    EXPECT_EQ(Entries(), (std::vector<std::pair<QString, int>>{{QString::fromUtf8("Brass Луч1"), -1}}));
    Spectrum(0);
    dlg.OnCommand(COverlaySelectDlg::kAdd);
    Spectrum(2);
    dlg.OnCommand(COverlaySelectDlg::kAdd);
    EXPECT_EQ(Entries().size(), 3u);
    // The first overlay gets key 11 and the next 12; the view stores its records under the same
    // keys.
    EXPECT_EQ(Entries()[1], std::make_pair(QStringLiteral("Test 1 Beam1"), 11));
    EXPECT_EQ(Entries()[2], std::make_pair(QStringLiteral("Test 2 Beam1"), 12));
    EXPECT_EQ(view.Records().size(), 3u);
    // Chosen again: not added twice, the entry is selected.
    Spectrum(0);
    EXPECT_FALSE(Enabled(COverlaySelectDlg::kAdd));
    // Calling the command directly goes past the disabled button, so the handler itself has to
    // refuse the duplicate.
    dlg.OnCommand(COverlaySelectDlg::kAdd);
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_EQ(dlg.List()->currentRow(), 1);
    EXPECT_TRUE(Enabled(COverlaySelectDlg::kRemove));
    // The current result's spectrum can be neither removed nor cleared.
    dlg.List()->setCurrentRow(0);
    EXPECT_FALSE(Enabled(COverlaySelectDlg::kRemove));
    dlg.OnCommand(COverlaySelectDlg::kRemove);
    EXPECT_EQ(Entries().size(), 3u);
    dlg.List()->setCurrentRow(1);
    dlg.OnCommand(COverlaySelectDlg::kRemove);
    // Removal goes by the key of the selected entry and not by its row, so the overlay with key 12
    // keeps both its key and its record.
    EXPECT_EQ(view.Records().count(11), 0u);
    EXPECT_EQ(view.Records().count(12), 1u);
    dlg.OnCommand(COverlaySelectDlg::kClear);
    EXPECT_EQ(Entries(), (std::vector<std::pair<QString, int>>{{QString::fromUtf8("Brass Луч1"), -1}}));
    EXPECT_EQ(view.Records().size(), 1u);
    // Clearing also starts the numbering over, so the next overlay gets 11 again.
    EXPECT_EQ(view.NextOverlayKey(), 11);
}

TEST_F(OverlayDlgTest, RemovingTheLastEntryClearsAllOverlays) {
    dlg.LoadStoredSpectra();
    Spectrum(1);
    dlg.OnCommand(COverlaySelectDlg::kAdd);
    // ReloadNameList was not called, so the current result is missing from the list and the added
    // overlay is its only entry.
    ASSERT_EQ(Entries().size(), 1u);
    // An overlay added behind the chooser's back goes too: the view clears them all.
    view.AddOverlay(std::make_shared<CMemorySpectrum>(u"X", u"X", 1, std::vector<std::uint32_t>(8, 1), 0.0, 0.02, 1.0));
    dlg.List()->setCurrentRow(0);
    dlg.OnCommand(COverlaySelectDlg::kRemove);
    EXPECT_TRUE(Entries().empty());
    // What remains is the record of the current result, which clearing the overlays does not
    // touch.
    EXPECT_EQ(view.Records().size(), 1u);
}

TEST_F(OverlayDlgTest, NothingIsAddedWhatCannotBeLoadedOrShown) {
    dlg.LoadStoredSpectra();
    store.unloadable = u"Test 2";
    Spectrum(2);
    dlg.OnCommand(COverlaySelectDlg::kAdd);
    EXPECT_TRUE(Entries().empty()) << "a spectrum that does not load";
    // A full chart refuses the overlay.
    for (int i = 0; i < 60; ++i)
        view.AddOverlay(std::make_shared<CMemorySpectrum>(u"X", u"X", 1, std::vector<std::uint32_t>(8, 1), 0.0, 0.02, 1.0));
    Spectrum(0);
    dlg.OnCommand(COverlaySelectDlg::kAdd);
    EXPECT_TRUE(Entries().empty()) << "a view that refuses";
    // Without the store, no tree.
    COverlaySelectDlg bare;
    bare.LoadStoredSpectra();
    EXPECT_EQ(bare.Tree()->topLevelItemCount(), 0);
    // A store with no days is a different case from no store at all, and both must leave the tree
    // empty without failing.
    store.days.clear();
    COverlaySelectDlg empty;
    empty.SetStoredSpectra(&store);
    empty.LoadStoredSpectra();
    EXPECT_EQ(empty.Tree()->topLevelItemCount(), 0);
}

// The chooser fits either screen and every control on it can be read.
TEST_F(OverlayDlgTest, TheChooserLaysOutCleanly) {
    // The dialog has to fit both window sizes as it stands, with the 600 by 500 requested in
    // SetUp.
    for (QSize screen : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
        EXPECT_LE(dlg.width(), screen.width());
        EXPECT_LE(dlg.height(), screen.height());
    }
    EXPECT_TRUE(plat::gui::LaysOutCleanly(dlg, dlg.size()));
}

} // namespace
