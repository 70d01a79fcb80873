// The karat page on the stand-ins: the options of the "LastMode" mode, the dependent radios, and
// a save with karats off that keeps the other two.
#include "OptionFixture.h"
#include "options/AuKaratOptionDlg.h"
#include "pages/SettingWrappers.h"

namespace {

using namespace options;
using Page = CAuKaratOptionDlg;

// The tests write karat options into the alloy mode, open the page inside a real CTestCondition2
// container, click, and read the mode back. The current mode is deliberately a different one, so a
// page that followed it instead of "LastMode" would show and save the wrong options.
class AuKaratOptionTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped()) return;
        // The creator is registered on the class, not on a container, so it has to be there before
        // a test builds one. It also outlives the test, which is why TearDown sets it back to
        // null.
        CTestCondition2::SetOptionCreator(CTestCondition2::AuKarat, CreateSetupPage<Page>);
        // The current mode is another one: the page follows "LastMode".
        SelectMode(kModeAlloyPlus);
        ASSERT_TRUE(SUCCEEDED(system_->SetSettingInt(u"user", u"UI", u"LastMode", kModeAlloy)));
    }
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::AuKarat, nullptr); }

    // The container is handed back through the argument because the returned page is reached
    // through it and must not be used after it is gone. The result is null if the container has no
    // page of this type; callers assert on that.
    Page* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        container->SelectPage(13);
        auto* page = dynamic_cast<Page*>(container->OptionPage(CTestCondition2::AuKarat));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    void Store(bool karat, bool chemistry, int decimals) {
        QelPtr<QelMode> mode = Mode(kModeAlloy);
        SetDisplayAuKaratSetting(mode.Get(), karat);
        SetBoolProperty(mode.Get(), u"DisplayAuKaratChemistryOption", chemistry);
        SetIntProperty(mode.Get(), u"DisplayAuKaratDecimalOption", decimals);
        ASSERT_TRUE(SUCCEEDED(mode->Save()));
    }
    struct Stored {
        bool karat, chemistry;
        int decimals;
        bool operator==(const Stored&) const = default;
    };
    // A property that cannot be read leaves its starting value. For the decimals that is -1, which
    // matches no expected value in the table, so a missing property fails the comparison.
    Stored Read() {
        QelPtr<QelMode> mode = Mode(kModeAlloy);
        Stored s{GetDisplayAuKaratSetting(mode.Get()), false, -1};
        GetBoolProperty(mode.Get(), u"DisplayAuKaratChemistryOption", s.chemistry);
        GetIntProperty(mode.Get(), u"DisplayAuKaratDecimalOption", s.decimals);
        return s;
    }
};

TEST_F(AuKaratOptionTest, TheLastModesOptionsAreShownAndSaveStoresThem) {
    struct Case {
        Stored stored;
        int shownDecimals;
        std::vector<int> clicks;
        Stored saved;
    };
    const Case cases[] = {
        {{true, true, 2}, Page::kDecimals2, {}, {true, true, 2}},
        {{true, false, 7}, Page::kDecimals0, {}, {true, false, 0}},  // no such choice: 0
        {{true, false, 1}, Page::kDecimals1, {Page::kChemistryOn, Page::kDecimals2}, {true, true, 2}},
        {{true, true, 1}, Page::kDecimals1, {Page::kKaratOff, Page::kChemistryOff}, {false, true, 1}},
        {{false, true, 2}, Page::kDecimals2, {Page::kKaratOn, Page::kDecimals0}, {true, true, 0}},
    };
    for (const Case& c : cases) {
        Store(c.stored.karat, c.stored.chemistry, c.stored.decimals);
        std::unique_ptr<CTestCondition2> container;
        Page* page = Open(container);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Checked(page, Page::kKaratOn), c.stored.karat);
        EXPECT_EQ(Checked(page, Page::kChemistryOn), c.stored.chemistry);
        EXPECT_TRUE(Checked(page, c.shownDecimals));
        for (int id : {Page::kChemistryOn, Page::kChemistryOff, Page::kDecimals0, Page::kDecimals1, Page::kDecimals2})
            EXPECT_EQ(Control(page, id)->isEnabled(), c.stored.karat) << id;
        // Matters most for the stored 7: the page already shows the 0 choice, yet the mode must
        // still hold 7 until Save is clicked.
        EXPECT_EQ(Read(), c.stored) << "a fill writes nothing";
        for (int id : c.clicks) {
            // Turning karats off disables the chemistry radios, so the fourth case cannot click
            // "off" there and its chemistry stays true in the saved options. In the last case the
            // karat click comes first and enables the decimals radio clicked after it.
            if (id == Page::kChemistryOff && !Control(page, id)->isEnabled()) continue;
            Click(page, id);
        }
        Click(page, Page::kSave);
        EXPECT_EQ(Read(), c.saved) << c.stored.karat << c.stored.chemistry << c.stored.decimals;
    }
}

TEST_F(AuKaratOptionTest, ThePageFitsTheDesktopAndTouchScreens) {
    std::unique_ptr<CTestCondition2> container;
    Page* page = Open(container);
    ASSERT_NE(page, nullptr);
    ExpectFitsEverySize(*page, QStringLiteral("au-karat"));
}

} // namespace
