// The test-information fields of a mode or a result, copied when the list is made.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelTestInfoList.h"
#include "platform/Com.h"
#include <vector>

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
    std::u16string GetListEntry(int index) override {
        return index >= 0 && index < GetListCount() ? field_.entries[static_cast<std::size_t>(index)] : std::u16string();
    }

private:
    TestInfoField field_;
};

class TestInfoListObject final : public ServiceObject<QelTestInfoList> {
public:
    explicit TestInfoListObject(std::vector<TestInfoField> fields) : ServiceObject(kQelTestInfoListId) {
        for (TestInfoField& f : fields) items_.push_back(new TestInfoItemObject(std::move(f)));
    }
    plat::HRESULT GetCount(int* out) override {
        if (!out) return plat::E_POINTER;
        *out = static_cast<int>(items_.size());
        return plat::S_OK;
    }
    plat::HRESULT GetItem(int index, plat::VARIANT* out) override {
        if (!out) return plat::E_POINTER;
        if (index < 0 || index >= static_cast<int>(items_.size())) return plat::E_INVALIDARG;
        QelTestInfoItem* item = items_[static_cast<std::size_t>(index)];
        item->AddRef();
        out->vt = plat::VT_UNKNOWN;
        out->punkVal = item;
        return plat::S_OK;
    }

protected:
    ~TestInfoListObject() override {
        for (QelTestInfoItem* item : items_) item->Release();
    }

private:
    std::vector<QelTestInfoItem*> items_;
};
