// The settings files' line reader: what a file edited by hand may hold.
#include "calc/KeyValueLines.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

TEST(KeyValueLinesTest, ReadsPairsAndStopsAtABadLine) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string text;
        Pairs pairs;
        // Next returns false both at the end of the text and at a line without an equals sign; Bad
        // is what tells the two apart.
        bool bad;
    };
    // Only a truly empty line is skipped, once its carriage return is gone; a single space already
    // counts as a bad line. Keys and values may be empty.
    const Case cases[] = {
        {"empty", "", {}, false},
        {"comments and blank lines", "# head\n\nA=1\n#B=2\n", {{"A", "1"}}, false},
        {"Windows line ends", "A=1\r\nB=2\r\n\r\n", {{"A", "1"}, {"B", "2"}}, false},
        {"no newline at the end", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}, false},
        {"split at the first equals sign", "A=b=c\n=x\nC=\n", {{"A", "b=c"}, {"", "x"}, {"C", ""}}, false},
        {"a line without equals stops the reading", "A=1\nnonsense\nB=2\n", {{"A", "1"}}, true},
        {"the last line without equals or newline", "A=1\nnonsense", {{"A", "1"}}, true},
        {"a blank-looking line with a space", "A=1\n \n", {{"A", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyValueLines lines(c.text);
        Pairs read;
        std::string key, value;
        while (lines.Next(key, value)) read.emplace_back(key, value);
        EXPECT_EQ(read, c.pairs);
        EXPECT_EQ(lines.Bad(), c.bad);
        // Asked after a bad line as well: B=2 behind "nonsense" must not come out on a further
        // call.
        EXPECT_FALSE(lines.Next(key, value)) << "a finished reading stays finished";
    }
}
