// Trace switches ask the existing logger until one answers, then keep that answer.
#include "common/ServiceAccess.h"
#include "common/TraceSwitch.h"
#include "FakeLogger.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceSwitch, KeepsAskingUntilALoggerExistsThenNeverAgain) {
    FakeLogger logger;
    logger.enabled[{u"TriggerTest", 2}] = true;
    LoggerInstall install(nullptr);
    TraceSwitch sw(u"TriggerTest", 2);

    EXPECT_FALSE(sw.IsEnabled());
    TraceWrite(sw, u"lost %d", 1);
    EXPECT_EQ(install.lookups, 2);  // both calls looked for a logger
    EXPECT_TRUE(logger.lines.empty());

    install.Set(&logger);
    EXPECT_TRUE(sw.IsEnabled());
    EXPECT_TRUE(sw.IsEnabled());
    EXPECT_EQ(logger.questions, 1);  // answered once, kept from then on
    TraceWrite(sw, u"value %d of %s", 7, u"seven");
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0], u"value 7 of seven");
    EXPECT_EQ(logger.questions, 1);
    EXPECT_EQ(logger.references, 1);  // every reference was given back
}

TEST(TraceSwitch, ADisabledLevelWritesNothingAndIsNotAskedAgain) {
    FakeLogger logger;
    logger.enabled[{u"BinaryFile", 1}] = true;  // a different level
    LoggerInstall install(&logger);
    TraceSwitch sw(u"BinaryFile", 2);
    TraceWrite(sw, u"Binary Close %s\n", u"x");
    TraceWrite(sw, u"Binary Close %s\n", u"y");
    EXPECT_TRUE(logger.lines.empty());
    EXPECT_EQ(logger.questions, 1);
    EXPECT_EQ(logger.references, 1);
}

TEST(TraceSwitch, APathWithAPercentSignIsWrittenAsItStands) {
    FakeLogger logger;
    logger.enabled[{u"BinaryFile", 2}] = true;
    LoggerInstall install(&logger);
    TraceSwitch sw(u"BinaryFile", 2);
    TraceWrite(sw, u"Binary Close %s\n", u"C:\\100%d\\x.grd");
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0], u"Binary Close C:\\100%d\\x.grd\n");
}

} // namespace
