// Grade alert texts are kept by the library's and the grade's name: the settings folder may move,
// and a text stored by an earlier installation under the record's whole path is still found.
#include "GradeTestContext.h"

namespace {

using GradeAlertKeyTest = GradeServicesTest;

TEST_F(GradeAlertKeyTest, TheKeyIsTheLibrariesFolderTheLibraryAndTheGrade) {
    struct Case {
        const char16_t* path;
        const char16_t* key;
    };
    // The key takes the last three parts of the path in lower case and drops the .grd ending. The
    // first two rows differ in folder, separator and letter case and still give "lib/standard/aisi
    // 316". A doubled slash counts as one, Cyrillic letters are lowered too, and a path of one or
    // two parts keeps what it has.
    const Case cases[] = {
        {u"/home/a/settings/lib/Standard/AISI 316.grd", u"lib/standard/aisi 316"},
        {u"D:\\Profiles\\Settings\\lib\\Standard\\aisi 316.GRD", u"lib/standard/aisi 316"},
        {u"lib//Мои/Латунь Л63", u"lib/мои/латунь л63"},
        {u"Standard/AISI 316.grd", u"standard/aisi 316"},
        {u"AISI 316", u"aisi 316"},
    };
    for (const Case& c : cases) EXPECT_EQ(GradeLibraryManager::AlertKey(c.path), c.key) << plat::ToUtf8(c.path);
}

TEST_F(GradeAlertKeyTest, ATextFollowsItsGradeToAnotherSettingsFolder) {
    auto manager = Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    ASSERT_EQ(manager->SetGradeAlertText(u"/old/profile/lib/Standard/AISI 316.grd", u"Проверить Mo дважды"), plat::S_OK);
    std::u16string text;
    // The two paths share only their last three parts, so a text kept under the whole path would
    // not be found here.
    ASSERT_EQ(manager->GetGradeAlertText(u"/new/profile/lib/Standard/AISI 316.grd", text), plat::S_OK);
    EXPECT_EQ(text, u"Проверить Mo дважды");
    // Another library's grade of the same name has a text of its own.
    ASSERT_EQ(manager->GetGradeAlertText(u"/new/profile/lib/Мои/AISI 316.grd", text), plat::S_OK);
    EXPECT_EQ(text, u"");
}

TEST_F(GradeAlertKeyTest, ATextStoredUnderTheWholePathIsFoundAndMovedToItsGradesKey) {
    const std::u16string path = u"/srv/settings/lib/Standard/AISI 316.grd";
    auto system = Get<QelSystem>(kQelSystemId);
    // Written through the settings directly, because the manager keeps a new text under the
    // grade's key and would not produce this older entry.
    ASSERT_EQ(system->SetSettingWString(GradeLibraryManager::kAlertSection, GradeLibraryManager::kAlertProfile,
                                        GradeLibraryManager::PathAlertKey(path).c_str(), u"Старый текст"),
              plat::S_OK);
    auto manager = Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    std::u16string text;
    // Reading also moves the entry, so the stored values are looked at only after this call.
    ASSERT_EQ(manager->GetGradeAlertText(path.c_str(), text), plat::S_OK);
    EXPECT_EQ(text, u"Старый текст");
    std::u16string stored;
    system->GetSettingWString(GradeLibraryManager::kAlertSection, GradeLibraryManager::kAlertProfile,
                              GradeLibraryManager::PathAlertKey(path).c_str(), stored);
    EXPECT_EQ(stored, u"");
    system->GetSettingWString(GradeLibraryManager::kAlertSection, GradeLibraryManager::kAlertProfile,
                              GradeLibraryManager::AlertKey(path).c_str(), stored);
    EXPECT_EQ(stored, u"Старый текст");

    // Clearing removes it for good, whichever key held it.
    ASSERT_EQ(system->SetSettingWString(GradeLibraryManager::kAlertSection, GradeLibraryManager::kAlertProfile,
                                        GradeLibraryManager::PathAlertKey(path).c_str(), u"Ещё один"),
              plat::S_OK);
    // Both keys hold a text by now: "Старый текст" was moved to the grade's key and "Ещё один" was
    // put back under the path's. Clearing just one would let the next read return the other.
    ASSERT_EQ(manager->SetGradeAlertText(path.c_str(), u""), plat::S_OK);
    ASSERT_EQ(manager->GetGradeAlertText(path.c_str(), text), plat::S_OK);
    EXPECT_EQ(text, u"");
}

}  // namespace
