// The bridge program's command line and version record.
#include "TestSupport.h"
#include "bridge/SartoCommApp.h"
#include "platform/Registry.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(SartoCommApp, CommandLine) {
    auto line = CSartoCommApp::ParseCommandLine({});
    EXPECT_TRUE(line.error.empty());
    // The socket address holds network byte order, so the expected address is converted with htonl
    // and the port is read back through ntohs.
    EXPECT_EQ(line.options.listenAddress.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(ntohs(line.options.listenAddress.sin_port), 5000);
    EXPECT_FALSE(line.devices);

    line = CSartoCommApp::ParseCommandLine({"--listen", "127.0.0.1:6001", "--devices", "sim"});
    EXPECT_TRUE(line.error.empty());
    EXPECT_EQ(line.options.listenAddress.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(line.options.listenAddress.sin_port), 6001);
    EXPECT_EQ(line.devices.value_or(""), "sim");

    // In turn: an address that does not parse, an unsupported device kind, an unknown option and
    // an option without its value.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--listen", "nowhere:x"}, {"--devices", "usb"}, {"--port", "5000"}, {"--listen"}}) {
        EXPECT_FALSE(CSartoCommApp::ParseCommandLine(bad).error.empty()) << bad[0];
    }
}

TEST(SartoCommApp, VersionIsRecordedOnTheMachineKeyAtEveryStart) {
    // Each 32-bit word holds two 16-bit parts, high half first: 0x00020001 gives 2.1 and
    // 0x00030004 gives 3.4.
    EXPECT_EQ(CSartoCommApp::CommVersionText(0x00020001, 0x00030004), u"2.1.3.4");
    const auto folder = bridgetest::ScratchFolder();
    setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
    // Reloads after the variable is set, so the registry used from here on is the empty scratch
    // one.
    plat::RegistryReload();
    EXPECT_EQ(CSartoCommApp::ReadVersion(), u"");
    // Stores another version first, to show that recording replaces an existing value.
    ASSERT_TRUE(plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"CommVersion", u"1.0.0.0"));
    ASSERT_TRUE(CSartoCommApp::RecordVersion());
    std::uint32_t ms = 0, ls = 0;
    CSartoCommApp::FileVersion(ms, ls);
    EXPECT_EQ(CSartoCommApp::ReadVersion(), CSartoCommApp::CommVersionText(ms, ls));
}
