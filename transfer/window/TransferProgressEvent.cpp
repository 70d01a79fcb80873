// The posted message that carries one progress notification of a transfer to the window.
#include "transfer/TransferProgressEvent.h"
#include <atomic>

namespace transfer {
namespace {
std::atomic<int> g_liveRecords{0};
}

TransferProgressEvent::TransferProgressEvent(int messageNumber, int event, const TransferProgressRecord& record)
    : QEvent(TypeFor(messageNumber)), event_(event), record_(std::make_unique<TransferProgressRecord>(record)) {
    ++g_liveRecords;
}

TransferProgressEvent::~TransferProgressEvent() { --g_liveRecords; }

int TransferProgressEvent::LiveRecords() { return g_liveRecords; }

} // namespace transfer
