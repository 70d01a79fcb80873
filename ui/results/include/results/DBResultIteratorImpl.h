// Walks "AnalysisResults" in id order, forwards or backwards, in blocks of as many ids as are still
// wanted, delivering the results that meet an SQL condition: at most the requested number, none
// twice.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "results/ResultIterator.h"

class DBResultIteratorImpl final : public ResultIterator {
public:
    // direction above 0: rising ids from startId; otherwise falling ids ending at startId.
    DBResultIteratorImpl(QelSystem* system, int startId, int count, int direction, std::u16string filter);

    bool Next() override;

private:
    bool FetchForward(int remaining);
    bool FetchBackward(int remaining);
    bool QueryIdBlock(int from, int to);
    long long FindMaxIdBelow(int id);
    long long FindMinIdAbove(int id);
    bool ReadCurrentRow();

    QelPtr<QelSystem> system_;
    std::u16string filter_;
    QelPtr<QelRecordSet> block_;
    int row_ = -1;
    int requested_;
    int delivered_ = 0;
    int windowStart_ = 0;
    int windowCount_ = 0;  // the remaining count the loaded block was queried with
    long long highestId_ = 0;
    long long lowestId_ = 0;
    int direction_;
};
