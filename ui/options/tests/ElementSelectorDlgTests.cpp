// The element selector over the stand-in, opened as the fingerprint page will open it: first
// entry with nothing checked, "ОК" keeping the checked elements, "Отмена" keeping the last
// selection, a selection set by the opener, and its layout at both window sizes.
#include "DisplayPagesFixture.h"

namespace options {
namespace {

using Page = CElementSelectorDlg;

// Exercises a page that lets the user check elements in a list and hands back the checked ones as
// symbols. The fixture's helpers read and set the check states by symbol, and take the expected
// list from the engine. One test drives a page on its own with a recording container, another
// opens it inside the real settings container, and the last checks its layout. Entering the page
// turns the kept selection into check marks, and only the confirming button turns check marks back
// into the selection.
class ElementSelectorTest : public DisplayPageTest {
protected:
    static QListWidget* List(Page& page) { return Control<QListWidget>(&page, Page::kList); }
    static QStringList Checked(Page& page) {
        QStringList checked;
        for (int i = 0; i < List(page)->count(); ++i)
            if (List(page)->item(i)->checkState() == Qt::Checked) checked << List(page)->item(i)->text();
        return checked;
    }
    // Rows not named in symbols are unchecked, so a call replaces the earlier checks and does not
    // add to them.
    static void Check(Page& page, const QStringList& symbols) {
        for (int i = 0; i < List(page)->count(); ++i)
            List(page)->item(i)->setCheckState(symbols.contains(List(page)->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    }
    QStringList EngineSymbols() {
        std::vector<int> elements;
        engine_->GetElementList(0, elements);
        QStringList symbols;
        for (int z : elements) symbols << QString::fromStdU16String(ElementSymbol(z, true));
        return symbols;
    }
};

TEST_F(ElementSelectorTest, OkKeepsTheCheckedElementsAndCancelTheLastSelection) {
    SelectMode(kModeSoil);
    auto page = MakePage<Page>();
    ASSERT_TRUE(page->EnterPage());
    const QStringList all = Items(page.get(), Page::kList);
    ASSERT_GE(all.size(), 3);
    EXPECT_EQ(all, EngineSymbols());
    EXPECT_TRUE(Checked(*page).isEmpty()) << "first entry";

    // Named in reverse on purpose: the selection comes back in list order, all[0] before all[2].
    Check(*page, {all[2], all[0]});
    Click(page.get(), Page::kOk);
    EXPECT_EQ(container_.backs, 1);
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultConfirmed);
    EXPECT_EQ(page->Selection(), (std::vector<std::u16string>{all[0].toStdU16String(), all[2].toStdU16String()}));
    page->EnterPage();
    EXPECT_EQ(Checked(*page), (QStringList{all[0], all[2]}));
    // A second entry refills the list; appending to it would show the elements twice.
    EXPECT_EQ(Items(page.get(), Page::kList), all) << "each element once";

    // A check that differs from the kept selection, so that the next entry shows whether
    // cancelling dropped it.
    Check(*page, {all[1]});
    Click(page.get(), Page::kCancel);
    EXPECT_EQ(container_.backs, 2);
    EXPECT_EQ(page->m_nResult, CSetupBaseFormView::kResultCancelled);
    page->EnterPage();
    EXPECT_EQ(Checked(*page), (QStringList{all[0], all[2]}));
}

TEST_F(ElementSelectorTest, TheOpenersSelectionIsCheckedAndTheSettingsContainerGoesBack) {
    SelectMode(kModeSoil);
    const QStringList all = EngineSymbols();
    ASSERT_GE(all.size(), 2);
    Dialog().ShowPage(CMainDlg::kSettingsPage);
    // Page 3 is shown first so that confirming has a page to go back to.
    Settings()->ShowPage(3, true);
    auto* page = dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
    ASSERT_NE(page, nullptr);
    // Set before the page is opened, since entering it makes the check marks. "Xx" matches no row,
    // so it gets no mark, and the selection read back after confirming no longer holds it.
    page->SetSelection({all[1].toStdU16String(), u"Xx"});
    Settings()->OpenPage(Page::kPageIndex, 0, 0, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(Checked(*page), QStringList{all[1]});
    Click(page, Page::kOk);
    EXPECT_FALSE(page->isVisible()) << "ОК goes back";
    EXPECT_TRUE(Settings()->Page(3)->isVisible());
    EXPECT_EQ(page->Selection(), std::vector<std::u16string>{all[1].toStdU16String()});
}

TEST_F(ElementSelectorTest, ThePageFitsBothWindowSizes) {
    SelectMode(kModeSoil);
    ExpectFitsInSettings<Page>(QStringLiteral("element-selector-page"), [](Page& shown) {
        if (List(shown)->count() > 1) List(shown)->item(1)->setCheckState(Qt::Checked);
    });
}

} // namespace
} // namespace options
