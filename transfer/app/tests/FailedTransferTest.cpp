// A transfer that fails says in words what failed, keeps at most one incomplete copy of its
// stage, and none when the disk was full: the space is what the user needs back.
#include "DialogFixture.h"
#include "FaultyAdapter.h"
#include "FileSizeLimit.h"

namespace app::test {
namespace {

// The last file is 512 KiB, four times the 128 KiB limit of the full-disk test, so its copy is cut
// short while the small files still fit.
const Tree kProfile{{"serial.txt", "AB1234\r\n"},
                    {"Settings/QuelvaAB1234.sdf", "settings"},
                    {"Settings/Regions.dat", "regions"},
                    {"Data/QuelvaDataAB1234.sdf", std::string(512 * 1024, 'r')}};
// Each old tree shares its paths with kProfile but differs in the settings text, so comparing
// trees tells an untouched destination from a replaced or half-written one.
const Tree kOldPc{{"serial.txt", "AB1234\r\n"}, {"Settings/QuelvaAB1234.sdf", "old pc settings"}};
const Tree kOldDevice{{"serial.txt", "AB1234\r\n"}, {"Settings/QuelvaAB1234.sdf", "old device settings"}};

struct Side {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    bool import;
};

class FailedTransfer : public DialogFixture, public ::testing::WithParamInterface<Side> {
protected:
    bool Import() const { return GetParam().import; }
    fs::path Destination() const { return Import() ? profiles_ / "AB1234" : DeviceProfile(); }
    const Tree& OldDestination() const { return Import() ? kOldPc : kOldDevice; }
    // The side copied from gets kProfile and the destination an older profile of the same serial,
    // so every run has something to lose.
    void SetUpProfiles() {
        WriteTree(profiles_ / "AB1234", Import() ? kOldPc : kProfile);
        WriteTree(DeviceProfile(), Import() ? kProfile : kOldDevice);
    }
    // Folders beside the destination marked incomplete.
    std::vector<fs::path> IncompleteCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(Destination().parent_path()))
            if (entry.path().filename().string().find("_Incomplete") != std::string::npos) found.push_back(entry.path());
        return found;
    }
    int Command() const { return Import() ? IDC_IMPORT : IDC_EXPORT; }
    std::u16string Words(const char* what) const {
        return plat::FromUtf8(std::string(Import() ? "Import" : "Export") + " failed: " + what);
    }
};

TEST_P(FailedTransfer, AFullDiskIsNamedAndLeavesNoIncompleteCopy) {
    SetUpProfiles();
    Open();
    Connect();
    // The second pass shows that a failure leaves nothing behind that changes the outcome of the
    // next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        {
            // The limit holds for the whole process, so this block ends it before the checks and
            // the final unrestricted run.
            FileSizeLimit limit(128 * 1024);
            PressAndWait(Command());
        }
        EXPECT_EQ(dialog_->StatusText(),
                  Words(Import() ? "no space left on the PC (status 105)" : "no space left on the handheld (status 105)"));
        EXPECT_TRUE(IncompleteCopies().empty());
        EXPECT_EQ(ReadTree(Destination()), OldDestination());
    }
    // The same dialog, with the limit lifted, must now replace the old profile completely.
    PressAndWait(Command());
    EXPECT_EQ(dialog_->StatusText(), Import() ? u"Import completed successfully" : u"Export completed successfully");
    EXPECT_EQ(ReadTree(Destination()), kProfile);
}

TEST_P(FailedTransfer, AReadOnlyFolderIsNamedAndOnlyTheLatestIncompleteCopyIsKept) {
    SetUpProfiles();
    Open();
    Connect();
    transfer::CFileOpAdapterImpl_PC pc;
    transfer::CFileOpAdapterImpl_CE handheld(&dialog_->Engine().Library());
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Both wrappers share this plan, and a new one for each attempt lets the fault strike
        // again.
        FaultPlan plan;
        plan.kind = Fault::ReadOnly;
        plan.target = 3;  // after the stage and its first files
        FaultyAdapter faultyPc(&pc, &plan), faultyHandheld(&handheld, &plan);
        using transfer::AbstractFileOpAdapter;
        // Only the destination's adapter is the faulty one; the source is read through the plain
        // adapter. The cast gives both branches of the conditional a common pointer type.
        AbstractFileOpAdapter* pcSide = Import() ? static_cast<AbstractFileOpAdapter*>(&faultyPc) : &pc;
        AbstractFileOpAdapter* handheldSide = Import() ? static_cast<AbstractFileOpAdapter*>(&handheld) : &faultyHandheld;
        dialog_->Engine().SetAdapters(pcSide, handheldSide);
        PressAndWait(Command());
        // Without this, a run that never reached the fault would be judged as a failed transfer.
        ASSERT_TRUE(plan.fired);
        const std::u16string status = dialog_->StatusText();
        // Searching backwards from position 0 matches only at the start, so this is a prefix test
        // that leaves the status code's last digit open.
        EXPECT_EQ(status.rfind(Words(Import() ? "the profile folder on the PC is read-only (status 10"
                                              : "the profile folder on the handheld is read-only (status 10"),
                               0),
                  0u)
            << plat::ToUtf8(status);
        // The count stays at one after the second and third failures too, so copies don't pile up.
        EXPECT_EQ(IncompleteCopies().size(), 1u);
        EXPECT_EQ(ReadTree(Destination()), OldDestination());
    }
}

INSTANTIATE_TEST_SUITE_P(BothSides, FailedTransfer,
                         ::testing::Values(Side{"Import", true}, Side{"Export", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace app::test
