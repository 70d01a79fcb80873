// The data records the UI component hands the measuring engine in the running program: the
// pass/fail record 16 and the value record reach the stand-in's engine whole, in the order sent.
#include "RunningProgram.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelEngineModule.h"
#include "pages/DataRecord.h"
#include "shell/QuelvaK73UIApp.h"
#include "testing/ModeFile.h"
#include "testing/StandIn.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace modes = uitest::modes;

class DataRecordsInProgramTest : public running::ProgramTest {
protected:
    void SetUp() override {
        uitest::FreshStandIn(modes::File(5, {{5, "Сплавы", modes::kAlloyBeams}}));
        ProgramTest::SetUp();
        StartProgram();
        ASSERT_FALSE(HasFatalFailure());
        QelObject* object = nullptr;
        ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelEngineModuleId, &object)));
        auto module = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
        ASSERT_TRUE(plat::Succeeded(module->GetEngine(engine_.Out())));
        ASSERT_TRUE(engine_);
        engine_->TakeRecords();  // what the start sent
    }
    void TearDown() override {
        engine_.Reset();
        ProgramTest::TearDown();
    }
    // A record as the engine got it, read by the layout the user interface writes.
    static DataRecord Header(const std::vector<std::uint8_t>& bytes) {
        DataRecord record;
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        return record;
    }

    QelPtr<QelEngine> engine_;
};

TEST_F(DataRecordsInProgramTest, TheComponentsRecordsReachTheStandInsEngineWholeAndInOrder) {
    struct Sent {
        int kind;
        float value;
        float parameter;
        std::int32_t blocks;
    };
    const Sent expected[] = {{16, 0.0f, 0.0f, 0}, {21, 2.5f, 7.0f, 1}, {16, 0.0f, 0.0f, 0}, {3, -1.25f, 65535.0f, 1}};
    theApp().SendRecord16();
    theApp().SendRecordValue(21, 2.5f, 7);
    theApp().SendRecord16();
    theApp().SendRecordValue(3, -1.25f, 65535);
    const std::vector<std::vector<std::uint8_t>> taken = engine_->TakeRecords();
    ASSERT_EQ(taken.size(), std::size(expected));
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        // Both forms are one header and one data block long.
        ASSERT_EQ(taken[i].size(), DataRecord::kDefaultLength);
        const DataRecord record = Header(taken[i]);
        EXPECT_EQ(record.length, DataRecord::kDefaultLength);
        EXPECT_EQ(std::u16string(record.type), DataRecord::kDefaultType);
        EXPECT_EQ(record.kind, expected[i].kind);
        EXPECT_FLOAT_EQ(record.value, expected[i].value);
        EXPECT_FLOAT_EQ(record.parameter, expected[i].parameter);
        EXPECT_EQ(record.blocks, expected[i].blocks);
    }
    EXPECT_TRUE(engine_->TakeRecords().empty()) << "a record is taken once";
}

} // namespace
