// Identity record, root interface defaults, handler records and the interface-table entry.
#include "framework/IFACEID.h"
#include "framework/Quelva.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the value-like parts of the framework: the identity record with its texts and version,
// the default answers of the root interface, handler records and the interface-table entry. The
// tests need no factory and no threads; each builds its objects, calls them directly and compares
// the results. Only the handler tests share state, the static fields of Calls, and those that
// count calls reset the counter first.
const std::u16string k60 = u"{0123456789-ABCDEFGHIJ-abcdefghij-0123456789-ABCDEFGHIJ-xyz}";

// Adds nothing to the trivial base, whose GetID returns null; it serves as the object without an
// ID.
class NullIdObject : public TrivialBaseImpl<QelObject> {};

TEST(IdentityRecord, LongTextsAreCutAt49Characters) {
    ASSERT_EQ(k60.size(), 60u);
    const std::u16string prefix = k60.substr(0, 49);
    CQuelvaID id(k60.c_str(), VersionRecord{});
    EXPECT_EQ(std::u16string(id.GetID()), prefix);
    // Only the stored text is cut, not the one compared with it, so the full 60 characters no
    // longer match their own record.
    EXPECT_FALSE(id.IsID(k60.c_str()));
    EXPECT_TRUE(id.IsID(prefix.c_str()));
    EXPECT_TRUE(id.IsName(prefix.c_str())) << "the instance name follows the ID";

    id.SetName(k60.c_str());
    EXPECT_EQ(std::u16string(id.GetName()), prefix);
    id.SetClassName(k60.c_str());
    EXPECT_EQ(std::u16string(id.GetClassName()), prefix);
}

TEST(IdentityRecord, SetIdAfterSetNameResetsTheName) {
    CQuelvaID id(u"{A}", VersionRecord{}, u"Named");
    EXPECT_TRUE(id.IsName(u"Named"));
    // The third constructor argument sets both the instance name and the class name.
    EXPECT_EQ(std::u16string(id.GetClassName()), u"Named");
    id.SetName(u"Other");
    id.SetID(u"{B}");
    EXPECT_TRUE(id.IsName(u"{B}"));
    // SetID resets the instance name only; the class name keeps its first value.
    EXPECT_EQ(std::u16string(id.GetClassName()), u"Named");
}

TEST(IdentityRecord, NullTextsGiveDefaultsAndNeverMatch) {
    CQuelvaID id(nullptr, VersionRecord{});
    EXPECT_EQ(std::u16string(id.GetID()), u"");
    EXPECT_FALSE(id.IsID(nullptr));
    EXPECT_FALSE(id.IsName(nullptr));
    // A null ID is stored as an empty text. It matches an empty text, but a null argument matches
    // nothing.
    EXPECT_TRUE(id.IsID(u""));

    CQuelvaID named(u"{C}", VersionRecord{});
    named.SetName(u"x");
    named.SetName(nullptr);
    EXPECT_TRUE(named.IsName(u"{C}")) << "a null name gives the ID";
    named.SetClassName(nullptr);
    EXPECT_EQ(std::u16string(named.GetClassName()), u"");
}

TEST(IdentityRecord, ComparisonIsCaseSensitive) {
    CQuelvaID id(u"{9b8b5ef9-8bdc}", VersionRecord{});
    EXPECT_FALSE(id.IsID(u"{9B8B5EF9-8BDC}"));
}

TEST(IdentityRecord, CopyFromCopiesTextsAndVersion) {
    CQuelvaID source(u"{S}", VersionRecord::Of(1, 2, 3, 4, 5, 2006), u"Source");
    CQuelvaID target(u"{T}", VersionRecord{});
    EXPECT_EQ(target.CopyFrom(source), &target);
    VersionRecord v;
    target.GetVersion(v);
    EXPECT_EQ(v, VersionRecord::Of(1, 2, 3, 4, 5, 2006));
    EXPECT_TRUE(target.IsID(u"{S}"));
    EXPECT_TRUE(target.IsName(u"Source"));
    target.SetVersion(9, 8, 7, 6, 5, 4);
    target.GetVersion(v);
    // The last argument of SetVersion is the year, as in VersionRecord::Of.
    EXPECT_EQ(v.year, 4);
}

TEST(RootInterface, TrivialOperationsAndIdString) {
    NullIdObject object;
    QelObject& root = object;
    // Starts out non-null, so the check below proves that the refusing call clears it.
    void* out = &object;
    EXPECT_EQ(root.QueryInterface(plat::IID{}, &out), plat::E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    // The counts are unsigned, so -1 appears as the largest ULONG.
    EXPECT_EQ(root.AddRef(), static_cast<plat::ULONG>(-1));
    EXPECT_EQ(root.Release(), static_cast<plat::ULONG>(-1));
    EXPECT_EQ(root.ReservedOperation1(), -1);
    EXPECT_EQ(root.ReservedOperation2(), -1);
    EXPECT_EQ(root.Initialize(7), 1);
    EXPECT_EQ(root.GetID(), nullptr);

    plat::BSTR text = reinterpret_cast<plat::BSTR>(&object);
    EXPECT_EQ(root.GetIDString(&text), plat::S_OK);
    EXPECT_EQ(plat::SysStringLen(text), 0u) << "null ID gives an empty string";
    // The caller owns the string GetIDString returns and must free it before text is reused.
    plat::SysFreeString(text);

    CQuelvaID id(u"{ID}", VersionRecord{});
    ASSERT_EQ(id.GetIDString(&text), plat::S_OK);
    EXPECT_EQ(plat::BstrView(text), u"{ID}");
    plat::SysFreeString(text);
}

TEST(RootInterface, FrameworkBaseIdentity) {
    // Supplies Delete so that the base can be instantiated. The object lives on the stack, so
    // Delete must not be called on it.
    struct Concrete : CQuelva {
        void Delete() override { delete this; }
    } base;
    EXPECT_TRUE(base.IsID(u"{9B8B5EF9-8BDC-4ca8-ABA0-E982D7E18115}"));
    EXPECT_EQ(std::u16string(base.GetClassName()), u"CQuelva");
    VersionRecord v;
    base.GetVersion(v);
    EXPECT_EQ(v, VersionRecord::Of(1, 0, 0, 16, 3, 2006));
    EXPECT_FALSE(base.debug);

    // An unrelated object with the same ID text counts as the same; a missing ID or a null object
    // does not.
    CQuelvaID same(u"{9B8B5EF9-8BDC-4ca8-ABA0-E982D7E18115}", VersionRecord{});
    NullIdObject none;
    EXPECT_TRUE(base.IsSameID(&same));
    EXPECT_FALSE(base.IsSameID(&none));
    EXPECT_FALSE(base.IsSameID(nullptr));
}

struct Calls {
    static inline std::intptr_t lastFirst = 0;
    static inline std::intptr_t lastSecond = 0;
    static inline int count = 0;
    static int Plain(std::intptr_t a, std::intptr_t b) {
        lastFirst = a;
        lastSecond = b;
        ++count;
        return 0;
    }
    static int Other(std::intptr_t, std::intptr_t) { return 0; }
};

TEST(HandlerRecordTest, InvokeCarriesPointerSizedValues) {
    Calls::count = 0;
    HandlerRecord record(&Calls::Plain);
    int item = 0;
    const auto pointer = reinterpret_cast<std::intptr_t>(&item);
    // Needs more than 32 bits: squeezed through an int it would arrive as 0x34567890.
    const std::intptr_t wide = static_cast<std::intptr_t>(0x1234567890LL);
    record.Invoke(pointer, wide);
    EXPECT_EQ(Calls::count, 1);
    EXPECT_EQ(Calls::lastFirst, pointer);
    EXPECT_EQ(Calls::lastSecond, wide);
    // Invoke also stores its two values in the record, replacing what was there.
    EXPECT_EQ(record.userData, pointer);
    EXPECT_EQ(record.argument, wide);

    HandlerRecord empty;
    // Without a handler nothing is called, so the count stays at 1, yet the values are still
    // stored.
    empty.Invoke(1, 2);
    EXPECT_EQ(Calls::count, 1);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.userData, 1);
}

TEST(HandlerRecordTest, ForwardingRecordIsCalledWithItself) {
    Calls::count = 0;
    // Only has to be non-null to make this a forwarding record; it does not point to a real
    // interface.
    auto* fakeInterface = reinterpret_cast<CEventInterface*>(&Calls::count);
    HandlerRecord record(&Calls::Plain, 0, 0, fakeInterface);
    record.Invoke(5, 6);
    // The handler receives the record's own address and 0, and finds the values 5 and 6 in the
    // record's fields.
    EXPECT_EQ(Calls::lastFirst, reinterpret_cast<std::intptr_t>(&record));
    EXPECT_EQ(Calls::lastSecond, 0);
    EXPECT_EQ(record.userData, 5);
    EXPECT_EQ(record.argument, 6);
}

TEST(HandlerRecordTest, SameHandlerIgnoresUserDataAndArgument) {
    // Made-up addresses that are compared but must never be dereferenced.
    auto* a = reinterpret_cast<CEventInterface*>(0x10);
    auto* b = reinterpret_cast<CEventInterface*>(0x20);
    // Function and interface must both agree. The last row shows that a record with an interface
    // differs from one without, even for the same function.
    struct Case {
        HandlerRecord left, right;
        bool same;
    } cases[] = {
        {HandlerRecord(&Calls::Plain, 1, 2), HandlerRecord(&Calls::Plain, 3, 4), true},
        {HandlerRecord(&Calls::Plain, 0, 0, a), HandlerRecord(&Calls::Plain, 9, 9, a), true},
        {HandlerRecord(&Calls::Plain), HandlerRecord(&Calls::Other), false},
        {HandlerRecord(&Calls::Plain, 0, 0, a), HandlerRecord(&Calls::Plain, 0, 0, b), false},
        {HandlerRecord(&Calls::Plain, 0, 0, a), HandlerRecord(&Calls::Plain), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left.IsSame(c.right), c.same);
}

TEST(InterfaceEntry, StartsEmptyWithVersionOneAndNoDate) {
    CIFACEID entry;
    EXPECT_EQ(std::u16string(entry.GetID()), u"");
    VersionRecord v;
    entry.GetVersion(v);
    // The first field of the version is 1 and the other five, the date among them, are zero.
    EXPECT_EQ(v, VersionRecord::Of(1, 0, 0, 0, 0, 0));
    EXPECT_FALSE(entry.inbound.IsValid());
    EXPECT_FALSE(entry.outbound.IsValid());
}

} // namespace
