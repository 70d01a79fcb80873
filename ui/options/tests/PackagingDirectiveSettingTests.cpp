// The packaging-directive page on the stand-ins: the module's elements sorted into covered and
// not covered by the mode, moves that write at once, an element the module lacks kept as it is,
// the texts stored when their edit is finished, and a refresh that writes nothing.
#include "OptionFixture.h"
#include "options/PackagingDirectiveSetting.h"
#include "pages/SettingWrappers.h"
#include "calc/CalculationModule.h"
#include <QListWidget>
#include <set>
#include <QTabBar>

namespace {

using namespace options;

// Each case owns its container as a local and opens the page through Open. What the page shows is
// read from its controls, what it stored is read from mode 22 through Covered and NamedText, and
// the cases compare the two.
class PackagingDirectiveTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Packaging, CreateSetupPage<CPackagingDirectiveSetting>);
        // Before any container is built, because the option page shown depends on the current
        // mode.
        SelectMode(22);
    }
    // The creator is static and would otherwise stay registered for the next test. The case's
    // local container is already gone by now.
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::Packaging, nullptr); }

    // The caller keeps the container: the returned page belongs to it and is valid only while it
    // lives. Null when the last tab holds another type of page.
    CPackagingDirectiveSetting* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        // The option page is expected behind the container's other tabs; checking the label first
        // makes a wrong tab fail by name rather than only as a null page.
        const int last = container->Tabs()->count() - 1;
        EXPECT_EQ(container->Tabs()->tabText(last), QStringLiteral("Упаковоч. Директива"));
        container->Tabs()->setCurrentIndex(last);
        QCoreApplication::processEvents();
        return dynamic_cast<CPackagingDirectiveSetting*>(container->PageOfTab(last));
    }
    static QStringList Items(QWidget* page, int id) {
        QStringList items;
        auto* list = Control<QListWidget>(page, id);
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
    // Reads the mode again on each call and tells three states apart: 1 is covered, 0 is stored as
    // not covered, and -1 means that the mode has no readable value for the element.
    int Covered(const char16_t* element) {
        int value = -1;
        if (FAILED(GetIntProperty(Mode(22).Get(), CPackagingDirectiveSetting::CoverName(element).c_str(), value)))
            return -1;
        return value;
    }
};

TEST_F(PackagingDirectiveTest, TheModuleElementsAreSortedByTheModeAndARefreshWritesNothing) {
    std::unique_ptr<CTestCondition2> container;
    CPackagingDirectiveSetting* page = Open(container);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Items(page, CPackagingDirectiveSetting::kCovered), QStringList{QStringLiteral("Cr")});
    const QStringList notCovered = Items(page, CPackagingDirectiveSetting::kNotCovered);
    std::set<std::string> module;
    static_cast<CCalculationModule*>(engine_->GetCalculationModule())->GetUniqueElementRegionFromAllBeam(module);
    // The one added is Cr, the only element in the covered list. The mode also marks W as covered,
    // but without a region it is in neither list and not in the module's set.
    EXPECT_EQ(static_cast<std::size_t>(notCovered.size()) + 1, module.size()) << "every other element of the module";
    for (const char* element : {"Pb", "Hg"}) EXPECT_TRUE(notCovered.contains(QLatin1String(element))) << element;
    EXPECT_FALSE(notCovered.contains(QStringLiteral("W"))) << "no region for tungsten in this method";
    QStringList sorted = notCovered;
    // A sorted copy is compared with the list as shown, which proves the order without spelling
    // out the elements.
    sorted.sort();
    EXPECT_EQ(notCovered, sorted);
    EXPECT_EQ(Shown(page, CPackagingDirectiveSetting::kActionLevel), QStringLiteral("100"));
    EXPECT_EQ(Shown(page, CPackagingDirectiveSetting::kNSigma), QStringLiteral("3"));
    page->RefreshPage();
    // Pb is shown as not covered although the mode has no value for it. Had the refresh written
    // its lists back, this would be 0.
    EXPECT_EQ(Covered(u"Pb"), -1) << "a refresh writes nothing";
    EXPECT_EQ(NamedText(Mode(22).Get(), u"PackagingDirectiveNSigmaLOD"), u"3");
}

TEST_F(PackagingDirectiveTest, MovesWriteAtOnceAndAnElementTheModuleLacksKeepsItsValue) {
    std::unique_ptr<CTestCondition2> container;
    CPackagingDirectiveSetting* page = Open(container);
    ASSERT_NE(page, nullptr);
    auto* notCovered = Control<QListWidget>(page, CPackagingDirectiveSetting::kNotCovered);
    // Items lists the texts in row order, so the index found there is also the row to select.
    notCovered->setCurrentRow(Items(page, CPackagingDirectiveSetting::kNotCovered).indexOf(QStringLiteral("Pb")));
    Click(page, CPackagingDirectiveSetting::kCover);
    EXPECT_EQ(Covered(u"Pb"), 1);
    EXPECT_EQ(Items(page, CPackagingDirectiveSetting::kCovered), (QStringList{QStringLiteral("Cr"), QStringLiteral("Pb")}));

    // Uncovering both leaves "<<" with nothing to move.
    auto* covered = Control<QListWidget>(page, CPackagingDirectiveSetting::kCovered);
    // Two passes for Cr and Pb: after the first move the remaining element has become row 0.
    for (int i = 0; i < 2; ++i) {
        covered->setCurrentRow(0);
        Click(page, CPackagingDirectiveSetting::kUncover);
    }
    // Uncovering stores 0 and does not remove the value, which would read as -1.
    EXPECT_EQ(Covered(u"Pb"), 0);
    EXPECT_EQ(Covered(u"Cr"), 0);
    EXPECT_EQ(covered->count(), 0);
    EXPECT_FALSE(Control(page, CPackagingDirectiveSetting::kUncover)->isEnabled());
    // The 1 comes from the mode file and has survived the moves of the other elements.
    EXPECT_EQ(Covered(u"W"), 1) << "an element without a region is neither shown nor changed";

    // Everything covered: ">>" stays disabled and does nothing.
    while (notCovered->count() > 0) {
        notCovered->setCurrentRow(0);
        Click(page, CPackagingDirectiveSetting::kCover);
    }
    EXPECT_FALSE(Control(page, CPackagingDirectiveSetting::kCover)->isEnabled());
    // Clicked directly because the fixture's Click asserts that the button is enabled; Qt ignores
    // click() on a disabled button.
    Control<QAbstractButton>(page, CPackagingDirectiveSetting::kCover)->click();
    EXPECT_EQ(notCovered->count(), 0);
}

TEST_F(PackagingDirectiveTest, TheTextsAreStoredAsTypedWhenTheirEditIsFinished) {
    std::unique_ptr<CTestCondition2> container;
    CPackagingDirectiveSetting* page = Open(container);
    ASSERT_NE(page, nullptr);
    const std::pair<int, const char16_t*> cases[] = {{CPackagingDirectiveSetting::kNSigma, u"PackagingDirectiveNSigmaLOD"},
                                                     {CPackagingDirectiveSetting::kActionLevel,
                                                      u"PackagingDirectiveActionLevel"}};
    for (const auto& [id, name] : cases) {
        Type(page, id, "2.5");
        // Setting the text does not emit editingFinished, so the mode still holds its first value
        // here, 3 or 100.
        EXPECT_NE(NamedText(Mode(22).Get(), name), u"2.5") << "not while typing";
        // Emitted by hand in place of the user leaving the field; this signal is what makes the
        // page store the text.
        emit Control<QLineEdit>(page, id)->editingFinished();
        EXPECT_EQ(NamedText(Mode(22).Get(), name), u"2.5");
        Type(page, id, "abc");
        emit Control<QLineEdit>(page, id)->editingFinished();
        EXPECT_EQ(NamedText(Mode(22).Get(), name), u"abc") << "any text is kept as typed";
    }
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(PackagingDirectiveTest, ThePageFitsTheDesktopAndTouchScreens) {
    std::unique_ptr<CTestCondition2> container;
    CPackagingDirectiveSetting* page = Open(container);
    ASSERT_NE(page, nullptr);
    // The page is laid out with mode 22's values in place, so the lists and both edits are filled
    // when the audit measures them.
    ExpectFitsEverySize(*page, QStringLiteral("packaging-directive"));
}

} // namespace
