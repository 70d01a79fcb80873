// Through the real factory client: a trace switch finds a logger that exists and never creates one.
#include "common/ServiceAccess.h"
#include "common/TraceSwitch.h"
#include "FakeLogger.h"

#include "framework/FactoryClient.h"

#include <gtest/gtest.h>

namespace {

FakeLogger g_logger;
int g_created = 0;

plat::HRESULT CreateLogger(QelObject** out) {
    ++g_created;
    *out = &g_logger;  // its first reference belongs to the factory
    return plat::S_OK;
}

TEST(ServiceAccess, ATraceSwitchAsksTheFactoryOnlyForALivingLogger) {
    if (!GetFactoryModule()) GTEST_SKIP() << "no factory module beside the test program";
    common::SetExistingLoggerSource(nullptr);
    ASSERT_TRUE(plat::Succeeded(
        QelRegisterInterfaceClient(kQelLoggerId, kQelRegisterCreator | kQelRegisterSingleton, CreateLogger)));
    g_logger.enabled[{u"TriggerTest", 4}] = true;
    TraceSwitch sw(u"TriggerTest", 4);

    EXPECT_FALSE(sw.IsEnabled());
    EXPECT_EQ(g_created, 0);  // asking never creates the logger

    QelObject* logger = nullptr;
    ASSERT_EQ(QelCreateObjectClient(kQelLoggerId, &logger), plat::S_OK);
    ASSERT_EQ(logger, static_cast<QelObject*>(&g_logger));
    logger->Release();
    EXPECT_EQ(g_created, 1);

    EXPECT_TRUE(sw.IsEnabled());
    TraceWrite(sw, u"line %d", 1);
    ASSERT_EQ(g_logger.lines.size(), 1u);
    EXPECT_EQ(g_logger.lines[0], u"line 1");
    EXPECT_EQ(g_logger.references, 1);  // only the factory's reference is left
}

} // namespace
