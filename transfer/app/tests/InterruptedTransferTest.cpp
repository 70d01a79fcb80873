// A profile export or import ended as by a kill at every file operation in turn, the commit's
// renames among them, then the tool started again: its next run of the same command completes,
// though the kill may have left the profile (and its "serial.txt") under the backup's name, and no
// file of the old profile is lost on the way.
#include "DialogFixture.h"
#include "EngineRun.h"
#include "FaultyAdapter.h"

namespace app::test {
namespace {

const Tree kDeviceOld{{"serial.txt", "AB1234\r\n"}, {"Settings/QuelvaAB1234.sdf", "device settings"},
                      {"Data/QuelvaDataAB1234.sdf", "device results"}};
const Tree kPcOld{{"serial.txt", "AB1234\r\n"}, {"Settings/QuelvaAB1234.sdf", "pc settings"},
                  {"Data/QuelvaDataAB1234.sdf", "pc results"}};

struct Direction {
    const char* name;
    bool import;
};

class InterruptedTransferTest : public DialogFixture, public ::testing::WithParamInterface<Direction> {
protected:
    fs::path PcProfile() const { return profiles_ / "AB1234"; }
    fs::path Destination() const { return GetParam().import ? PcProfile() : DeviceProfile(); }
    const Tree& Source() const { return GetParam().import ? kDeviceOld : kPcOld; }
    const Tree& OldDestination() const { return GetParam().import ? kPcOld : kDeviceOld; }
    int Command() const { return GetParam().import ? IDC_IMPORT : IDC_EXPORT; }
    const char16_t* Success() const {
        return GetParam().import ? u"Import completed successfully" : u"Export completed successfully";
    }
    void Reset() {
        dialog_.reset();
        fs::remove_all(profiles_);
        fs::create_directories(profiles_);
        fs::remove_all(device_ / "My Documents");
        WriteTree(DeviceProfile(), kDeviceOld);
        WriteTree(PcProfile(), kPcOld);
    }
    // Every file of the old destination whole somewhere beside it.
    void ExpectOldDestinationKept() {
        std::vector<Tree> trees{ReadTree(Destination())};
        for (const char* suffix : {"_Backup", "_Incomplete"})
            for (const fs::path& p : Siblings(Destination(), suffix)) trees.push_back(ReadTree(p));
        for (const auto& [path, content] : OldDestination()) {
            bool found = false;
            for (const Tree& tree : trees) {
                auto it = tree.find(path);
                found = found || (it != tree.end() && it->second == content);
            }
            EXPECT_TRUE(found) << "lost: " << path;
        }
    }
};

TEST_P(InterruptedTransferTest, TheNextStartCompletesAfterAKillAtAnyStep) {
    int kills = 0;
    for (int target = 0;; ++target) {
        SCOPED_TRACE("killed at call " + std::to_string(target));
        Reset();
        Open();
        Connect();
        FaultPlan plan;
        plan.kind = Fault::Kill;
        plan.target = target;
        transfer::CFileOpAdapterImpl_PC pc;
        transfer::CFileOpAdapterImpl_CE handheld(&dialog_->Engine().Library());
        FaultyAdapter faultyPc(&pc, &plan), faultyHandheld(&handheld, &plan);
        dialog_->Engine().SetAdapters(&faultyPc, &faultyHandheld);
        PressAndWait(Command());
        if (!plan.fired) break;
        ++kills;
        ExpectOldDestinationKept();

        // The program started again, without faults.
        dialog_.reset();
        Open();
        Connect();
        PressAndWait(Command());
        EXPECT_EQ(dialog_->StatusText(), Success());
        EXPECT_EQ(ReadTree(Destination()), Source());
        EXPECT_FALSE(fs::exists(Destination().string() + ".commit"));
        if (HasFailure()) break;
    }
    EXPECT_GT(kills, 10);
}

INSTANTIATE_TEST_SUITE_P(BothSides, InterruptedTransferTest,
                         ::testing::Values(Direction{"Export", false}, Direction{"Import", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace app::test
