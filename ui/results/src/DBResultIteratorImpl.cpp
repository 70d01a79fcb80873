// Block-wise walk over the stored results.
#include "results/DBResultIteratorImpl.h"
#include "results/RowFields.h"
#include "platform/Text.h"

DBResultIteratorImpl::DBResultIteratorImpl(QelSystem* system, int startId, int count, int direction,
                                           std::u16string filter)
    : system_(QelPtr<QelSystem>::Share(system)), filter_(std::move(filter)), requested_(count), direction_(direction) {
    if (!system_) return;
    if (direction_ > 0) {
        windowStart_ = startId;
        highestId_ = system_->GetMaxRecordId(1, u"AnalysisResults", nullptr);
    } else {
        windowStart_ = startId - count + 1;
        lowestId_ = system_->GetMinRecordId(1, u"AnalysisResults", nullptr);
    }
}

bool DBResultIteratorImpl::Next() {
    if (direction_ == 0 || !system_ || filter_.empty()) return false;
    const int remaining = requested_ - delivered_;
    if (remaining <= 0) return false;
    if (!block_ && !(direction_ > 0 ? FetchForward(remaining) : FetchBackward(remaining))) return false;
    return ReadCurrentRow();
}

bool DBResultIteratorImpl::QueryIdBlock(int from, int to) {
    // The filter in parentheses, as in the id searches: an OR in it must not escape the id range.
    const std::u16string sql =
        plat::Format(u"SELECT * FROM AnalysisResults WHERE id >= %d AND id < %d AND (", from, to) + filter_ + u")";
    block_.Reset();
    // A block that loads but holds no row is no block: the walk moves on as after a failed query.
    if (!system_->QueryDatabase(1, sql.c_str(), block_.Out()) || !block_ || block_->GetRowCount() <= 0) {
        block_.Reset();
        return false;
    }
    return true;
}

long long DBResultIteratorImpl::FindMaxIdBelow(int id) {
    const std::u16string condition = id == -1 ? filter_ : plat::Format(u"ID <%d AND (", id) + filter_ + u")";
    return system_->GetMaxRecordId(1, u"AnalysisResults", condition.c_str());
}

long long DBResultIteratorImpl::FindMinIdAbove(int id) {
    const std::u16string condition = id == -1 ? filter_ : plat::Format(u"ID > %d AND (", id) + filter_ + u")";
    return system_->GetMinRecordId(1, u"AnalysisResults", condition.c_str());
}

bool DBResultIteratorImpl::FetchBackward(int remaining) {
    for (;;) {
        // Raising the start to 1 shortens the window instead of moving it: its end stays where the
        // ids already delivered begin, so none is read twice.
        int end = windowStart_ + remaining;
        if (windowStart_ < 2) windowStart_ = 1;
        if (end <= lowestId_) return false;
        if (end <= windowStart_) return false;
        if (QueryIdBlock(windowStart_, end)) {
            row_ = 0;
            windowCount_ = end - windowStart_;
            return true;
        }
        const long long m = FindMaxIdBelow(windowStart_);
        if (m < 0) return false;
        windowStart_ = static_cast<int>(m) - remaining + 1;
    }
}

bool DBResultIteratorImpl::FetchForward(int remaining) {
    for (;;) {
        if (windowStart_ > highestId_) return false;
        if (QueryIdBlock(windowStart_, windowStart_ + remaining)) {
            row_ = 0;
            windowCount_ = remaining;
            return true;
        }
        const long long m = FindMinIdAbove(windowStart_ + remaining - 1);
        if (m < 0) return false;
        windowStart_ = static_cast<int>(m);
    }
}

bool DBResultIteratorImpl::ReadCurrentRow() {
    if (!block_) return false;
    int id = -1;
    GetRowFieldInt(block_.Get(), row_, u"ID", id);
    currentId_ = id;
    testId_.clear();
    GetRowFieldString(block_.Get(), row_, u"TestID", testId_);
    ++delivered_;
    ++row_;
    if (row_ >= block_->GetRowCount()) {
        if (direction_ > 0)
            windowStart_ += windowCount_;
        else
            windowStart_ -= requested_ - delivered_;
        block_.Reset();
        row_ = 0;
    }
    return true;
}
