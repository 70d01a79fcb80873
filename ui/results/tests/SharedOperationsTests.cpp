// Record-set cells, the shared helpers of the export and trend pages, the event subscription and
// the main dialog's averaging set, over the real stand-in.
#include "StandIn.h"
#include "results/ActiveSelectionAverageSet.h"
#include "results/EventSubscription.h"
#include "results/ItemHelpers.h"
#include "results/ResultGroupEditor.h"
#include "results/ResultGroupsHolder.h"
#include "results/RowFields.h"
#include "results/WidgetLines.h"
#include "interfaces/QelEvent.h"
#include <atomic>
#include <clocale>

namespace {

// An outside item that answers the named-item interface.
class NamedThing final : public QelNamedItem {
public:
    // The output is cleared first, so a refused query leaves null. Only the named-item interface
    // is answered, and the reference added here belongs to the caller.
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        *out = nullptr;
        if (!(iid == kQelNamedItemIid)) return plat::E_NOINTERFACE;
        AddRef();
        *out = static_cast<QelNamedItem*>(this);
        return plat::S_OK;
    }
    plat::ULONG AddRef() override { return ++refs; }
    // Counts down without deleting, since the test keeps the object on its stack. refs starts at 1
    // for the test itself, so 1 again at the end means that the references taken were given back.
    plat::ULONG Release() override { return --refs; }
    plat::LONG ReservedOperation1() override { return 0; }
    const char16_t* GetID() override { return u"{00000000-0000-0000-0000-000000000001}"; }
    plat::HRESULT Initialize(std::intptr_t) override { return 0; }
    plat::LONG ReservedOperation2() override { return 0; }
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        *out = plat::SysAllocString(GetID());
        return 0;
    }
    plat::HRESULT GetName(plat::BSTR* out) override {
        *out = plat::SysAllocString(u"Шаблон 1");
        return 0;
    }
    plat::HRESULT SetName(const char16_t*) override { return 0; }
    int refs = 1;
};

} // namespace

TEST(RowFields, CellsConvertWithTheInvariantRulesAndMissingOnesLeaveTheOutput) {
    QelPtr<QelRecordSet> rows;
    ASSERT_TRUE(standin::System()->QueryDatabase(
        1, u"SELECT 7 AS I, '1.5' AS T, 2.25 AS D, NULL AS N, 'abc' AS S", rows.Out()));
    // A comma locale must not change how "1.5" reads.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text the pointer refers to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    int i = -1;
    double d = -1;
    std::u16string s = u"keep";
    // The column is named I, so the lower-case name shows that names match without regard to case.
    EXPECT_EQ(GetRowFieldInt(rows.Get(), 0, u"i", i), plat::S_OK);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(GetRowFieldDouble(rows.Get(), 0, u"T", d), plat::S_OK);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(GetRowFieldDouble(rows.Get(), 0, u"D", d), plat::S_OK);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(GetRowFieldString(rows.Get(), 0, u"I", s), plat::S_OK);
    EXPECT_EQ(s, u"7");
    // Failures leave the output as it was.
    i = 42;
    // One case each: text that is no number, a NULL cell, an unknown column, row 1 of a one-row
    // set, and no record set. Each gives a negative code, and i must still be 42 after all five.
    EXPECT_LT(GetRowFieldInt(rows.Get(), 0, u"S", i), 0);
    EXPECT_LT(GetRowFieldInt(rows.Get(), 0, u"N", i), 0);
    EXPECT_LT(GetRowFieldInt(rows.Get(), 0, u"Missing", i), 0);
    EXPECT_LT(GetRowFieldInt(rows.Get(), 1, u"I", i), 0);
    EXPECT_LT(GetRowFieldInt(nullptr, 0, u"I", i), 0);
    EXPECT_EQ(i, 42);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SharedHelpers, SettingListsFlagsVariantListsNamesAndRangeSelection) {
    QelSystem* system = standin::System();
    struct ListCase {
        const char16_t* stored;
        std::vector<std::u16string> pieces;
    };
    // Empty pieces are dropped and blanks are kept: ",Fe,,Ni," splits into five pieces, of which
    // only Fe and Ni remain, while " Fe " is not trimmed.
    const ListCase lists[] = {
        {u"Fe,Ni,Cr", {u"Fe", u"Ni", u"Cr"}},
        {u",Fe,,Ni,", {u"Fe", u"Ni"}},
        {u" Fe , Ni", {u" Fe ", u" Ni"}},
        {u"", {}},
    };
    for (const ListCase& c : lists) {
        system->SetSetting(u"General", u"User1", u"DetectableElements", c.stored, true);
        std::vector<std::u16string> out{u"old"};
        ReadUserSettingList(system, u"General", u"DetectableElements", out);
        EXPECT_EQ(out, c.pieces) << plat::ToUtf8(c.stored);
    }

    system->DeleteSetting(u"User1", u"General", u"Export.UseSNInFilename");
    // A missing setting returns false and leaves flag alone. In the loop flag goes to false with
    // "0" and back to true with "1"; "2" counts as true as well.
    bool flag = true;
    EXPECT_FALSE(GetProfileSettingBool(system, u"General", u"User1", u"Export.UseSNInFilename", flag));
    EXPECT_TRUE(flag);
    for (const auto& [text, expected] : {std::pair{u"0", false}, std::pair{u"1", true}, std::pair{u"2", true}}) {
        system->SetSetting(u"General", u"User1", u"Export.UseSNInFilename", text, true);
        EXPECT_TRUE(GetProfileSettingBool(system, u"General", u"User1", u"Export.UseSNInFilename", flag));
        EXPECT_EQ(flag, expected);
    }

    QelPtr<QelVariantList> list;
    ASSERT_EQ(CreateVariantList(list.Out()), plat::S_OK);
    ASSERT_TRUE(list);
    list->Add(plat::Variant::FromString(u"Fe"));
    list->Add(plat::Variant::FromString(u"Ni"));
    int count = 0;
    list->GetCount(&count);
    EXPECT_EQ(count, 2);
    std::u16string text = u"keep";
    EXPECT_EQ(GetItemCString(list.Get(), 1, text), plat::S_OK);
    EXPECT_EQ(text, u"Ni");
    EXPECT_LT(GetItemCString(list.Get(), 2, text), 0);
    EXPECT_EQ(text, u"Ni");

    NamedThing thing;
    {
        // The inner block ends this pointer's life before refs is checked; its destructor gives
        // back the reference QueryNamedItem took.
        QelPtr<QelNamedItem> named = QueryNamedItem(&thing);
        ASSERT_TRUE(named);
        plat::BSTR name = nullptr;
        named->GetName(&name);
        EXPECT_EQ(std::u16string(name), u"Шаблон 1");
        plat::SysFreeString(name);
    }
    EXPECT_EQ(thing.refs, 1);
    EXPECT_FALSE(QueryNamedItem(list.Get()));
    EXPECT_FALSE(QueryNamedItem(nullptr));

    QListWidget box;
    box.setSelectionMode(QAbstractItemView::MultiSelection);
    for (int n = 0; n < 6; ++n)
        box.addItem(QString::number(n));
    // Items 1 to 4 are selected, then 2 is taken out, then 5 to 99 is cut to the last item, 5.
    // That leaves 1, 3, 4 and 5.
    ListBoxSetRangeSelection(box, true, 1, 4);
    ListBoxSetRangeSelection(box, false, 2, 2);
    ListBoxSetRangeSelection(box, true, 5, 99);
    std::vector<int> selected;
    for (int n = 0; n < box.count(); ++n)
        if (box.item(n)->isSelected()) selected.push_back(n);
    EXPECT_EQ(selected, (std::vector<int>{1, 3, 4, 5}));
}

namespace {

// The callback is a plain function, so the count has to live outside it; being atomic, it stays
// right whichever thread delivers the event.
std::atomic<int> g_calls{0};
void CountCall(void*, QelObject*) {
    ++g_calls;
}

class Subscriber : public EventSubscription {
public:
    Subscriber() : EventSubscription(GetEventHub(true)) {}
    QelPtr<QelResultGroups>& Holder() { return object_; }
};

} // namespace

TEST(EventSubscriptionTest, UnsubscribeAllLeavesTheHubAndGivesTheServiceBack) {
    QelEventHub* hub = GetEventHub(true);
    ASSERT_TRUE(hub);
    Subscriber owner;
    ASSERT_TRUE(GetResultGroups(owner.Holder(), standin::System()));
    QelResultGroups* held = owner.Holder().Get();
    EXPECT_EQ(GetResultGroups(owner.Holder(), standin::System()), held);  // filled once
    hub->Subscribe(kUserMessageId, &owner, &CountCall, 1);
    // The flush comes before the count is read, so a call that is due has been made by then.
    auto raise = [&] {
        ASSERT_GE(hub->RaiseEvent(kUserMessageId), 0);
        ASSERT_EQ(hub->Flush(5000), plat::S_OK);
    };
    raise();
    EXPECT_EQ(g_calls, 1);
    // Two effects are checked: the held service is released, and the next event, which is still
    // raised and flushed, no longer reaches the callback.
    owner.UnsubscribeAll();
    EXPECT_FALSE(owner.Holder());
    raise();
    EXPECT_EQ(g_calls, 1);
    // Without a holder or hub it is harmless to call again.
    owner.UnsubscribeAll();
}

TEST(AverageSet, TheMainDialogsSetIsTheDialogsActiveSelection) {
    standin::EmptyResults();
    GetModeManager(true)->SetCurrentMode(5, 0);
    const int a = standin::Store(5, standin::At(21, 9), {{u"Fe", 10.0}});
    const int b = standin::Store(5, standin::At(21, 10), {{u"Fe", 20.0}});
    QelPtr<QelResultGroups> groups;
    ASSERT_GE(standin::System()->GetResultGroups(groups.Out()), 0);
    groups->NewActiveSelection();
    ActiveSelectionAverageSet set(groups);
    auto ra = standin::NewResult(), rb = standin::NewResult(), unstored = standin::NewResult();
    standin::System()->LoadResult(a, ra.Get());
    standin::System()->LoadResult(b, rb.Get());
    EXPECT_EQ(set.Add(ra.Get()), plat::S_OK);
    // This result was created but neither loaded nor stored, so there is no record to put into the
    // selection.
    EXPECT_EQ(set.Add(unstored.Get()), plat::E_INVALIDARG);
    EXPECT_TRUE(set.Contains(ra.Get()));
    EXPECT_FALSE(set.Contains(rb.Get()));

    // The editor sees the same selection and adds to it; the set counts what it added.
    ResultGroupEditor editor(standin::System(), GetModeManager(true));
    ItemLines list;
    ASSERT_TRUE(editor.ShowActiveSelection(list));
    EXPECT_EQ(list.Ids(), std::vector<int>{a});
    editor.AddResults(list, 1, false);
    // The count rises from 1 to 2 though set.Add was not called for rb, because the set and the
    // editor work on the same active selection.
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.Contains(rb.Get()));

    QelObject* average = nullptr;
    // CreateAverage hands over a reference, so average is released once its id has been read. The
    // average has a record id of its own, which GetAverageId must report.
    ASSERT_EQ(set.CreateAverage(1, &average), plat::S_OK);
    int id = -1;
    set.GetAverageId(&id);
    EXPECT_EQ(id, static_cast<QelAnalysisResult*>(average)->GetRecordId());
    average->Release();
    set.Remove(ra.Get());
    EXPECT_EQ(set.GetCount(), 1);
    // Live averaging starts a fresh selection.
    set.StartLiveAverage();
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.AddLiveResult(rb.Get()), plat::S_OK);
    EXPECT_EQ(set.GetCount(), 1);
}

TEST(WidgetLinesTest, ListBoxAndComboKeepTextIdAndSelectionLikeTheMemoryLines) {
    // Qt widgets need an application object, so it must exist before the list and the combo box
    // are built.
    plat::gui::TestApplication();
    QListWidget box;
    QComboBox combo;
    ListWidgetLines onBox(box);
    ComboBoxLines onCombo(combo);
    ItemLines inMemory;
    // The same steps run through the base interface on all three kinds, so a difference between
    // the widgets and the memory lines shows up. Add returns the index of the new line.
    for (ItemListView* lines : std::initializer_list<ItemListView*>{&onBox, &onCombo, &inMemory}) {
        lines->Clear();
        EXPECT_EQ(lines->Add(u"Актив. выбор", -1), 0);
        EXPECT_EQ(lines->Add(u"12 Avg (2)", 12), 1);
        EXPECT_EQ(lines->Add(u"13", 13), 2);
        lines->Select(1);
        EXPECT_EQ(lines->Selected(), 1);
        lines->RemoveAt(2);
        EXPECT_EQ(lines->Count(), 2);
        EXPECT_EQ(lines->Text(1), u"12 Avg (2)");
        EXPECT_EQ(lines->Id(0), -1);
        EXPECT_EQ(lines->Id(1), 12);
        // An index past the end gives -1, which is also the id of the line at 0, so a caller that
        // must tell them apart has to compare the index with Count.
        EXPECT_EQ(lines->Id(5), -1);
    }
}
