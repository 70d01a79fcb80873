// The transfer engine's runs: staging, backup and commit, cancel, merge, the result codes for
// empty sources, over-long paths and bad serial numbers, links and stale stages.
#include "EngineRun.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace transfer::test {
namespace {

// Runs the real engine on folders under a scratch folder and checks what is left on disk. Each
// test lays out trees on the PC side and the handheld side, starts a run through Import or Export,
// and compares the trees and the recorded notifications afterwards. Both helpers go through
// RunToEnd, which waits, so the disk and the recorder are read only after the run has ended. The
// test of overlapping runs starts the engine directly instead, because it must act while a run is
// still going.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        // The order matters: the device root is made from folder_, and handheld_ below is built on
        // device_. The engine is given handheld_ as the device path "\My Documents\Quelva".
        device_ = UseDeviceRoot(folder_);
        profile_ = folder_ / "pc" / "ABC123";
        stage_ = folder_ / "pc" / "StageABC123";
        handheld_ = device_ / "My Documents" / "Quelva";
        engine_.SetSerialNumber(u"ABC123");
    }
    int Import(Recorder& recorder, const std::u16string& stage) {
        return RunToEnd(engine_, true, u"\\My Documents\\Quelva", U(profile_), stage, recorder);
    }
    int Import(Recorder& recorder) { return Import(recorder, U(stage_)); }
    // The stage has no default here, because passing the destination itself as the stage is a case
    // of its own: the files are then written in place and nothing is committed.
    int Export(Recorder& recorder, const std::u16string& stage) {
        return RunToEnd(engine_, false, U(profile_), u"\\My Documents\\Quelva", stage, recorder);
    }

    fs::path folder_, device_, profile_, stage_, handheld_;
    CTransferEngine engine_;
};

TEST_F(EngineTest, AnImportReplacesTheProfileAndKeepsTheOldOneAsBackup) {
    const Tree source{{"a.txt", "alpha"}, {"sub/big.bin", std::string(150000, 'x')}};
    WriteTree(handheld_, source);
    WriteTree(profile_, {{"old.txt", "old"}});
    Recorder recorder;
    ASSERT_EQ(Import(recorder), kResultSuccess);
    EXPECT_EQ(ReadTree(profile_), source);
    const auto backups = Siblings(profile_, "_Backup_");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadTree(backups[0]), (Tree{{"old.txt", "old"}}));
    EXPECT_FALSE(fs::exists(stage_));

    // Per file: started, one block note per 102400 bytes written, finished; then the end.
    EXPECT_EQ(recorder.Events(), (std::vector<int>{2, 3, 4, 2, 3, 3, 4, 12}));
    // Notes 0 to 2 belong to a.txt, so note 3 is the start of big.bin and note 6 its end. Its
    // 150000 bytes are written as 102400 + 47600, hence two block notes.
    const TransferProgressRecord& started = recorder.notes[3].record;
    EXPECT_EQ(started.direction, 1u);
    EXPECT_EQ(started.fileSize, 150000u);
    EXPECT_EQ(std::u16string(started.sourcePath), u"\\My Documents\\Quelva\\sub\\big.bin");
    // The destination reported is inside the stage, not the profile, since a file reaches the
    // profile only with the commit.
    EXPECT_EQ(std::u16string(started.destinationPath), U(stage_) + u"\\sub\\big.bin");
    EXPECT_EQ(recorder.notes[6].record.bytesDone, 150000u);
    EXPECT_EQ(recorder.notes.back().record.filesCopied, 2u);
}

TEST_F(EngineTest, DotNamesAreNeverTransferredMergedOrDeleted) {
    WriteTree(profile_, {{"f.txt", "new"}, {".hidden", "h"}, {".git/config", "c"}});
    WriteTree(handheld_, {{".keep", "k"}, {"old.txt", "o"}});
    engine_.SetMerge(true);
    Recorder recorder;
    ASSERT_EQ(Export(recorder, u"\\My Documents\\Stage"), kResultSuccess);
    // The old .keep is not merged into the new folder. It survives in the backup, which is the old
    // destination as it was.
    EXPECT_EQ(ReadTree(handheld_), (Tree{{"f.txt", "new"}, {"old.txt", "o"}}));
    const auto backups = Siblings(handheld_, "_Backup_");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadTree(backups[0]), (Tree{{".keep", "k"}, {"old.txt", "o"}}));
}

TEST_F(EngineTest, ACancelDuringTheCopyDeletesTheStageAndLeavesTheDestination) {
    WriteTree(handheld_, {{"a.txt", "a"}, {"b.txt", "b"}});
    WriteTree(profile_, {{"old.txt", "old"}});
    Recorder recorder;
    // a.txt takes notes 0 to 2 (started, block, finished), so the run is cancelled before any of
    // b.txt is written and the stage holds one file to delete.
    recorder.cancelAt = 3;  // the second file's start
    ASSERT_EQ(Import(recorder), kResultCancelled);
    EXPECT_EQ(ReadTree(profile_), (Tree{{"old.txt", "old"}}));
    EXPECT_FALSE(fs::exists(stage_));
    EXPECT_TRUE(Siblings(stage_, "_Incomplete").empty());
    // After the cancel: the stage's deletion (8, one 7 per file) and the end.
    const std::vector<int> events = recorder.Events();
    EXPECT_EQ(std::vector<int>(events.begin() + 4, events.end()), (std::vector<int>{8, 7, 12}));
}

// A PC side on which one file cannot be created.
class RefusingAdapter : public CFileOpAdapterImpl_PC {
public:
    FileHandle CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD flags, FileHandle templateFile) override {
        // The length is tested first because size() - 5 would wrap around on a shorter path. Only
        // opening for writing is refused.
        if (path.size() >= 5 && path.compare(path.size() - 5, 5, u"b.txt") == 0 && (access & rapi::GENERIC_WRITE))
            return kInvalidHandle;
        return CFileOpAdapterImpl_PC::CreateFile(path, access, share, security, disposition, flags, templateFile);
    }
};

TEST_F(EngineTest, AFailedRunKeepsItsStageAsIncomplete) {
    WriteTree(handheld_, {{"a.txt", "a"}, {"b.txt", "b"}});
    WriteTree(profile_, {{"old.txt", "old"}});
    RefusingAdapter pc;
    engine_.SetAdapters(&pc, nullptr);
    Recorder recorder;
    ASSERT_EQ(Import(recorder), kResultCreateFileFailed);
    EXPECT_EQ(ReadTree(profile_), (Tree{{"old.txt", "old"}}));
    const auto incomplete = Siblings(stage_, "_Incomplete_");
    ASSERT_EQ(incomplete.size(), 1u);
    // a.txt was complete before b.txt was refused, so the kept stage holds just that file.
    EXPECT_EQ(ReadTree(incomplete[0]), (Tree{{"a.txt", "a"}}));
}

TEST_F(EngineTest, ACancelDuringTheMergeCommitsNothing) {
    WriteTree(handheld_, {{"new.txt", "n"}});
    WriteTree(profile_, {{"old1.txt", "1"}, {"old2.txt", "2"}});
    engine_.SetMerge(true);
    Recorder recorder;
    recorder.onNote = [&](int) {
        // Callback calls onNote after storing the note but before comparing with cancelAt, so
        // setting cancelAt to the newest index cancels this very merge step. The test for a
        // negative cancelAt keeps it at the first one.
        if (recorder.notes.back().event == kEventMergeStep && recorder.cancelAt < 0)
            recorder.cancelAt = static_cast<int>(recorder.notes.size()) - 1;
    };
    ASSERT_EQ(Import(recorder), kResultCancelled);
    EXPECT_EQ(ReadTree(profile_), (Tree{{"old1.txt", "1"}, {"old2.txt", "2"}}));
    EXPECT_TRUE(Siblings(profile_, "_Backup").empty());
}

TEST_F(EngineTest, TheMergeKeepsTheStagesCopyWhateverTheDates) {
    WriteTree(handheld_, {{"both.txt", "new"}});
    WriteTree(profile_, {{"both.txt", "older but longer"}, {"only/old.txt", "o"}});
    engine_.SetMerge(true);
    Recorder recorder;
    ASSERT_EQ(Import(recorder), kResultSuccess);
    EXPECT_EQ(ReadTree(profile_), (Tree{{"both.txt", "new"}, {"only/old.txt", "o"}}));
    // The count is 2 although only old.txt had to be brought over: both.txt, where the stage's
    // copy won, is counted too.
    EXPECT_EQ(recorder.notes.back().record.filesMerged, 2u);
}

TEST_F(EngineTest, AnEmptySourceCannotReplaceTheDestination) {
    fs::create_directories(handheld_);
    Recorder first;
    EXPECT_EQ(Import(first), kResultCommitFailed);  // no stage was made, no old profile
    WriteTree(profile_, {{"old.txt", "old"}});
    Recorder second;
    // With an old profile present the failed commit has something to put back, so the result
    // differs from the first run's, and no backup may remain.
    EXPECT_EQ(Import(second), kResultCommitRestored);
    EXPECT_EQ(ReadTree(profile_), (Tree{{"old.txt", "old"}}));
    EXPECT_TRUE(Siblings(profile_, "_Backup").empty());
    // Straight into the destination there is nothing to commit.
    fs::create_directories(handheld_);
    // The second run left old.txt in the profile; it is emptied so that the export again has no
    // source files.
    fs::remove_all(profile_);
    fs::create_directories(profile_);
    Recorder third;
    EXPECT_EQ(Export(third, u"\\My Documents\\Quelva"), kResultSuccess);
}

TEST_F(EngineTest, AnExportStraightIntoTheDestinationOverwritesOnlyWhatItCopies) {
    WriteTree(profile_, {{"a.txt", "new"}});
    WriteTree(handheld_, {{"a.txt", "old and long"}, {"b.txt", "b"}});
    Recorder recorder;
    ASSERT_EQ(Export(recorder, u"\\My Documents\\Quelva"), kResultSuccess);
    // "new" is shorter than the "old and long" it replaces, so a file that was overwritten without
    // being truncated would show here.
    EXPECT_EQ(ReadTree(handheld_), (Tree{{"a.txt", "new"}, {"b.txt", "b"}}));
}

TEST_F(EngineTest, APathOverTheLimitFailsTheRunInsteadOfBeingCut) {
    const std::string longName(120, 'n');
    // The relative path alone is 120 + 1 + 120 + 4 = 245 characters, and 265 behind "\My
    // Documents\Stage\". Each single name is short enough to create on disk; only the joined path
    // is too long.
    WriteTree(profile_, {{"ok.txt", "1"}, {longName + "/" + longName + ".txt", "2"}});
    WriteTree(handheld_, {{"old.txt", "old"}});
    Recorder recorder;
    EXPECT_EQ(Export(recorder, u"\\My Documents\\Stage"), kResultPathTooLong);
    EXPECT_EQ(ReadTree(handheld_), (Tree{{"old.txt", "old"}}));
}

TEST_F(EngineTest, ASerialNumberOfOtherThanLettersAndDigitsIsRefused) {
    WriteTree(handheld_, {{"a.txt", "a"}});
    WriteTree(profile_, {{"old.txt", "old"}});
    // The last literal is split so that the escape ends at \x01; written together, the 2 would be
    // read as a further hex digit.
    for (const char16_t* serial : {u"AB\\..\\1", u"AB/12", u"AB 12", u"AB\x01" u"2"}) {
        engine_.SetSerialNumber(serial);
        Recorder recorder;
        EXPECT_EQ(Import(recorder), kResultInvalidSerialNumber);
    }
    EXPECT_EQ(ReadTree(profile_), (Tree{{"old.txt", "old"}}));
    EXPECT_FALSE(fs::exists(stage_));
}

// The PC side with its flush counted, and failing when told to.
class CountingPcAdapter : public CFileOpAdapterImpl_PC {
public:
    bool FlushWritten() override {
        ++flushes;
        // The real flush stands first, so it is carried out and counted even when a failure is
        // then reported.
        return CFileOpAdapterImpl_PC::FlushWritten() && !failFlush;
    }
    int flushes = 0;
    bool failFlush = false;
};

TEST_F(EngineTest, TheFilesOfARunAreFlushedTogetherBeforeTheCommitAndAFailedFlushCommitsNothing) {
    Tree many;
    for (int i = 0; i < 20; ++i) many["f" + std::to_string(i) + ".txt"] = std::string(100 + i, 'x');
    WriteTree(handheld_, many);
    WriteTree(profile_, {{"old.txt", "old"}});
    CountingPcAdapter pc;
    engine_.SetAdapters(&pc, nullptr);
    pc.failFlush = true;
    Recorder failed;
    EXPECT_EQ(Import(failed), kResultWriteFailed);
    EXPECT_EQ(ReadTree(profile_), (Tree{{"old.txt", "old"}}));
    // The failed run stops after its first flush and never reaches the journal's. The counter is
    // not reset, so the successful run's two flushes bring it to 3.
    EXPECT_EQ(pc.flushes, 1);
    pc.failFlush = false;
    Recorder recorder;
    ASSERT_EQ(Import(recorder), kResultSuccess);
    EXPECT_EQ(ReadTree(profile_), many);
    // One flush for the twenty files and one for the commit's journal.
    EXPECT_EQ(pc.flushes, 3);
}

TEST_F(EngineTest, AnOldStageOfARunThatNeverCommittedIsRemovedNotPiledUp) {
    WriteTree(handheld_, {{"a.txt", "a"}});
    for (int run = 0; run < 3; ++run) {
        // A leftover stage is planted before each round. If the engine copied into it as it stood,
        // stale.txt would turn up in the profile.
        WriteTree(stage_, {{"stale.txt", "from an earlier run"}});
        Recorder recorder;
        ASSERT_EQ(Import(recorder), kResultSuccess);
        EXPECT_EQ(ReadTree(profile_), (Tree{{"a.txt", "a"}}));
    }
    EXPECT_FALSE(fs::exists(stage_));
    EXPECT_TRUE(Siblings(stage_, "_Backup").empty());
}

TEST_F(EngineTest, LinksAreNeitherFollowedNorCopied) {
    const fs::path outside = folder_ / "outside";
    WriteTree(outside, {{"secret.txt", "s"}});
    WriteTree(profile_, {{"a.txt", "a"}});
    fs::create_directory_symlink(outside, profile_ / "linked");
    fs::create_symlink(outside / "secret.txt", profile_ / "file-link");
    WriteTree(handheld_, {{"old.txt", "o"}});
    engine_.SetMerge(true);
    Recorder exported;
    ASSERT_EQ(Export(exported, u"\\My Documents\\Stage"), kResultSuccess);
    EXPECT_EQ(ReadTree(handheld_), (Tree{{"a.txt", "a"}, {"old.txt", "o"}}));

    // A cancelled merge deletes its stage without reaching through a link of the old destination.
    WriteTree(handheld_, {{"b.txt", "b"}});
    WriteTree(profile_, {{"c.txt", "only on the PC, so the merge copies it"}});
    Recorder imported;
    // Merging is still switched on from the export. The run stops at its first merge step, when
    // the stage exists and the old profile with its links has not been replaced.
    imported.onNote = [&](int event) {
        if (event == kEventMergeStep && imported.cancelAt < 0)
            imported.cancelAt = static_cast<int>(imported.notes.size()) - 1;
    };
    EXPECT_EQ(Import(imported), kResultCancelled);
    EXPECT_EQ(ReadTree(outside), (Tree{{"secret.txt", "s"}}));
    EXPECT_TRUE(fs::is_symlink(profile_ / "linked"));
}

TEST_F(EngineTest, NoSecondRunStartsWhileOneIsInProgress) {
    WriteTree(handheld_, {{"a.txt", "a"}});
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    Recorder recorder;
    recorder.onNote = [&](int event) {
        // Holds the engine inside its first copy notification, so the run is certainly in progress
        // when the second start is tried. This relies on StartImport returning while the callback
        // still waits.
        if (event != kEventCopyStarted) return;
        std::unique_lock guard(lock);
        // The predicate covers both a release set before the wait begins and a spurious wakeup.
        changed.wait(guard, [&] { return release; });
    };
    ASSERT_TRUE(engine_.StartImport(u"\\My Documents\\Quelva", U(profile_), U(stage_), &Recorder::Callback, &recorder));
    Recorder other;
    EXPECT_FALSE(engine_.StartExport(U(profile_), u"\\My Documents\\Quelva", u"", &Recorder::Callback, &other));
    {
        // The flag is set under the mutex so that the waiting callback cannot miss it between its
        // check and its sleep.
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    // The recorder is filled during the run, so its notes may be read only after this. Without the
    // release above, the wait would never end.
    engine_.Wait();
    EXPECT_EQ(recorder.notes.back().record.result, kResultSuccess);
    // A refused start answers false and sends no notification, not even a finished one.
    EXPECT_TRUE(other.notes.empty());
}

} // namespace
} // namespace transfer::test
