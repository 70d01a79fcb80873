// GUID text, BSTR and the VARIANT conversions.
#include "platform/Com.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using namespace plat;

// Pins down the text form of GUIDs, the memory layout of BSTR, the results of VariantChangeType
// and the ownership rules of Variant. The conversions run from one table of cases, compared
// through SameValue, so a new conversion needs only a new row. Ownership is watched through
// CountedObject, whose reference count shows each copy, move and release. Many tests fill the
// output with a known value first, to show that a failed call leaves it alone.
TEST(Guid, ParsesEitherCaseWithOrWithoutBracesAndFormatsBothCases) {
    GUID g;
    ASSERT_TRUE(GuidFromString(u"{E9D21F48-7C85-4720-9CC4-F11C4E9E1647}", g));
    EXPECT_EQ(g.Data1, 0xE9D21F48u);
    EXPECT_EQ(g.Data2, 0x7C85);
    EXPECT_EQ(g.Data3, 0x4720);
    // Data4 holds the last two groups byte by byte in the order of the text, while Data1 to Data3
    // are compared as numbers.
    const std::uint8_t tail[8] = {0x9C, 0xC4, 0xF1, 0x1C, 0x4E, 0x9E, 0x16, 0x47};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g.Data4[i], tail[i]) << i;

    GUID lower;
    ASSERT_TRUE(GuidFromString(u"e9d21f48-7c85-4720-9cc4-f11c4e9e1647", lower));
    EXPECT_EQ(lower, g);
    EXPECT_EQ(GuidToString(g), u"{E9D21F48-7C85-4720-9CC4-F11C4E9E1647}");
    EXPECT_EQ(GuidToString(g, false), u"{e9d21f48-7c85-4720-9cc4-f11c4e9e1647}");
}

// Each text differs from a valid one in one respect, such as a lone brace, a leading blank or a
// sign in place of a digit, so a failure points at the rule that was dropped.
TEST(Guid, MalformedTextsAreRefusedAndLeaveTheOutputAlone) {
    const std::vector<std::u16string> bad = {
        u"",
        u"{}",
        u"{E9D21F48-7C85-4720-9CC4-F11C4E9E1647",    // no closing brace
        u"E9D21F48-7C85-4720-9CC4-F11C4E9E1647}",    // no opening brace
        u"(E9D21F48-7C85-4720-9CC4-F11C4E9E1647)",
        u"{E9D21F48-7C85-4720-9CC4-F11C4E9E164}",    // one digit short
        u"{E9D21F48-7C85-4720-9CC4-F11C4E9E16477}",  // one digit long
        u"{E9D21F48-7C85-4720-9CC4F-11C4E9E1647}",   // dash in the wrong place
        u"{E9D21F48-7C85-4720-9CC4-F11C4E9E164G}",   // not hex
        u"{E9D21F48-7C85-4720-9CC4-F11C4E9E1647}-SINGLETON_NO_CREATE",
        u" {E9D21F48-7C85-4720-9CC4-F11C4E9E1647}",
        u"{+9D21F48-7C85-4720-9CC4-F11C4E9E1647}",
    };
    for (const auto& text : bad) {
        GUID g;
        // A value that the leading digits E9D21F48 could not produce, so a parser that writes
        // before it has checked the whole text is caught.
        g.Data1 = 0x12345678;
        EXPECT_FALSE(GuidFromString(text, g)) << ToUtf8(text);
        EXPECT_EQ(g.Data1, 0x12345678u) << ToUtf8(text);
    }
}

TEST(Guid, NewGuidsAreDistinctVersion4AndRoundTripThroughText) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 200; ++i) {
        const GUID g = NewGuid();
        // The top four bits of Data3 hold the version, 4 for random GUIDs.
        EXPECT_EQ(g.Data3 >> 12, 4);
        // The top two bits of this byte must be 10, the variant defined by RFC 4122; the other six
        // are free.
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        GUID back;
        ASSERT_TRUE(GuidFromString(GuidToString(g), back));
        EXPECT_EQ(back, g);
        seen.insert(GuidToString(g));
    }
    // A set drops duplicates, so any repeated GUID would make it smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Bstr, KeepsItsLengthBeforeTheTextAndATerminatorAfterIt) {
    BSTR b = SysAllocString(u"Ёж");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 2u);
    std::uint32_t bytes = 0;
    // The length lies in the four bytes just before the address that the BSTR holds. Copying them
    // with memcpy avoids reading through a pointer of another type.
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(b) - 4, 4);
    EXPECT_EQ(bytes, 4u);  // the prefix counts bytes, not characters
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(BstrView(b), u"Ёж");
    SysFreeString(b);

    // Embedded zeros count; a null text is the empty text.
    BSTR z = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    // The view is built with an explicit length, since one made from the literal alone would end
    // at the first zero.
    EXPECT_EQ(BstrView(z), std::u16string_view(u"a\0b", 3));
    SysFreeString(z);
    // A null source with a length still allocates, giving that many zero units. A null source
    // without a length, as tested below, gives a null BSTR.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(BstrView(blank), std::u16string_view(u"\0\0\0\0", 4));
    SysFreeString(blank);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(BstrView(nullptr).empty());
    // Freeing null must be harmless, as null is a legal BSTR standing for empty text.
    SysFreeString(nullptr);
}

namespace {

// One row of the conversion table. The rows own their variants, and those expecting an error leave
// expected empty, as it is not read then.
struct Conversion {
    const char* what;
    Variant from;
    VARTYPE to;
    std::uint16_t flags;
    HRESULT hr;
    Variant expected;  // meaningful when hr is S_OK
};

// Builds integer variants of types such as VT_INT and VT_I8, writing the field that belongs to the
// type. Types other than these two go to lVal, cut to 32 bits.
Variant Typed(VARTYPE vt, long long value) {
    Variant v;
    v.vt = vt;
    if (vt == VT_INT) v.intVal = static_cast<std::int32_t>(value);
    else if (vt == VT_I8) v.llVal = value;
    else v.lVal = static_cast<std::int32_t>(value);
    return v;
}

Variant Float(float f) {
    Variant v;
    v.vt = VT_R4;
    v.fltVal = f;
    return v;
}

// The types must match first, so an I4 of 5 is not equal to an INT of 5. The default branch reads
// lVal for the remaining 32-bit types, which works because these fields share storage in VARIANT.
// Real numbers are compared exactly, so expected values must be given exactly too.
bool SameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case VT_EMPTY: return true;
    case VT_BSTR: return BstrView(a.bstrVal) == BstrView(b.bstrVal);
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_I8:
    case VT_UI8: return a.llVal == b.llVal;
    default: return a.lVal == b.lVal;
    }
}

} // namespace

TEST(VariantChangeType, ConvertsTheSubsetBothWaysInTheInvariantLocale) {
    const HRESULT ok = S_OK;
    // Rows with S_OK come first, then overflow, then type mismatch. Halves go to the even
    // neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. By the same rule 2147483647.5 goes to
    // 2147483648, one more than an I4 can hold. 0.1 + 0.2 is slightly above 0.3 as a double, and
    // 15 digits hide the difference. A true BOOL is -1 as a number, and gives "True" only with
    // VARIANT_ALPHABOOL.
    const std::vector<Conversion> cases = {
        {"I4 -> BSTR", Variant::FromInt(-42), VT_BSTR, 0, ok, Variant::FromString(u"-42")},
        {"UI4 -> BSTR", Variant::FromUInt(4000000000u), VT_BSTR, 0, ok, Variant::FromString(u"4000000000")},
        {"R8 -> BSTR uses the point", Variant::FromDouble(2.5), VT_BSTR, 0, ok, Variant::FromString(u"2.5")},
        {"R8 -> BSTR 15 digits", Variant::FromDouble(0.1 + 0.2), VT_BSTR, 0, ok, Variant::FromString(u"0.3")},
        {"R8 -> BSTR exponent", Variant::FromDouble(1e20), VT_BSTR, 0, ok, Variant::FromString(u"1E+20")},
        {"R8 -0 -> BSTR", Variant::FromDouble(-0.0), VT_BSTR, 0, ok, Variant::FromString(u"0")},
        {"R4 -> BSTR 7 digits", Float(0.1f), VT_BSTR, 0, ok, Variant::FromString(u"0.1")},
        {"BOOL -> BSTR numeric", Variant::FromBool(true), VT_BSTR, 0, ok, Variant::FromString(u"-1")},
        {"BOOL -> BSTR alpha", Variant::FromBool(true), VT_BSTR, VARIANT_ALPHABOOL, ok, Variant::FromString(u"True")},
        {"BOOL false -> BSTR alpha", Variant::FromBool(false), VT_BSTR, VARIANT_ALPHABOOL, ok,
         Variant::FromString(u"False")},
        {"EMPTY -> BSTR", Variant(), VT_BSTR, 0, ok, Variant::FromString(u"")},
        {"EMPTY -> I4", Variant(), VT_I4, 0, ok, Variant::FromInt(0)},
        {"BSTR -> I4", Variant::FromString(u" 17 "), VT_I4, 0, ok, Variant::FromInt(17)},
        {"BSTR -> INT", Variant::FromString(u"-5"), VT_INT, 0, ok, Typed(VT_INT, -5)},
        {"BSTR real -> I4 rounds half to even", Variant::FromString(u"2.5"), VT_I4, 0, ok, Variant::FromInt(2)},
        {"BSTR -> R8", Variant::FromString(u"3.75"), VT_R8, 0, ok, Variant::FromDouble(3.75)},
        {"BSTR -> R8 exponent", Variant::FromString(u"-1.5e3"), VT_R8, 0, ok, Variant::FromDouble(-1500)},
        {"BSTR -> R4", Variant::FromString(u"0.5"), VT_R4, 0, ok, Float(0.5f)},
        {"BSTR True -> BOOL", Variant::FromString(u"true"), VT_BOOL, 0, ok, Variant::FromBool(true)},
        {"BSTR False -> BOOL", Variant::FromString(u"FALSE"), VT_BOOL, 0, ok, Variant::FromBool(false)},
        {"BSTR 0 -> BOOL", Variant::FromString(u"0"), VT_BOOL, 0, ok, Variant::FromBool(false)},
        {"BSTR 2 -> BOOL", Variant::FromString(u"2"), VT_BOOL, 0, ok, Variant::FromBool(true)},
        {"BSTR -> UI4", Variant::FromString(u"4294967295"), VT_UI4, 0, ok, Variant::FromUInt(4294967295u)},
        {"R8 -> I4 rounds half to even", Variant::FromDouble(3.5), VT_I4, 0, ok, Variant::FromInt(4)},
        {"R8 -> I4 negative", Variant::FromDouble(-2.5), VT_I4, 0, ok, Variant::FromInt(-2)},
        {"R8 -> R4", Variant::FromDouble(0.25), VT_R4, 0, ok, Float(0.25f)},
        {"I4 -> R8", Variant::FromInt(-7), VT_R8, 0, ok, Variant::FromDouble(-7)},
        {"I4 -> UI4", Variant::FromInt(7), VT_UI4, 0, ok, Variant::FromUInt(7)},
        {"UI4 -> INT", Variant::FromUInt(2147483647u), VT_INT, 0, ok, Typed(VT_INT, 2147483647)},
        {"BOOL -> I4", Variant::FromBool(true), VT_I4, 0, ok, Variant::FromInt(-1)},
        {"I4 -> BOOL", Variant::FromInt(5), VT_BOOL, 0, ok, Variant::FromBool(true)},
        {"R8 0 -> BOOL", Variant::FromDouble(0), VT_BOOL, 0, ok, Variant::FromBool(false)},
        {"I4 -> EMPTY", Variant::FromInt(5), VT_EMPTY, 0, ok, Variant()},
        {"I8 -> I4", Typed(VT_I8, -2147483648LL), VT_I4, 0, ok, Variant::FromInt(-2147483647 - 1)},

        {"UI4 too big for I4", Variant::FromUInt(2147483648u), VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"negative I4 to UI4", Variant::FromInt(-1), VT_UI4, 0, DISP_E_OVERFLOW, {}},
        {"R8 too big for I4", Variant::FromDouble(2147483647.5), VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"R8 NaN to I4", Variant::FromDouble(std::nan("")), VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"R8 too big for R4", Variant::FromDouble(1e300), VT_R4, 0, DISP_E_OVERFLOW, {}},
        {"BSTR too big for I4", Variant::FromString(u"99999999999"), VT_I4, 0, DISP_E_OVERFLOW, {}},
        {"BSTR too big for R8", Variant::FromString(u"1e999"), VT_R8, 0, DISP_E_OVERFLOW, {}},
        {"I8 too big for I4", Typed(VT_I8, 1LL << 40), VT_I4, 0, DISP_E_OVERFLOW, {}},

        {"comma decimal text", Variant::FromString(u"3,75"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
        {"word to I4", Variant::FromString(u"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"empty text to I4", Variant::FromString(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"True is not a number", Variant::FromString(u"True"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
        {"word to BOOL", Variant::FromString(u"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, {}},
    };
    for (const auto& c : cases) {
        // The target starts with a text of its own, so success has to replace an owned value and
        // failure has to leave a recognisable one.
        Variant dst = Variant::FromString(u"untouched");
        const HRESULT hr = VariantChangeType(&dst, &c.from, 0 | c.flags, c.to);
        EXPECT_EQ(hr, c.hr) << c.what;
        if (c.hr == S_OK) {
            EXPECT_TRUE(SameValue(dst, c.expected)) << c.what;
        } else {
            // Stops the test on a wrong type, because bstrVal may be read only while vt is
            // VT_BSTR.
            ASSERT_EQ(dst.vt, VT_BSTR) << c.what << ": dst left as it was";
            EXPECT_EQ(BstrView(dst.bstrVal), u"untouched") << c.what;
        }
    }
}

// With one variant on both sides, the old text must stay alive until the new value has been worked
// out, and may be released only after that.
TEST(VariantChangeType, ConvertsInPlaceWhenSourceAndTargetAreOne) {
    Variant v = Variant::FromString(u"12");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 12);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(v.bstrVal), u"12");
    // A refused conversion must keep the value in place too, not just when the target is a
    // separate variant.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(BstrView(v.bstrVal), u"12");
}

namespace {

// Counts references without ever deleting itself, so it can live on the stack and be inspected
// after the last Release. It supports no interface at all: QueryInterface clears the output and
// refuses.
class CountedObject : public IUnknown {
public:
    HRESULT QueryInterface(const IID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // Starts at 1 for the test's own reference, so a balanced run ends at 1 and not at 0.
    ULONG refs = 1;
};

} // namespace

TEST(VariantClass, CopiesDeepAndReleasesWhatItHolds) {
    CountedObject object;
    {
        Variant a;
        a.vt = VT_UNKNOWN;
        a.punkVal = &object;
        // Writing punkVal directly takes no reference, so the test adds the one that the
        // destructor of a will give back. The count is now 2.
        object.AddRef();
        // Copying takes a reference for b, which brings the count to 3.
        Variant b = a;
        EXPECT_EQ(object.refs, 3u);
        // Moving hands the reference over: b becomes empty and the count stays at 3. If b kept its
        // pointer, the object would be released once too often.
        Variant c = std::move(b);
        EXPECT_EQ(b.vt, VT_EMPTY);
        EXPECT_EQ(object.refs, 3u);
        // The refused conversion must neither drop the reference c holds nor add another; the
        // count after the block would show either.
        EXPECT_EQ(VariantChangeType(&c, &a, 0, VT_I4), DISP_E_TYPEMISMATCH);
    }
    // Both a and c have been destroyed and b held nothing, so only the test's own reference
    // remains.
    EXPECT_EQ(object.refs, 1u);

    Variant s = Variant::FromString(u"Проба");
    Variant t = s;
    // Two variants sharing one buffer would both free it, so the copy needs its own.
    ASSERT_NE(t.bstrVal, s.bstrVal);
    // Overwriting s gives up its text; t must still be readable afterwards.
    s = Variant::FromInt(3);
    EXPECT_EQ(BstrView(t.bstrVal), u"Проба");
    const Variant& same = t;
    // The source and the target are the same object here, so releasing the old text before copying
    // it would destroy the source.
    t = same;  // self-assignment keeps the text
    EXPECT_EQ(BstrView(t.bstrVal), u"Проба");
}

TEST(VariantClass, TypedReadersConvertOrAnswerFalse) {
    std::int32_t i = 0;
    double d = 0;
    bool b = false;
    std::u16string s;
    EXPECT_TRUE(Variant::FromString(u"42").ToInt(i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(Variant::FromString(u"0.125").ToDouble(d));
    EXPECT_EQ(d, 0.125);
    EXPECT_TRUE(Variant::FromString(u"True").ToBool(b));
    EXPECT_TRUE(b);
    // ToString gives the word, unlike VariantChangeType without flags, which writes a BOOL as a
    // number.
    EXPECT_TRUE(Variant::FromBool(false).ToString(s));
    EXPECT_EQ(s, u"False");
    EXPECT_TRUE(Variant::FromDouble(-1.25).ToString(s));
    EXPECT_EQ(s, u"-1.25");
    // A known value, to show that a failed read does not change the caller's variable.
    i = 7;
    EXPECT_FALSE(Variant::FromString(u"x").ToInt(i));
    EXPECT_EQ(i, 7);
    // The number itself is valid, but 1e10 lies beyond 32 bits, so the reader must answer false
    // instead of cutting it off.
    EXPECT_FALSE(Variant::FromDouble(1e10).ToInt(i));
}
