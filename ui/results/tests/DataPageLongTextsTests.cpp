// The data page's longest texts read whole at both window sizes, as the layout audit sees them: the
// longest shipped mode title, stored spectra with long sample names in the overlay chooser's tree
// and list, the position line of a day with more than a thousand results, and a long message in
// the main dialog's status line below the page.
#include "PageLayout.h"
#include "SetupFakes.h"
#include "StandIn.h"
#include "display/OverlaySelectDlg.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/DataPage.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/TestInput.h"
#include "shell/MainDlg.h"
#include "shell/ModeBitmapTable.h"
#include "testing/PageContextOverStandIn.h"
#include "testing/Wait.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <functional>
#include <tuple>

namespace {

using plat::gui::FindControl;
using R = CResults;
const char16_t* const kLongName = u"Corvath NDT Образец #1";

// A stored result of the mode, named as the stand-in's simulated tests are, with one spectrum a beam.
int StoreResult(int mode, const char16_t* modeName, const plat::SYSTEMTIME& when, const char16_t* name) {
    auto r = standin::NewResult();
    r->SetIdentity(mode, modeName, u"Основной", u"", 0, when);
    r->SetName(0, name);
    r->SetStatus(kResultStatusOk, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    for (int beam = 0; beam < 2; ++beam) {
        QelObject* created = nullptr;
        CreateSpectrum(&created);
        // The object comes back as a plain QelObject and is cast down through QelEvent, step by
        // step, before the smart pointer adopts it.
        auto spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(static_cast<QelEvent*>(created)));
        // A flat spectrum is enough here, since the tests look at names and layout and not at the
        // curve.
        std::vector<std::uint32_t> counts(2048, 50);
        spectrum->SetCounts(counts.data(), 2048, 0.0, 0.01);
        spectrum->SetTimes(10.0, 10.5, when);
        spectrum->SetNames(name, u"Луч");
        // The second argument is the index of the last beam, 1 for the two beams of this loop.
        spectrum->SetBeam(beam, 1);
        r->AddSpectrum(spectrum.Get());
    }
    return standin::System()->StoreResult(r.Get());
}

// Starts each test with two results of the empirical mode on neighbouring days, two spectra each,
// so the chooser's tree has two days and four spectra to offer.
class DataPageLongTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::EmptyResults();
        GetModeManager(true)->SetCurrentMode(kModeEmpirical, 0);
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        // A search filter left on in the mode's settings could keep the stored results out of the
        // page's list, so all four switches are turned off before a page is made.
        for (const char16_t* key : {u"ModeFilter", u"ElementFilter", u"TestInfoFilter", u"DateRangeFilter"})
            mode->SetSettingInt(u"user", u"SearchFilter", key, 0);
        context_ = uitest::PageContextOverStandIn(&prompter_);
        R::ResetFirstShow();
        StoreResult(kModeEmpirical, u"", standin::At(21, 9), kLongName);
        StoreResult(kModeEmpirical, u"", standin::At(22, 10), kLongName);
    }

    PageContext context_;
    plat::gui::ScriptedPrompter prompter_;
    RecordingSetupDialog link_;
    // Declared last and so destroyed first: the window goes while the link, the prompter and the
    // context its page was given still exist.
    std::unique_ptr<QWidget> window_;
};

} // namespace

TEST_F(DataPageLongTextsTest, TheModeTitleAndTheStoredSpectraReadWholeAtBothSizes) {
    auto page = standin::ShowDataPage(context_, link_, window_, &ModeBitmapTable);
    ASSERT_NE(page->ShownResult(), nullptr);
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    // Checked before the audit, which would otherwise pass just as well on an empty or shorter
    // label.
    ASSERT_EQ(FindControl<QLabel>(page.get(), R::kModeText)->text().toStdU16String(), mode->GetTitle());
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("data-page-long-mode-title"), [&] { page->LayoutControls(); });

    // The chooser with every stored day opened down to its spectra, the shown result's in its list.
    auto* overlay = page->findChild<COverlaySelectDlg*>();
    ASSERT_NE(overlay, nullptr);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("data-page-overlay-long-names"), [&] {
        page->LayoutControls();
        // The callback may run again for a further size; a second tap on the checked button would
        // toggle it, so it is tapped only while unchecked.
        if (!FindControl<CK73Button>(page.get(), R::kOverlayButton)->IsChecked())
            plat::gui::Tap(FindControl<CK73Button>(page.get(), R::kOverlayButton));
        // Held in a std::function so that the lambda can call itself. A node is expanded before
        // its children are counted, because opening a day is what loads its spectra.
        std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* node) {
            node->setExpanded(true);
            for (int i = 0; i < node->childCount(); ++i) open(node->child(i));
        };
        for (int i = 0; i < overlay->Tree()->topLevelItemCount(); ++i) open(overlay->Tree()->topLevelItem(i));
        uitest::Pump();
    });
    // Counts the spectrum nodes by the word in their text: two days with one result of two beams
    // each make 4. Fewer would mean that a day was not opened and the audit missed its long names.
    int spectra = 0;
    std::function<void(QTreeWidgetItem*)> count = [&](QTreeWidgetItem* node) {
        if (node->text(0).contains(QStringLiteral("Beam"))) ++spectra;
        for (int i = 0; i < node->childCount(); ++i) count(node->child(i));
    };
    for (int i = 0; i < overlay->Tree()->topLevelItemCount(); ++i) count(overlay->Tree()->topLevelItem(i));
    EXPECT_EQ(spectra, 4) << "the audit saw the spectra of both days";
    EXPECT_GE(overlay->List()->count(), 1);
}

TEST_F(DataPageLongTextsTest, ALongStatusMessageReadsWholeBelowThePageAtBothSizes) {
    // The maker is a global setting: it is in place before the dialogs are built, so that their
    // data page is a real CResults, and it is taken back after the loop.
    SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
        return CResults::MakePage(context, parent, &ModeBitmapTable);
    });
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "desktop");
        R::ResetFirstShow();
        // A fresh dialog for each size, built with the matching touch flag; it is destroyed at the
        // end of the round, before the next one is made.
        CMainDlg dialog(context_, touch);
        const QSize size = touch ? plat::gui::kTouchWindowSize : plat::gui::kDesktopWindowSize;
        dialog.resize(size);
        dialog.show();
        uitest::Pump();
        // The range message with 12 filled in serves as the long text. The pointer from c_str()
        // holds because the temporary string lives until the whole statement ends.
        dialog.SetStatusText(plat::Format(context_.String(R::kGoToRangeText).c_str(), 12));
        dialog.ShowPage(CMainDlg::kDataPage);
        uitest::Pump();
        auto* status = FindControl<QLabel>(&dialog, CMainDlg::kStatusLine);
        ASSERT_NE(status, nullptr);
        // Shown explicitly, so that the audit covers the line whether or not the dialog has it
        // visible on this page.
        status->show();
        EXPECT_TRUE(plat::gui::LaysOutCleanly(dialog, size));
        pagelayout::SaveScreenshot(dialog, QStringLiteral("data-page-status-line-") + (touch ? "touch" : "desktop"));
    }
    SetDataPageMaker(nullptr);
}

// A recursive query makes each day's rows in a single insert, counting from the first id to the
// last: 1000 to 2199 is 1200 rows, 3000 to 14999 is 12000. The two id ranges must not overlap. The
// 23rd is later than both days of the fixture, so the page opens on the day with 1200.
TEST_F(DataPageLongTextsTest, ThePositionLineOfAThousandResultsADayReadsWhole) {
    // 1200 results on the shown day, 12000 more on an earlier one.
    for (const auto& [first, last, date] : {std::tuple{1000, 2199, "2026-12-23"}, std::tuple{3000, 14999, "2026-12-20"}})
        ASSERT_TRUE(standin::Sql(plat::Format(
            u"INSERT INTO AnalysisResults(ID, TestID, TestDate, ModeID, Status, SourceGroupID)"
            u" WITH RECURSIVE n(i) AS (SELECT %d UNION ALL SELECT i + 1 FROM n WHERE i < %d)"
            u" SELECT i, 'T' || i, '%hs 09:00:00.000', %d, %d, -1 FROM n",
            first, last, date, kModeEmpirical, kResultStatusOk)));
    auto page = standin::ShowDataPage(context_, link_, window_, &ModeBitmapTable);
    const QString line = FindControl<QLabel>(page.get(), R::kOfLine)->text();
    // The line carries the day's count and the whole list's: 1200 + 12000 + the fixture's 2 =
    // 13202. Without this check the audit could pass on a short line.
    ASSERT_TRUE(line.contains(QStringLiteral("1200")) && line.contains(QStringLiteral("13202"))) << line.toStdString();
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("data-page-long-position-line"), [&] { page->LayoutControls(); });
}
