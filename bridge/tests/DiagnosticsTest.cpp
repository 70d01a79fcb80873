// The socket error texts and the debug zones of the bridge's modules.
#include "TestSupport.h"
#include "bridge/DebugZones.h"
#include "bridge/SocketErrorText.h"
#include "platform/Sockets.h"
#include <gtest/gtest.h>
#include <string>

// Seven codes have a text of their own; a code outside that set, such as WSAECONNRESET or plain 0,
// gets the shared "unknown" text, so a caller can log the result without checking the code first.
TEST(SocketErrorText, TextsByWindowsSocketsError) {
    const std::pair<int, const char16_t*> cases[] = {
        {plat::WSAEINTR, u"Socket error: socket was closed"},
        {plat::WSAEFAULT, u"Socket error: no resources"},
        {plat::WSAEINVAL, u"Socket error: invalid parameter"},
        {plat::WSAEINPROGRESS, u"Socket error: blocking call in progress"},
        {plat::WSAENOTSOCK, u"Socket error: not a socket"},
        {plat::WSAENETDOWN, u"Socket error: network failed"},
        {plat::WSANOTINITIALISED, u"Socket error: not initialised"},
        {plat::WSAECONNRESET, u"Socket error: unknown"},
        {0, u"Socket error: unknown"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(std::u16string(SocketErrorText(error)), text) << error;
    }
}

// The capture is created first so that it sees the lines printed later. ZONE_STATE is absent from
// the starting mask, so the first state line must leave no trace.
TEST(DebugZones, LinesAreWrittenOnlyForZonesThatAreOn) {
    bridgetest::DebugCapture capture;
    DebugZones zones(u"RemXXX_CE: ", ZONE_ERROR | ZONE_WARNING | ZONE_INFO | ZONE_INIT);
    zones.Print(ZONE_ERROR, u"RemXXX_CE: [%d] %s\r\n", 42, u"USB");
    zones.Print(ZONE_STATE, u"RemXXX_CE: state line\r\n");
    // OR-ing with the current mask adds the state zone beside the ones already on. The next Print
    // shows that the mask is consulted at each call, not fixed at construction.
    zones.SetMask(zones.Mask() | ZONE_STATE);
    zones.Print(ZONE_STATE, u"RemXXX_CE: now on\r\n");
    const auto lines = capture.Lines();
    // Stops the test on a wrong count, since lines[0] and lines[1] are read next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"RemXXX_CE: [42] USB\r\n");
    EXPECT_EQ(lines[1], u"RemXXX_CE: now on\r\n");

    // ZoneName takes a bit number, not a mask like Print. The gaps at 4 to 7 and 12 to 15 are
    // probed at both ends.
    const std::pair<int, const char16_t*> names[] = {{0, u"Error"},    {1, u"Warning"},   {2, u"Info"},
                                                     {3, u"Init"},     {4, u"Undefined"}, {7, u"Undefined"},
                                                     {8, u"Function"}, {9, u"Timing"},    {10, u"State"},
                                                     {11, u"Read"},    {12, u"Undefined"}, {15, u"Undefined"}};
    for (const auto& [bit, name] : names) {
        EXPECT_EQ(std::u16string(DebugZones::ZoneName(bit)), name) << bit;
    }
}
