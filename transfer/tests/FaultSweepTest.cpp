// The fault sweep: one failure (a false answer, a short write, a full disk, a failed move, a
// cancel or a kill of the program) at every adapter call of a run in turn, so also between every
// two steps of the commit. Afterwards every file of the old destination is still whole in the
// destination, a "_Backup" or an "_Incomplete" folder; a run that reports success left exactly
// the expected destination; and the next run succeeds with the result of an uninterrupted one,
// leaving neither a journal nor an old stage behind.
#include "EngineRun.h"
#include "FaultyAdapter.h"

namespace transfer::test {
namespace {

struct Scenario {
    const char* name;
    bool import;
    bool merge;
    bool defaultStage;
};

struct SweepCase {
    Scenario scenario;
    Fault fault;
};

const Tree kOld{{"keep.txt", "old-keep"}, {"both.txt", "old-both"}, {"sub/old.bin", std::string(120000, 'o')}};
const Tree kSource{{"both.txt", "new-both-longer"},
                   {"big.bin", std::string(250000, 'b')},
                   {"sub/n.txt", "n"},
                   {".dot", "never copied"}};

Tree Expected(bool merge) {
    Tree tree{{"both.txt", "new-both-longer"}, {"big.bin", std::string(250000, 'b')}, {"sub/n.txt", "n"}};
    if (merge) {
        tree["keep.txt"] = "old-keep";
        tree["sub/old.bin"] = std::string(120000, 'o');
    }
    return tree;
}

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        device_ = UseDeviceRoot(folder_);
        pcProfile_ = folder_ / "pc" / "ABC123";
        pcStage_ = folder_ / "pc" / "StageABC123";
        deviceProfile_ = device_ / "My Documents" / "Quelva";
        deviceStage_ = device_ / "My Documents" / "Stage";
    }
    void ResetTrees() {
        fs::remove_all(folder_ / "pc");
        fs::remove_all(device_ / "My Documents");
        const bool import = GetParam().scenario.import;
        WriteTree(import ? pcProfile_ : deviceProfile_, kOld);
        WriteTree(import ? deviceProfile_ : pcProfile_, kSource);
    }
    fs::path Destination() const { return GetParam().scenario.import ? pcProfile_ : deviceProfile_; }
    fs::path StageFolder() const { return GetParam().scenario.import ? pcStage_ : deviceStage_; }

    int Run(CTransferEngine& engine, Recorder& recorder) {
        const Scenario& s = GetParam().scenario;
        engine.SetStrategyTables(nullptr, nullptr, nullptr, nullptr);
        engine.SetMerge(s.merge);
        engine.SetSerialNumber(u"ABC123");
        const std::u16string pc = U(pcProfile_);
        const std::u16string handheld = u"\\My Documents\\Quelva";
        std::u16string stage;
        if (!s.defaultStage) stage = s.import ? U(pcStage_) : u"\\My Documents\\Stage";
        return s.import ? RunToEnd(engine, true, handheld, pc, stage, recorder)
                        : RunToEnd(engine, false, pc, handheld, stage, recorder);
    }

    // Every old file, byte for byte, in one of the places a run may have left it.
    void ExpectOldFilesKept() {
        std::vector<fs::path> places{Destination(), StageFolder()};
        for (const char* suffix : {"_Backup", "_Incomplete", "_Stage"}) {
            for (const auto& p : Siblings(Destination(), suffix)) places.push_back(p);
            for (const auto& p : Siblings(StageFolder(), suffix)) places.push_back(p);
        }
        std::vector<Tree> trees;
        for (const auto& place : places) trees.push_back(ReadTree(place));
        for (const auto& [path, content] : kOld) {
            bool found = false;
            for (const Tree& tree : trees) {
                auto it = tree.find(path);
                if (it != tree.end() && it->second == content) found = true;
            }
            EXPECT_TRUE(found) << "old file lost: " << path;
        }
    }

    fs::path folder_, device_, pcProfile_, pcStage_, deviceProfile_, deviceStage_;
};

TEST_P(FaultSweepTest, NoFailureLosesTheOldDestinationOrPassesForSuccess) {
    const SweepCase& c = GetParam();
    int runs = 0;
    for (int target = 0;; ++target) {
        SCOPED_TRACE("failing call " + std::to_string(target));
        ResetTrees();
        CTransferEngine engine;
        FaultPlan plan;
        plan.kind = c.fault;
        plan.target = target;
        CFileOpAdapterImpl_PC pc;
        CFileOpAdapterImpl_CE handheld(&engine.Library());
        FaultyAdapter faultyPc(&pc, &plan), faultyHandheld(&handheld, &plan);
        engine.SetAdapters(&faultyPc, &faultyHandheld);
        Recorder recorder;
        int cancelledAt = -1;
        if (c.fault == Fault::Cancel) {
            recorder.cancelAt = target;
            plan.target = -1;
        }
        const int result = Run(engine, recorder);
        const bool fired = c.fault == Fault::Cancel ? static_cast<int>(recorder.notes.size()) > target : plan.fired;
        if (!fired) break;
        ++runs;
        if (c.fault == Fault::Cancel) cancelledAt = recorder.notes[target].event;

        ExpectOldFilesKept();
        if (result == kResultSuccess) {
            EXPECT_EQ(ReadTree(Destination()), Expected(c.scenario.merge));
        }
        if (c.fault == Fault::ShortWrite || c.fault == Fault::NoSpace) {
            EXPECT_EQ(result, kResultWriteFailed);
        }
        if (c.fault == Fault::MoveFailure) {
            EXPECT_NE(result, kResultSuccess);
        }
        if (c.fault == Fault::Cancel && cancelledAt != kEventFinished) {
            EXPECT_EQ(result, kResultCancelled);
        }

        // The next run, without faults, succeeds over whatever the failed one left.
        plan.target = -1;
        plan.dead = false;
        Recorder next;
        EXPECT_EQ(Run(engine, next), kResultSuccess);
        EXPECT_EQ(ReadTree(Destination()), Expected(c.scenario.merge));
        EXPECT_FALSE(fs::exists(Destination().string() + ".commit"));
        if (!c.scenario.defaultStage) {
            EXPECT_FALSE(fs::exists(StageFolder()));
            EXPECT_TRUE(Siblings(StageFolder(), "_Backup").empty());
        }
        // Only a failed run's stage marked incomplete stays, as the user may want to look at it.
        for (const fs::path& stage : Siblings(Destination(), "_Stage"))
            EXPECT_NE(stage.filename().string().find("_Incomplete"), std::string::npos) << stage;
        if (HasFailure()) break;
    }
    EXPECT_GT(runs, 0);
}

std::vector<SweepCase> AllCases() {
    const Scenario scenarios[] = {
        {"Import", true, false, false},
        {"ExportMerged", false, true, false},
        {"ImportMergedDefaultStage", true, true, true},
        {"Export", false, false, false},
    };
    std::vector<SweepCase> cases;
    for (const Scenario& s : scenarios) {
        for (Fault f : {Fault::FalseReturn, Fault::ShortWrite, Fault::NoSpace, Fault::MoveFailure, Fault::Cancel,
                        Fault::Kill})
            cases.push_back({s, f});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) {
    static const char* const kFaults[] = {"FalseReturn", "ShortWrite", "NoSpace", "MoveFailure", "Cancel", "Kill"};
    return std::string(info.param.scenario.name) + "_" + kFaults[static_cast<int>(info.param.fault)];
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultSweepTest, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
} // namespace transfer::test
