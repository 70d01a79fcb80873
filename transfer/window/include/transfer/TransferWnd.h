// A dialog base that runs the transfer engine and receives each of its notifications on the
// window's own thread, as a posted message with a private copy of the progress record; it also
// carries the user's cancel request to the worker.
#pragma once
#include "transfer/TransferEngine.h"
#include "transfer/TransferProgressEvent.h"
#include <QCoreApplication>
#include <QDialog>
#include <atomic>

namespace transfer {

constexpr int UM_TRANSFER_PROGRESS = 1024 + 100;

template <class Base = QDialog>
class tTransferWnd : public Base {
public:
    explicit tTransferWnd(QWidget* parent = nullptr) : Base(parent) {}
    // The worker never outlives the window: a run still going is waited for.
    ~tTransferWnd() override { engine_.Wait(); }

    void SetProgressMessage(int number) { message_ = number; }
    int ProgressMessage() const { return message_; }
    void RequestCancel() { cancel_ = true; }
    void SetSerialNumber(const std::u16string& serialNumber) { engine_.SetSerialNumber(serialNumber); }
    void SetStrategyTables(const TransferRule* folders, const TransferRule* files, const TransferRule* mergeFolders,
                           const TransferRule* mergeFiles) {
        engine_.SetStrategyTables(folders, files, mergeFolders, mergeFiles);
    }
    CTransferEngine& Engine() { return engine_; }

    bool StartImport(const std::u16string& source, const std::u16string& destination, const std::u16string& stage) {
        cancel_ = false;
        return engine_.StartImport(source, destination, stage, &ProgressCallback, this);
    }
    bool StartExport(const std::u16string& source, const std::u16string& destination, const std::u16string& stage) {
        cancel_ = false;
        return engine_.StartExport(source, destination, stage, &ProgressCallback, this);
    }

    // On the window's thread, once per notification, in the engine's order; the record is valid
    // only during the call.
    virtual void OnTransferNotify(int event, const TransferProgressRecord* record) {
        (void)event;
        (void)record;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == TransferProgressEvent::TypeFor(message_)) {
            auto* progress = static_cast<TransferProgressEvent*>(e);
            OnTransferNotify(progress->Event(), progress->Record());
            return true;  // Qt frees the message and its record
        }
        return Base::event(e);
    }

private:
    static bool ProgressCallback(void* context, int event, const TransferProgressRecord* record) {
        auto* self = static_cast<tTransferWnd*>(context);
        // A cancel request answers the next notification; the finished one always reaches the
        // window, since the dialog leaves its busy state only then.
        if (self->cancel_.exchange(false) && event != kEventFinished) return false;
        QCoreApplication::postEvent(self, new TransferProgressEvent(self->message_, event, *record));
        return true;
    }

    std::atomic<bool> cancel_{false};
    std::atomic<int> message_{UM_TRANSFER_PROGRESS};
    CTransferEngine engine_;
};

} // namespace transfer
