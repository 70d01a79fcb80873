// The program file carries the version the program records for itself, so the transfer tool can
// tell an installed copy's version without running it.
#include "bridge/SartoCommApp.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

TEST(SartoCommFile, ItsVersionBlockNamesTheVersionItRecords) {
    std::ifstream in(plat::ToUtf8(plat::ProgramFolder()) + "/SartoComm", std::ios::binary);
    ASSERT_TRUE(in) << "SartoComm is not beside the tests";
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::uint32_t ms = 0, ls = 0;
    CSartoCommApp::FileVersion(ms, ls);
    // Put together here so that this program's file holds no such block.
    std::string marker = "QLVRSRC";
    marker += "1";
    const std::size_t block = bytes.find(marker + '\0');
    ASSERT_NE(block, std::string::npos) << "no version block";
    const std::string value = std::string("FileVersion") + '\0' + plat::ToUtf8(CSartoCommApp::CommVersionText(ms, ls)) + '\0';
    EXPECT_NE(bytes.find(value, block), std::string::npos);
}
