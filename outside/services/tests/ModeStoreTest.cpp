// The mode file: a store written and read back is the same store, and each kind of fault is
// reported with its line.
#include "ModeStore.h"
#include "platform/Text.h"
#include <gtest/gtest.h>

// Feeds mode files as text to the store's parser and checks what comes out: the parsed modes, the
// text written back, or the error. Parse returns false on a fault and puts the reason in the error
// string, so the tests read the modes after a successful Parse.
TEST(ModeStore, ShippedModesSurviveAWriteAndReadUnchanged) {
    ModeStore store;
    std::u16string error;
    ASSERT_TRUE(store.Parse(ModeStore::ShippedDefaults(), error)) << plat::ToUtf8(error);
    ModeStore::Method& method = store.Modes().front().methods.front();
    // The name holds the characters '=' and '|', and the value a line break and a final backslash,
    // so they survive the round trip if writing escapes them and reading undoes it.
    method.named[u"Odd=Name|x"] = u"line1\nline2\\";
    method.sections[std::u16string(u"sec") + ModeStore::kKeySeparator + u"key|="] = u"=";
    const std::string written = store.Serialize();

    ModeStore again;
    ASSERT_TRUE(again.Parse(written, error)) << plat::ToUtf8(error);
    EXPECT_EQ(written, again.Serialize());
    // The lookup differs from the stored name in case and still has to find it.
    EXPECT_EQ(u"line1\nline2\\", again.Modes().front().methods.front().named[u"odd=name|X"]);
}

TEST(ModeStore, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        const char16_t* expected;
    } cases[] = {
        {"[Modes]\nCurrent=x\n", u"line 2"},
        {"[Mode 5\n", u"line 1"},
        {"[Mode 5]\nTitle=a\n[Mode 5]\n", u"line 3"},
        {"Title=a\n", u"line 1"},
        {"[Mode 5]\nBeam 2=1|2|3|1|x\n", u"line 2"}, // beams are numbered from 1 without gaps
        {"[Mode 5]\nTitle=a\\q\n", u"line 2"},       // unknown escape
        {"[Mode 5]\nTitle=a\n", u"mode 5 has no method"},
        {"[Method 5 1]\nName=x\n", u"has no mode"},
        {"# nothing\n", u"no modes"},
    };
    for (const Case& c : cases) {
        ModeStore store;
        std::u16string error;
        EXPECT_FALSE(store.Parse(c.text, error)) << c.text;
        // The expected text is a fragment, so the rest of the message may be reworded.
        EXPECT_NE(std::u16string::npos, error.find(c.expected)) << c.text << " -> " << plat::ToUtf8(error);
    }
}

TEST(ModeStore, AnUnknownActiveMethodFallsBackToTheFirst) {
    ModeStore store;
    std::u16string error;
    ASSERT_TRUE(store.Parse("[Mode 5]\nActive=9\n[Method 5 3]\nName=a\n[Method 5 4]\nName=b\n", error));
    EXPECT_EQ(3, store.Modes().front().active);
    // Methods 3 and 4 exist, so the next handle is 5.
    EXPECT_EQ(5, store.NewHandle(store.Modes().front()));
}
