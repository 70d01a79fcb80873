// The posted message that carries one progress notification of a transfer, with its own copy
// of the progress record, from the worker thread to the window; the record dies with the message.
#pragma once
#include "transfer/TransferTypes.h"
#include <QEvent>
#include <memory>

namespace transfer {

class TransferProgressEvent : public QEvent {
public:
    TransferProgressEvent(int messageNumber, int event, const TransferProgressRecord& record);
    ~TransferProgressEvent() override;

    // Message numbers map onto Qt's user event types.
    static QEvent::Type TypeFor(int messageNumber) { return static_cast<QEvent::Type>(QEvent::User + messageNumber); }
    int Event() const { return event_; }
    const TransferProgressRecord* Record() const { return record_.get(); }
    // Records alive in messages not yet delivered or being delivered.
    static int LiveRecords();

private:
    int event_;
    std::unique_ptr<TransferProgressRecord> record_;
};

} // namespace transfer
