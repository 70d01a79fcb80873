// The test-information fields of a mode or a result, copied when the list is made.
#pragma once
#include "ObjectList.h"
#include "ServiceObject.h"
#include "interfaces/QelTestInfoList.h"
#include "platform/Com.h"
#include <vector>

// Turns plain field records into a list of read-only, reference-counted items. The list takes its
// fields by value and moves each into its own item, so later changes to the source do not reach
// it.
struct TestInfoField {
    bool used = false;
    std::u16string name;
    std::u16string value;
    int type = kTestInfoText;
    std::vector<std::u16string> entries;
};

class TestInfoItemObject final : public ServiceObject<QelTestInfoItem> {
public:
    explicit TestInfoItemObject(TestInfoField field) : ServiceObject(kQelTestInfoItemId), field_(std::move(field)) {}
    bool IsUsed() override { return field_.used; }
    std::u16string GetName() override { return field_.name; }
    std::u16string GetValue() override { return field_.value; }
    int GetType() override { return field_.type; }
    int GetListCount() override { return static_cast<int>(field_.entries.size()); }
    // An index out of range, negative included, gives an empty string.
    std::u16string GetListEntry(int index) override {
        return index >= 0 && index < GetListCount() ? field_.entries[static_cast<std::size_t>(index)] : std::u16string();
    }

private:
    TestInfoField field_;
};

class TestInfoListObject final : public ObjectList<QelTestInfoList, TestInfoItemObject> {
public:
    explicit TestInfoListObject(std::vector<TestInfoField> fields)
        : ObjectList(kQelTestInfoListId, MakeItems(std::move(fields))) {}

private:
    // Static because it runs while the base class is still being constructed. The item order
    // follows the field order.
    static std::vector<QelPtr<TestInfoItemObject>> MakeItems(std::vector<TestInfoField> fields) {
        std::vector<QelPtr<TestInfoItemObject>> items;
        // Adopt takes over the reference a new object starts with, so no extra Release is needed.
        for (TestInfoField& f : fields) items.push_back(QelPtr<TestInfoItemObject>::Adopt(new TestInfoItemObject(std::move(f))));
        return items;
    }
};
