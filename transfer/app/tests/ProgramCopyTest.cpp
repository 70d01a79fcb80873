// The handheld programs at a connection: a copy cut short or changed on the handheld is replaced
// by the PC's, a copy that fails part-way leaves the installed program whole and no stray file,
// and the next connection completes it.
#include "DialogFixture.h"
#include "app/TransferToolStrings.h"
#include "FileSizeLimit.h"

namespace app::test {
namespace {

class ProgramCopy : public DialogFixture {
protected:
    void Reconnect() {
        dialog_.reset();
        SetDeviceSerial("AB1234");
        Open();
        Connect();
    }
    std::vector<std::string> DeviceProgramNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(DevicePrograms())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ProgramCopy, ACutOrChangedProgramOnTheHandheldIsReplaced) {
    struct Case {
        const char* name;
        const char* device;
        const char* pc;
        bool flip;  // one byte changed, else the last eighth cut off
    };
    const Case cases[] = {
        {"bridge_truncated", "SartoComm.exe", "SartoComm", false},
        {"closing_program_truncated_after_its_version", "CloseNimbo.exe", "CloseNimbo", false},
        {"closing_program_one_byte_changed", "CloseNimbo.exe", "CloseNimbo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect();
        const std::string pc = ReadText(tool_ / c.pc);
        ASSERT_TRUE(ReadText(DevicePrograms() / c.device) == pc);
        std::string damaged = pc;
        if (c.flip)
            damaged[damaged.size() * 3 / 4] ^= 0x55;
        else
            damaged.resize(damaged.size() * 7 / 8);
        WriteTree(DevicePrograms(), {{c.device, damaged}});

        Reconnect();
        EXPECT_TRUE(ReadText(DevicePrograms() / c.device) == pc);
        EXPECT_EQ(dialog_->StatusText(), LoadTransferToolString(kStringConnected));
        EXPECT_EQ(DeviceProgramNames(), (std::vector<std::string>{"CloseNimbo.exe", "SartoComm.exe"}));
    }
}

TEST_F(ProgramCopy, ACopyThatFailsPartWayLeavesTheInstalledProgramWhole) {
    // A new bridge build, large enough that the limit below cuts its copy short.
    const std::string newer = ProgramWithVersion("3.1.0.8", std::string(600 * 1024, 'n'));
    Reconnect();
    const std::string installed = ReadText(DevicePrograms() / "SartoComm.exe");
    WriteTree(tool_, {{"SartoComm", newer}});

    // Writes past 256 KiB fail, as on a full store.
    {
        FileSizeLimit limit(256 * 1024);
        Reconnect();
    }
    EXPECT_TRUE(ReadText(DevicePrograms() / "SartoComm.exe") == installed);
    EXPECT_EQ(dialog_->StatusText(), u"Failed to copy SartoComm.exe to Nimbo.");
    EXPECT_EQ(DeviceProgramNames(), (std::vector<std::string>{"CloseNimbo.exe", "SartoComm.exe"}));

    Reconnect();
    EXPECT_TRUE(ReadText(DevicePrograms() / "SartoComm.exe") == newer);
    EXPECT_EQ(dialog_->StatusText(), LoadTransferToolString(kStringConnected));
}

TEST_F(ProgramCopy, OneProgramThatCannotBeCopiedLeavesTheOtherCopiedAndIsNamed) {
    Reconnect();
    // The bridge's temporary name is taken by a folder that cannot go.
    fs::remove(DevicePrograms() / "SartoComm.exe");
    fs::remove(DevicePrograms() / "CloseNimbo.exe");
    WriteTree(DevicePrograms() / "SartoComm.exe.part", {{"inside", "x"}});
    Reconnect();
    EXPECT_FALSE(fs::exists(DevicePrograms() / "SartoComm.exe"));
    EXPECT_TRUE(ReadText(DevicePrograms() / "CloseNimbo.exe") == ReadText(tool_ / "CloseNimbo"));
    EXPECT_EQ(dialog_->StatusText(), u"Failed to copy SartoComm.exe to Nimbo.");
}

} // namespace
} // namespace app::test
