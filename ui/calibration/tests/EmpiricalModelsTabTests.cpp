// The models tab as a user comes back to it: a model made or renamed on the name page is listed
// as soon as the container shows again (on the tab the user left), a new model reads in the
// standards' percent, and a model cannot be given an empty name (one left by an older file can
// still be deleted).
#include "CalibrationFixture.h"
#include "OptionTabLayout.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationProcedureLibrary.h"

namespace {

using namespace calibration;

class EmpiricalModelsTabTest : public CalibrationTest {
protected:
    fs::path LibraryFile() const { return Settings() / "EmpCalProcLib.dat"; }
    // The name typed on page 42 and saved; the container is then left as it comes back.
    static void TypeName(const std::u16string& name) {
        ASSERT_TRUE(NamePage()->isVisible());
        FindControl<QLineEdit>(NamePage(), D::kNameEdit)->setText(Q(name));
        Tap(NamePage(), D::kSaveButton);
    }
    static std::u16string StoredUnit(const fs::path& file, const std::u16string& model) {
        CCalibrationProcedureLibrary library;
        library.m_filePath = plat::ToU16(file);
        EXPECT_TRUE(library.Load());
        const CFactorSetProcedure* procedure = library.GetFactorSetProcedure(model);
        return procedure ? procedure->GetUnit() : u"<none>";
    }
};

} // namespace

TEST_F(EmpiricalModelsTabTest, AModelMadeOrRenamedIsListedWhenTheContainerComesBack) {
    ShowTab();
    Tap(Page(), S::kNew);
    TypeName(u"Fe");
    ASSERT_FALSE(NamePage()->isVisible());
    EXPECT_TRUE(Page()->isVisible()) << "the container comes back on the models tab";
    EXPECT_EQ(Models(), std::vector<std::u16string>{u"Fe"});
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(StoredUnit(LibraryFile(), u"Fe"), u"%") << "the standards' unit";

    Tap(Page(), S::kRename);
    TypeName(u"Cu");
    EXPECT_TRUE(Page()->isVisible());
    EXPECT_EQ(Models(), std::vector<std::u16string>{u"Cu"});
    EXPECT_EQ(StoredModels(LibraryFile()), std::vector<std::u16string>{u"Cu"});
    pagelayout::ExpectTabFitsEverySize(theApp().MakePageContext(), *Conditions(), *Page(),
                                       QStringLiteral("models-tab-after-name-page"), [] { ShowTab(); });
}

TEST_F(EmpiricalModelsTabTest, AnEmptyNameMakesNoModelAndAnOldEmptyNamedModelCanBeDeleted) {
    ShowTab();
    NewModel(u"Fe");
    for (const char16_t* typed : {u"", u"   "}) {
        SCOPED_TRACE(plat::ToUtf8(typed));
        const std::size_t boxes = Boxes().size();
        Tap(Page(), S::kNew);
        TypeName(typed);
        if (!Page()->isVisible()) ShowTab();
        EXPECT_EQ(Models(), std::vector<std::u16string>{u"Fe"});
        EXPECT_EQ(StoredModels(LibraryFile()), std::vector<std::u16string>{u"Fe"});
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().back(), plat::gui::LoadStringById(9749));
        // Renamed to nothing: refused the same way.
        Select(0);
        Tap(Page(), S::kRename);
        TypeName(typed);
        if (!Page()->isVisible()) ShowTab();
        EXPECT_EQ(Models(), std::vector<std::u16string>{u"Fe"});
        EXPECT_EQ(Boxes().back(), plat::gui::LoadStringById(9749));
    }

    // A library written before the check, with a model of no name: it is listed and deleted.
    {
        CCalibrationProcedureLibrary library;
        library.m_filePath = plat::ToU16(LibraryFile());
        ASSERT_TRUE(library.Load());
        library.AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(u""));
        ASSERT_TRUE(library.Save());
    }
    ShowTab();
    ASSERT_EQ(Models(), (std::vector<std::u16string>{u"Fe", u""}));
    Select(1);
    Tap(Page(), S::kDelete);
    EXPECT_EQ(Models(), std::vector<std::u16string>{u"Fe"});
    EXPECT_EQ(StoredModels(LibraryFile()), std::vector<std::u16string>{u"Fe"});
}
