// Searches and lists over the stored results: the search by filter, the days and modes that have
// results, the results of one day, and writing back a result's test information. Every value that
// comes from a filter or a result is bound; only fixed column names go into the SQL text.
#pragma once
#include "SqliteDatabase.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/ResultSearch.h"
#include <vector>

class ResultSearch {
public:
    // E_INVALIDARG for a test-information column other than info1 ... info16.
    static plat::HRESULT Search(SqliteDatabase& db, const ResultSearchFilter& filter,
                                std::vector<ResultListEntry>& out);
    // One bound value of the search: a text, or a number kept as its text.
    struct Parameter {
        std::u16string text;
        bool number = false;
    };
    // The SELECT that Search runs with its parameters in order, so it can be run elsewhere as it stands.
    static plat::HRESULT SearchSql(const ResultSearchFilter& filter, std::string& sql, std::vector<Parameter>& parameters);

    // A search kept as its condition rather than its rows, read in windows: memory stays the same
    // however many results it finds. Results stored after it (higher ids) are not part of it, so
    // positions stay put until the next search.
    struct Kept {
        std::string condition;  // after WHERE, with ?1 ... for the parameters
        std::vector<Parameter> parameters;
        long long newestId = 0;
    };
    // E_INVALIDARG as Search; E_FAIL when the database cannot be read.
    static plat::HRESULT Keep(SqliteDatabase& db, const ResultSearchFilter& filter, Kept& out);
    static bool Summary(SqliteDatabase& db, const Kept& search, ResultSearchSummary& out);
    // count entries from position first (fewer at the end); count < 0: all from first.
    static bool Window(SqliteDatabase& db, const Kept& search, int first, int count, std::vector<ResultListEntry>& out);
    // The position of a listed id; -1 when it is not listed.
    static int Position(SqliteDatabase& db, const Kept& search, int id);
    static bool Days(SqliteDatabase& db, std::vector<ResultDay>& out);
    static bool Modes(SqliteDatabase& db, std::vector<ResultModeEntry>& out);
    // The ids of one day's results in time order.
    static bool DayResultIds(SqliteDatabase& db, const plat::SYSTEMTIME& day, std::vector<int>& out);
    // QEL_E_NOT_FOUND when the result has no stored record.
    static plat::HRESULT UpdateTestInfo(SqliteDatabase& db, QelAnalysisResult* result);
};
