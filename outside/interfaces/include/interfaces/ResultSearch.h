// What the stored-result search takes and gives: the filter, the list of found results, the days
// and the modes that have stored results.
#pragma once
#include "platform/Time.h"
#include <cstdint>
#include <string>
#include <vector>

// A test-information field that must hold exactly this text ("info1" ... "info16").
struct TestInfoCondition {
    std::u16string column;
    std::u16string text;
    friend bool operator==(const TestInfoCondition&, const TestInfoCondition&) = default;
};

// An element's level bounds; -1 means the bound is not given.
struct ElementCondition {
    std::u16string symbol;
    double minimum = -1.0;
    double maximum = -1.0;
    friend bool operator==(const ElementCondition&, const ElementCondition&) = default;
};

// All-zero times mean no bound; mode 0 means any mode.
struct ResultSearchFilter {
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
    int mode = 0;
    std::vector<TestInfoCondition> testInfo;
    std::vector<ElementCondition> elements;
};

struct ResultListEntry {
    int id = -1;
    plat::SYSTEMTIME time{};
};

// One day with stored results (only the date part of the time is set).
struct ResultDay {
    plat::SYSTEMTIME day{};
    std::uint32_t reserved = 0;
    std::int32_t count = 0;
};

// What a search found, without its entries: how many, the sum of their ids (ids only grow, so a
// changed set of the same size has another sum) and its days, oldest first, with their counts.
struct ResultSearchSummary {
    int count = 0;
    long long idSum = 0;
    std::vector<ResultDay> days;
};

// One analysis mode that stored results have.
struct ResultModeEntry {
    int modeId = 0;
    std::u16string name;
};
