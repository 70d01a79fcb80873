// The row builder of the results table: one item per element row in the list's order, records
// filled from copies of the rows, pass/fail status against the mode's limits, and the row list's
// errors.
#include "AnalysisResultObject.h"
#include "ElementListObject.h"
#include "ResultRowBuilder.h"
#include "TestContext.h"
#include <cstring>
#include <fstream>

namespace {
ElementResultRow Row(const char16_t* symbol, const char16_t* name, double concentration, double error,
                     int value = 0) {
    ElementResultRow row{};
    std::memcpy(row.symbol, symbol, std::char_traits<char16_t>::length(symbol) * sizeof(char16_t));
    std::memcpy(row.name, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
    row.concentration = concentration;
    row.error = error;
    row.value = value;
    return row;
}

QelPtr<QelElementList> List(std::vector<ElementResultRow> rows, std::vector<double> limits = {}) {
    return QelPtr<QelElementList>::Adopt(new ElementListObject(std::move(rows), std::move(limits)));
}

// Item i of a row list, read the way the results view reads collection items.
QelPtr<QelResultRowItem> Item(QelResultRowList* list, int index) {
    plat::Variant v;
    if (plat::Failed(list->GetItem(index, &v)) || v.vt != plat::VT_UNKNOWN || !v.punkVal) return {};
    return QelPtr<QelResultRowItem>::Share(static_cast<QelResultRowItem*>(static_cast<QelObject*>(v.punkVal)));
}

int Count(QelResultRowList* list) {
    int n = -1;
    list->GetCount(&n);
    return n;
}
} // namespace

class ResultRowBuilderTest : public ServicesTest {
protected:
    // A result of that mode, whose GetMode reaches the test's mode manager.
    QelPtr<QelAnalysisResult> Result(int modeId) {
        auto result = QelPtr<QelAnalysisResult>::Adopt(new AnalysisResultObject(context_));
        result->SetIdentity(modeId, u"", u"", u"T1", 0, plat::SYSTEMTIME{});
        return result;
    }
    QelPtr<QelMode> Mode(int modeId) {
        QelPtr<QelMode> mode;
        Get<QelModeManager>(kQelModeManagerId)->GetModeEx(mode.Out(), modeId, -1);
        return mode;
    }
    QelPtr<QelResultRowList> Build(QelElementList* list, QelAnalysisResult* result) {
        QelPtr<QelResultRowList> rows;
        GradeResult* grades[3] = {};
        EXPECT_EQ(plat::S_OK, builder_->BuildRows(list, result, grades, rows.Out()));
        return rows;
    }

    QelPtr<ResultRowBuilder> builder_ = QelPtr<ResultRowBuilder>::Adopt(new ResultRowBuilder());
};

TEST_F(ResultRowBuilderTest, RecordsFollowTheListAndOutliveIt) {
    auto list = List({Row(u"Pb", u"Pb", 1520.5, 41.2), Row(u"Cd", u"", 3.0, 1.5, 1), Row(u"", u"Cl+Br", 80.0, 9.0)},
                     {12.0, 7.5, 0.0});
    auto rows = Build(list.Get(), nullptr);
    ASSERT_TRUE(rows);
    // The rows are copies: changing or dropping the list afterwards changes no record.
    list->GetRows()[0].concentration = -1.0;
    list.Reset();
    ASSERT_EQ(3, Count(rows.Get()));

    struct Expected {
        const char16_t* name;
        double concentration, error, limit;
        bool belowLimit;
    };
    const Expected expected[] = {
        {u"Pb", 1520.5, 41.2, 12.0, false},
        {u"Cd", 3.0, 1.5, 7.5, true}, // no name: the symbol names the row
        {u"Cl+Br", 80.0, 9.0, 0.0, false},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto item = Item(rows.Get(), i);
        ASSERT_TRUE(item);
        ResultRowRecord record;
        record.displayOption = 5;
        record.valueText = u"old";
        record.errorText = u"old";
        record.hidden = true;
        ASSERT_EQ(plat::S_OK, item->FillRecord(0, &record));
        const Expected& e = expected[i];
        EXPECT_EQ(e.name, record.name);
        EXPECT_DOUBLE_EQ(e.concentration, record.concentration);
        EXPECT_DOUBLE_EQ(e.error, record.error);
        EXPECT_DOUBLE_EQ(e.limit, record.detectionLimit);
        EXPECT_EQ(e.belowLimit, record.belowLimit);
        EXPECT_EQ(!e.belowLimit, record.visible);
        EXPECT_FALSE(record.hidden);
        EXPECT_EQ(5, record.displayOption); // the caller's choice stays
        EXPECT_TRUE(record.valueText.empty());
        EXPECT_TRUE(record.errorText.empty());
        EXPECT_EQ(plat::E_POINTER, item->FillRecord(0, nullptr));
    }
}

TEST_F(ResultRowBuilderTest, NamesThatFillTheirWholeFieldStayInside) {
    ElementResultRow row = Row(u"Fe", u"", 1.0, 0.1);
    std::fill(std::begin(row.name), std::end(row.name), u'N');
    auto rows = Build(List({row}).Get(), nullptr);
    ResultRowRecord record;
    ASSERT_EQ(plat::S_OK, Item(rows.Get(), 0)->FillRecord(0, &record));
    EXPECT_EQ(std::u16string(255, u'N'), record.name);
}

TEST_F(ResultRowBuilderTest, StatusAgainstTheModesLimits) {
    // The RoHS limits hold where the mode sets none; a limit of the mode replaces them.
    auto rohsMode = Mode(kModeRohs);
    ASSERT_TRUE(rohsMode);
    ASSERT_EQ(plat::S_OK, rohsMode->SetValue(u"PassFailLimitCr", plat::Variant::FromDouble(500.0)));
    auto alloyMode = Mode(kModeAlloy);
    ASSERT_EQ(plat::S_OK, alloyMode->SetValue(u"PassFailLimitNi", plat::Variant::FromString(u"8.5")));

    struct Case {
        int modeId;
        const char16_t* symbol;
        double concentration, error;
        int status;
    };
    const Case cases[] = {
        {kModeRohs, u"Pb", 1100.0, 50.0, 2},           // lower bound above 1000: failed
        {kModeRohs, u"Pb", 1050.0, 50.0, 3},           // lower bound on the limit: undetermined
        {kModeRohs, u"Pb", 950.0, 50.0, 3},            // upper bound on the limit: undetermined
        {kModeRohs, u"Pb", 900.0, 50.0, 0},            // upper bound below: passed
        {kModeRohs, u"Cd", 120.0, 10.0, 2},            // Cd's limit is 100
        {kModeRohs, u"Hg", 999.0, 0.5, 0},
        {kModeRohs, u"Br", 1000.0, 0.0, 3},
        {kModeRohs, u"Cr", 600.0, 50.0, 2},            // the mode's 500 replaces 1000
        {kModeRohs, u"Fe", 50000.0, 10.0, -1},         // no limit for iron
        {kModeRohsPlastic, u"Cd", 90.0, 5.0, 0},
        {kModeRohsElectronics, u"Pb", 2000.0, 10.0, 2},
        {kModeAlloy, u"Pb", 5000.0, 10.0, -1},         // no RoHS limits outside the RoHS modes
        {kModeAlloy, u"Ni", 9.0, 0.4, 2},              // but the mode's own
        {kModeAlloy, u"Ni", 8.0, 0.4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.symbol) + " in mode " + std::to_string(c.modeId) + " at " +
                     std::to_string(c.concentration));
        auto result = Result(c.modeId);
        auto rows = Build(List({Row(c.symbol, c.symbol, c.concentration, c.error)}).Get(), result.Get());
        auto item = Item(rows.Get(), 0);
        ASSERT_TRUE(item);
        EXPECT_EQ(c.status, item->GetStatus());
    }
    // Without a result there is no mode and no limit.
    auto rows = Build(List({Row(u"Pb", u"Pb", 5000.0, 1.0)}).Get(), nullptr);
    EXPECT_EQ(-1, Item(rows.Get(), 0)->GetStatus());
}

TEST_F(ResultRowBuilderTest, LimitsAreTakenWhenTheRowsAreBuilt) {
    auto mode = Mode(kModeRohs);
    auto result = Result(kModeRohs);
    auto rows = Build(List({Row(u"Pb", u"Pb", 800.0, 10.0)}).Get(), result.Get());
    ASSERT_EQ(plat::S_OK, mode->SetValue(u"PassFailLimitPb", plat::Variant::FromDouble(100.0)));
    EXPECT_EQ(0, Item(rows.Get(), 0)->GetStatus());
    auto again = Build(List({Row(u"Pb", u"Pb", 800.0, 10.0)}).Get(), result.Get());
    EXPECT_EQ(2, Item(again.Get(), 0)->GetStatus());
}

TEST_F(ResultRowBuilderTest, ErrorsOfTheBuilderAndTheRowList) {
    GradeResult* grades[3] = {};
    QelResultRowList* out = reinterpret_cast<QelResultRowList*>(0x1);
    EXPECT_EQ(plat::E_POINTER, builder_->BuildRows(nullptr, nullptr, grades, &out));
    EXPECT_EQ(nullptr, out);
    auto list = List({Row(u"Fe", u"Fe", 70.0, 0.2), Row(u"Ni", u"Ni", 8.0, 0.1)});
    EXPECT_EQ(plat::E_POINTER, builder_->BuildRows(list.Get(), nullptr, grades, nullptr));

    auto empty = Build(List({}).Get(), nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, Count(empty.Get()));

    auto rows = Build(list.Get(), nullptr);
    EXPECT_EQ(plat::E_POINTER, rows->GetCount(nullptr));
    EXPECT_EQ(plat::E_POINTER, rows->GetItem(0, nullptr));
    for (int index : {-1, 2}) {
        plat::Variant untouched = plat::Variant::FromInt(77);
        EXPECT_EQ(plat::E_INVALIDARG, rows->GetItem(index, &untouched)) << index;
        EXPECT_EQ(plat::VT_I4, untouched.vt);
        EXPECT_EQ(77, untouched.lVal);
    }
    // An item handed out holds its own reference: it outlives the list.
    auto second = Item(rows.Get(), 1);
    rows.Reset();
    ResultRowRecord record;
    ASSERT_EQ(plat::S_OK, second->FillRecord(0, &record));
    EXPECT_EQ(u"Ni", record.name);
}

TEST_F(ResultRowBuilderTest, RohsLimitsFollowAModeThatReportsPercent) {
    // A RoHS mode set up for percent: the ppm limits are compared in percent.
    std::ofstream(folder_ / "QelModes.ini") << "[Modes]\nCurrent=-1\n\n[Mode 22]\nTitle=RoHS\nUnit=0\nActive=1\n\n"
                                               "[Method 22 1]\nName=RoHS %\n";
    ASSERT_EQ(0, Mode(kModeRohs)->GetUnitIndex());
    auto result = Result(kModeRohs);
    auto rows = Build(List({Row(u"Pb", u"Pb", 0.12, 0.01), Row(u"Cd", u"Cd", 0.005, 0.001)}).Get(), result.Get());
    EXPECT_EQ(2, Item(rows.Get(), 0)->GetStatus()); // 0.11 % is above 1000 ppm
    EXPECT_EQ(0, Item(rows.Get(), 1)->GetStatus()); // 0.006 % is below 100 ppm
}
