// The logger: trace switches by name and level from the trace settings file, and time-stamped
// lines in the log file of the data folder.
#include "TestContext.h"
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// Drives the logger from outside, through the files it reads and writes in the test's folders. The
// switch test writes its settings file before the first query, since switches stay as first read.
// The other tests write through the logger and then read the log back from disk, to check the
// stamp, that lines of several threads do not mix, and that a full log is moved aside.
class LoggerTest : public ServicesTest {
protected:
    void WriteSwitches(const std::string& text) {
        std::filesystem::create_directories(context_->SettingsFolder());
        std::ofstream(context_->SettingsFolder() / LoggerService::kTraceFileName) << text;
    }
    std::vector<std::string> LogLines() {
        std::ifstream in(folder_ / LoggerService::kLogFileName);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(LoggerTest, SwitchesAreReadByNameAndLevelBits) {
    // 5 sets bits 1 and 4 and leaves 2 off; the second switch adds blanks, a hex value and a name
    // in another case. The last three lines are malformed and must not spoil the good ones.
    WriteSwitches("# trace switches\nTriggerTest=5\nbinaryfile = 0x2\nBroken=abc\n=3\nNoValue\n");
    auto logger = Get<QelLogger>(kQelLoggerId);
    struct Case {
        const char16_t* name;
        int level;
        bool on;
    } cases[] = {{u"TriggerTest", 1, true}, {u"TriggerTest", 2, false}, {u"TriggerTest", 4, true},
                 {u"triggertest", 4, true}, {u"BinaryFile", 2, true},   {u"BinaryFile", 1, false},
                 {u"Broken", 1, false},     {u"Unknown", 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.on, logger->IsTraceEnabled(c.name, c.level)) << plat::ToUtf8(c.name) << c.level;
    EXPECT_FALSE(logger->IsTraceEnabled(nullptr, 1));

    WriteSwitches("TriggerTest=2\n");
    EXPECT_TRUE(logger->IsTraceEnabled(u"TriggerTest", 4)); // read once ...
    logger->ReloadTraceSettings();
    EXPECT_FALSE(logger->IsTraceEnabled(u"TriggerTest", 4)); // ... until asked to read again
    EXPECT_TRUE(logger->IsTraceEnabled(u"TriggerTest", 2));
}

TEST_F(LoggerTest, LinesBeginWithTheTimeStamp) {
    auto logger = Get<QelLogger>(kQelLoggerId);
    ASSERT_EQ(plat::S_OK, logger->TraceF(u"Анализ #%d - %s", 3, u"Образец"));
    ASSERT_EQ(plat::S_OK, logger->LogTimedLine(u"plain"));
    ASSERT_EQ(plat::S_OK, logger->LogMarker(u"start"));
    const auto lines = LogLines();
    ASSERT_EQ(3u, lines.size());
    // Anchored at the start, so the match length is the stamp's width: 26 characters, the same in
    // each line, which lets the first line's match cut the second one too.
    const std::regex stamp(R"(^\[(\d\d)/(\d\d)/(\d{4})  (\d\d):(\d\d):(\d\d):(\d{3})\])");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[0], m, stamp)) << lines[0];
    EXPECT_LE(std::stoi(m[1]), 12); // month first
    EXPECT_LE(std::stoi(m[2]), 31);
    EXPECT_EQ("Анализ #3 - Образец", lines[0].substr(m.length(0)));
    EXPECT_EQ("plain", lines[1].substr(m.length(0)));
    EXPECT_NE(std::string::npos, lines[2].find("start"));
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole) {
    auto logger = Get<QelLogger>(kQelLoggerId);
    std::vector<std::thread> threads;
    // t is copied, as the loop changes it while the threads run; the logger is shared by reference
    // and outlives them through the joins below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                logger->TraceF(u"thread %d line %d end", t, i);
        });
    for (auto& t : threads)
        t.join();
    const auto lines = LogLines();
    ASSERT_EQ(400u, lines.size());
    const std::regex whole(R"(^\[[^\]]+\]thread \d line \d+ end$)");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(LoggerTest, AFullLogIsMovedAsideAndBegunAnew) {
    auto logger = QelPtr<LoggerService>::Adopt(new LoggerService(context_, 300));
    // A line is 26 characters of stamp, 18 of text and a line end, so twenty take about 900 bytes
    // and pass the limit of 300 more than once. The 64 bytes allowed below leave room for one line
    // of overshoot.
    for (int i = 0; i < 20; ++i)
        logger->TraceF(u"line %02d of the log", i);
    const auto file = folder_ / LoggerService::kLogFileName;
    auto old = file;
    old += ".old";
    ASSERT_TRUE(std::filesystem::exists(old));
    EXPECT_LT(std::filesystem::file_size(file), 300u + 64u);
    EXPECT_LT(std::filesystem::file_size(old), 300u + 64u);
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.back().find("line 19")); // the newest line is in the live log
}
