// The calculation journal and the record of every capture that the corrections page switches on
// with system values: what a test writes to the data folder, and nothing while they are off.
#include "CalculationJournal.h"
#include "MethodMeasurementFixture.h"
#include <fstream>
#include <sstream>

namespace {

// Both helpers read what is on disk in the context's data folder, so a test sees the effect of a
// system value by comparing the files before and after a Measure().
class CalculationJournalTest : public MethodMeasurementTest {
protected:
    // Gives an empty string when there is no journal file: the stream does not open and nothing is
    // copied.
    std::string Journal() {
        std::ifstream in(calcjournal::JournalFile(context_->DataFolder()));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::filesystem::path> Captures() {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // With the error code a missing folder yields an empty list instead of an exception, which
        // is the state before the first capture.
        for (const auto& entry : std::filesystem::directory_iterator(calcjournal::CapturesFolder(context_->DataFolder()), ec))
            files.push_back(entry.path());
        // Directory order is unspecified; sorting by path makes front() the same file each time.
        std::sort(files.begin(), files.end());
        return files;
    }
};

}  // namespace

TEST_F(CalculationJournalTest, TheJournalTakesEveryTestsReadingsWhileItIsOn) {
    Measure("SS 316", 71);
    EXPECT_TRUE(Journal().empty()) << "off as shipped";
    ASSERT_EQ(system_->SetSystemValue(calcjournal::kCalculationJournalValue, 1), plat::S_OK);
    const std::map<int, double> read = Measure("SS 316", 71);
    const std::string journal = Journal();
    EXPECT_NE(journal.find(" mode 5 B1 "), std::string::npos) << journal;
    // The reading as the result reports it (percent in the alloy mode).
    EXPECT_NE(journal.find(plat::FormatA("  Cr B1 %.6f %% +- ", read.at(24))), std::string::npos) << journal;
    Measure("Brass C360", 72);
    EXPECT_GT(Journal().size(), journal.size()) << "appended";
    // rfind from position 0 can match only at the very start, so this holds when the old text is
    // an unchanged prefix of the new one.
    EXPECT_EQ(Journal().rfind(journal, 0), 0u) << "the earlier tests stay";
    ASSERT_EQ(system_->SetSystemValue(calcjournal::kCalculationJournalValue, 0), plat::S_OK);
    const std::size_t before = Journal().size();
    Measure("SS 316", 73);
    EXPECT_EQ(Journal().size(), before);
}

TEST_F(CalculationJournalTest, EveryCaptureIsWrittenWithItsBeamAndTimesWhileAsked) {
    Measure("SS 316", 74);
    EXPECT_TRUE(Captures().empty());
    ASSERT_EQ(system_->SetSystemValue(calcjournal::kWriteAllCapturesValue, 1), plat::S_OK);
    Measure("SS 316", 75);
    const std::vector<std::filesystem::path> files = Captures();
    int measured = 0;
    // Beams are numbered from 1, and a disabled one is not measured, so it adds no file to the
    // expected count.
    for (int b = 1; b <= mode_->GetBeamCount(); ++b)
        if (const QelBeamRecord* beam = mode_->GetBeam(b); beam && beam->enabled) ++measured;
    ASSERT_EQ(static_cast<int>(files.size()), measured) << "one file per measured beam";
    std::ifstream in(files.front());
    std::stringstream text;
    text << in.rdbuf();
    // The first file by name has to be beam 1's, so this relies on the names sorting by beam.
    EXPECT_EQ(text.str().rfind("Mode;5\nBeam;1\nLiveSeconds;", 0), 0u) << text.str().substr(0, 200);
    EXPECT_NE(text.str().find("\nChannel;Counts\n0;"), std::string::npos);
    ASSERT_EQ(system_->SetSystemValue(calcjournal::kWriteAllCapturesValue, 0), plat::S_OK);
    Measure("SS 316", 76);
    EXPECT_EQ(Captures().size(), files.size());
}
