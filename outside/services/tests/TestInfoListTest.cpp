// The test-information fields as lists: the mode's from section "res_test_info", a result's
// from what it carries, and the next test's fields as a view of the same section values.
#include "AnalysisResultObject.h"
#include "TestContext.h"
#include "interfaces/QelTestInfoList.h"

namespace {

// Covers test-information fields from two sources. A mode gets its fields as values of section
// "res_test_info", read back through list items and through GetInfoField; a result object is
// filled by its own setters and needs no service. Both tests adopt the raw list pointer and read
// entries through Item, whose index counts from 0, so the keys ending in 2 belong to index 1.
class TestInfoListTest : public ServicesTest {
protected:
    QelPtr<QelMode> Mode() {
        QelPtr<QelMode> mode;
        EXPECT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->GetModeEx(mode.Out(), kModeSoil, -1)));
        return mode;
    }
    // The ASSERT leaves only this helper when a write fails; the calling test goes on with the
    // failure recorded.
    static void Set(QelMode* mode, const char16_t* key, plat::Variant value) {
        ASSERT_TRUE(plat::Succeeded(mode->SetSectionValue(u"res_test_info", key, value)));
    }
    // Gives an empty pointer when GetItem fails, the variant holds no object, or the object is of
    // another class. The AddRef provides the reference that Adopt takes over, so the item outlives
    // the local variant.
    static QelPtr<QelTestInfoItem> Item(QelTestInfoList* list, int index) {
        plat::Variant v;
        if (plat::Failed(list->GetItem(index, &v)) || v.vt != plat::VT_UNKNOWN) return {};
        auto* item = dynamic_cast<QelTestInfoItem*>(v.punkVal);
        if (item) item->AddRef();
        return QelPtr<QelTestInfoItem>::Adopt(item);
    }
};

TEST_F(TestInfoListTest, TheModesListHoldsItsSixteenFieldDefinitions) {
    auto mode = Mode();
    Set(mode.Get(), u"Used2", plat::Variant::FromBool(true));
    Set(mode.Get(), u"Type2", plat::Variant::FromInt(1));
    Set(mode.Get(), u"Name2", plat::Variant::FromString(u"Сорт"));
    Set(mode.Get(), u"Data2", plat::Variant::FromString(u"b"));
    Set(mode.Get(), u"Data2_Total", plat::Variant::FromInt(2));
    Set(mode.Get(), u"Data2_Sub1", plat::Variant::FromString(u"a"));
    Set(mode.Get(), u"Data2_Sub2", plat::Variant::FromString(u"b"));
    // Data2_Total is 2, so this third entry is a leftover: GetListCount must stay 2 and
    // GetListEntry(2) must be empty.
    Set(mode.Get(), u"Data2_Sub3", plat::Variant::FromString(u"stale"));
    // The flag is an integer here and a boolean for field 2; a name alone must not make field 3
    // used.
    Set(mode.Get(), u"Used3", plat::Variant::FromInt(0));
    Set(mode.Get(), u"Name3", plat::Variant::FromString(u"off"));
    QelTestInfoList* raw = nullptr;
    ASSERT_TRUE(plat::Succeeded(mode->GetTestInfoList(&raw)));
    auto list = QelPtr<QelTestInfoList>::Adopt(raw);
    int count = 0;
    list->GetCount(&count);
    EXPECT_EQ(count, 16);
    auto field2 = Item(list.Get(), 1);
    ASSERT_TRUE(field2);
    EXPECT_TRUE(field2->IsUsed());
    EXPECT_EQ(field2->GetType(), kTestInfoList);
    EXPECT_EQ(field2->GetName(), u"Сорт");
    EXPECT_EQ(field2->GetValue(), u"b");
    ASSERT_EQ(field2->GetListCount(), 2);
    EXPECT_EQ(field2->GetListEntry(1), u"b");
    EXPECT_EQ(field2->GetListEntry(2), u"");
    EXPECT_FALSE(Item(list.Get(), 2)->IsUsed());
    EXPECT_FALSE(Item(list.Get(), 16));

    // The next test carries the used fields only.
    std::u16string value, name;
    // GetInfoField counts from 1, unlike the list: 2 here is index 1 there.
    ASSERT_EQ(mode->GetInfoField(2, value, name), plat::S_OK);
    EXPECT_EQ(value, u"b");
    EXPECT_EQ(name, u"Сорт");
    EXPECT_TRUE(plat::Failed(mode->GetInfoField(3, value, name)));
    // Setting an unused field also switches it on: Used3 goes from 0 to 1 in the section.
    ASSERT_EQ(mode->SetInfoField(3, u"v", u"Место", 0), plat::S_OK);
    plat::Variant used;
    used.vt = plat::VT_I4;
    ASSERT_TRUE(plat::Succeeded(mode->GetSectionValue(u"res_test_info", u"Used3", &used)));
    EXPECT_EQ(used.lVal, 1);
    EXPECT_EQ(mode->GetName(), mode->GetTitle());
}

// A value or a label is enough to make a field used: field 4 has only a label, field 9 only a
// value. Indexes count from 0 here.
TEST_F(TestInfoListTest, AResultsListUsesTheFieldsItCarriesAsText) {
    AnalysisResultObject result;
    result.SetInfoField(0, u"Лот 7", u"Партия");
    result.SetInfoField(4, u"", u"Метка");
    result.SetTestInfoValue(u"x", 9);
    QelTestInfoList* raw = nullptr;
    ASSERT_TRUE(plat::Succeeded(result.GetTestInfoList(&raw)));
    auto list = QelPtr<QelTestInfoList>::Adopt(raw);
    const bool used[16] = {true, false, false, false, true, false, false, false, false, true};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        auto item = Item(list.Get(), i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->IsUsed(), used[i]);
        EXPECT_EQ(item->GetType(), kTestInfoText);
    }
    // Changes the label alone; the value stored with the old label must stay.
    result.SetTestInfoLabel(u"Плавка", 0);
    EXPECT_EQ(result.GetTestInfoLabelText(0), u"Плавка");
    EXPECT_EQ(result.GetInfoFieldValue(0), u"Лот 7");
}

} // namespace
