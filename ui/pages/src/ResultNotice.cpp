// The main dialog's notice of a new result.
#include "pages/ResultNotice.h"

namespace {
ResultNotice& TheNotice() {
    static ResultNotice notice;
    return notice;
}
} // namespace

void SetResultNotice(ResultNotice notice) { TheNotice() = std::move(notice); }

void NoticeResult(const PageContext& context, QWidget* parent, QelObject* result) {
    if (TheNotice()) TheNotice()(context, parent, result);
}
