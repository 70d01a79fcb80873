// The transfer window: every notification arrives on the window's thread in the engine's order,
// with its own record freed once; a cancel request answers the next notification only, a stale
// one is cleared by the next start, and the finished notification always arrives.
#include "EngineRun.h"
#include "transfer/TransferWnd.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>

namespace transfer::test {
namespace {

// Runs real imports through a transfer window and checks which notifications reach it, in what
// order and on which thread. The recording window keeps a copy of each notification while its wait
// loop pumps Qt events, and a hooked PC adapter lets a test request a cancel at an exact point of
// the run. The application object is made once and has to exist before the first window. After
// each test the window is destroyed first and the count of live records must then be zero.
QApplication& App() {
    // The window tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "transfer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class RecordingWindow : public tTransferWnd<QDialog> {
public:
    struct Seen {
        int event;
        TransferProgressRecord record;
        bool onWindowThread;
    };
    std::vector<Seen> seen;
    void OnTransferNotify(int event, const TransferProgressRecord* record) override {
        // Copies the whole record, so later checks do not depend on how long the pointer stays
        // valid.
        seen.push_back({event, *record, QThread::currentThread() == thread()});
    }
    std::vector<int> Events() const {
        std::vector<int> events;
        for (const Seen& s : seen) events.push_back(s.event);
        return events;
    }
    // Notifications are delivered only while events are processed, so this pumps them until the
    // last one seen is the finish, or gives up after 20 seconds. An old finish left in seen would
    // end the wait too early, which is why repeated runs clear the list first.
    bool WaitForFinish() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!seen.empty() && seen.back().event == kEventFinished) return true;
        }
        return false;
    }
};

// A PC side that runs an action when a given call is made, as a user pressing Cancel just then.
class HookedAdapter : public CFileOpAdapterImpl_PC {
public:
    std::function<void()> onCreateB, onMove;
    FileHandle CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD flags, FileHandle templateFile) override {
        // Write access picks out the opening of the target, not that of a source. The length is
        // tested first because the subtraction would wrap round on a shorter path.
        if (onCreateB && (access & rapi::GENERIC_WRITE) && path.size() >= 5 && path.substr(path.size() - 5) == u"b.txt")
            onCreateB();
        return CFileOpAdapterImpl_PC::CreateFile(path, access, share, security, disposition, flags, templateFile);
    }
    bool MoveFile(const std::u16string& from, const std::u16string& to) override {
        if (onMove) onMove();
        return CFileOpAdapterImpl_PC::MoveFile(from, to);
    }
};

class TransferWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        folder_ = ScratchFolder();
        device_ = UseDeviceRoot(folder_);
        WriteTree(device_ / "My Documents" / "Quelva", {{"a.txt", "a"}, {"b.txt", "b"}});
        window_ = std::make_unique<RecordingWindow>();
        window_->SetSerialNumber(u"ABC123");
        // The engine gets a bare pointer, so pc_ has to outlive the window. It is declared before
        // window_ and is therefore destroyed after it.
        window_->Engine().SetAdapters(&pc_, nullptr);
    }
    void TearDown() override {
        window_.reset();
        EXPECT_EQ(TransferProgressEvent::LiveRecords(), 0);
    }
    bool Import() {
        return window_->StartImport(u"\\My Documents\\Quelva", U(folder_ / "pc" / "ABC123"),
                                    U(folder_ / "pc" / "StageABC123"));
    }
    // Valid only once a notification has arrived, since back() on an empty list is undefined.
    int Result() const { return window_->seen.back().record.result; }

    fs::path folder_, device_;
    HookedAdapter pc_;
    std::unique_ptr<RecordingWindow> window_;
};

TEST_F(TransferWndTest, NotificationsArriveInOrderOnTheWindowsThreadWithTheirOwnRecords) {
    ASSERT_TRUE(Import());
    ASSERT_TRUE(window_->WaitForFinish());
    // Each of the two files gives 2, 3 and 4, and 12 ends the run.
    EXPECT_EQ(window_->Events(), (std::vector<int>{2, 3, 4, 2, 3, 4, 12}));
    for (const auto& s : window_->seen) EXPECT_TRUE(s.onWindowThread);
    // Each copy kept the state of its own moment.
    EXPECT_EQ(std::u16string(window_->seen[0].record.sourcePath), u"\\My Documents\\Quelva\\a.txt");
    EXPECT_EQ(std::u16string(window_->seen[3].record.sourcePath), u"\\My Documents\\Quelva\\b.txt");
    // The first record still says 0 although the run went on to copy two files, so it is a
    // snapshot and not a view of the engine's current state.
    EXPECT_EQ(window_->seen[0].record.filesCopied, 0u);
    EXPECT_EQ(window_->seen.back().record.filesCopied, 2u);
    EXPECT_EQ(Result(), kResultSuccess);
    QCoreApplication::processEvents();
    EXPECT_EQ(TransferProgressEvent::LiveRecords(), 0);
}

TEST_F(TransferWndTest, ACancelRequestAnswersOnlyTheNextNotification) {
    // Fires when b.txt is opened for writing, after its event 2. That is why the 3 and 4 seen for
    // a.txt do not follow for b.txt.
    pc_.onCreateB = [this] { window_->RequestCancel(); };
    ASSERT_TRUE(Import());
    ASSERT_TRUE(window_->WaitForFinish());
    // The block note of b.txt was refused; the stage's deletion and the end are posted again.
    EXPECT_EQ(window_->Events(), (std::vector<int>{2, 3, 4, 2, 8, 7, 7, 12}));
    EXPECT_EQ(Result(), kResultCancelled);
    // The files had gone only to the stage, so a cancelled run leaves no profile folder at all.
    EXPECT_FALSE(fs::exists(folder_ / "pc" / "ABC123"));
}

TEST_F(TransferWndTest, AStaleCancelRequestIsClearedByTheNextStart) {
    // Were this request kept, it would refuse the first notification of the run and the result
    // would be a cancel.
    window_->RequestCancel();
    ASSERT_TRUE(Import());
    ASSERT_TRUE(window_->WaitForFinish());
    EXPECT_EQ(Result(), kResultSuccess);
}

TEST_F(TransferWndTest, TheFinishedNotificationArrivesDespiteAPendingCancel) {
    pc_.onMove = [this] { window_->RequestCancel(); };  // while the stage is moved into place
    ASSERT_TRUE(Import());
    ASSERT_TRUE(window_->WaitForFinish());
    EXPECT_EQ(Result(), kResultSuccess);
    EXPECT_EQ(ReadTree(folder_ / "pc" / "ABC123"), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
}

TEST_F(TransferWndTest, ANewRunStartsRightAfterTheFinishedNotification) {
    for (int run = 0; run < 3; ++run) {
        window_->seen.clear();
        ASSERT_TRUE(Import()) << "run " << run;
        ASSERT_TRUE(window_->WaitForFinish());
        EXPECT_EQ(Result(), kResultSuccess);
    }
    // The first run finds no earlier profile to set aside; the second and third each leave one
    // backup, which makes two.
    EXPECT_EQ(Siblings(folder_ / "pc" / "ABC123", "_Backup_").size(), 2u);
}

TEST_F(TransferWndTest, RecordsOfMessagesNeverDeliveredAreFreedWithTheWindow) {
    window_->SetProgressMessage(1025);
    ASSERT_TRUE(Import());
    // Waits for the engine without pumping events, so the posted notifications stay queued with
    // their records alive. Destroying the window must then free them.
    window_->Engine().Wait();
    EXPECT_GT(TransferProgressEvent::LiveRecords(), 0);
    window_.reset();
    EXPECT_EQ(TransferProgressEvent::LiveRecords(), 0);
}

} // namespace
} // namespace transfer::test
