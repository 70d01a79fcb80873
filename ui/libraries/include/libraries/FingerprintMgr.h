// The fingerprint page (page 31): the fingerprints of one library; a fingerprint added by
// measuring a standard (stopped with the same button), renamed, deleted, and its composition's
// elements and special elements edited. Progress events arrive on any thread and are handed to
// the window thread, which keeps the last status word and progress.
#pragma once
#include "interfaces/QelPtr.h"
#include "interfaces/QelTestCommand.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>
#include <vector>

class CGridEditDlg;
class CLibInputDlg;
class QLabel;
class QListWidget;
class QObject;
class QProgressBar;
class QelObject;

class CFingerprintMgr : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 31;
    static constexpr int kDialogId = 691;
    static constexpr int kManagerPage = 30;
    static constexpr int kNameEntryPage = 24;
    static constexpr int kRecordEditorPage = 26;
    static constexpr int kElementPage = 32;
    enum Control {
        kBack = 1,
        kTitle = 1164,
        kList = 1165,
        kComposition = 1606,
        kSpecial = 1607,
        kRename = 1045,
        kDelete = 1092,
        kAdd = 1046,
        kProgress = 1069,
        kStatus = 1872,
    };
    enum Action { kMeasure = 1, kRenameAction = 2, kSpecialAction = 3, kCompositionAction = 5 };
    static constexpr int kAddString = 365, kStopString = 260;
    static constexpr unsigned kEndBits = 0x80000150, kResultBits = 0x6;
    static constexpr unsigned kDefaultTestSeconds = 10;

    CFingerprintMgr(const PageContext& context, QWidget* parent);
    ~CFingerprintMgr() override;

    std::u16string m_libraryName;

    bool EnterPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void OnAdd();
    void OnRename();
    void OnDelete();
    void OnComposition();
    void OnSpecial();
    void OnBack();
    void ApplyPendingAction();
    // The event hub's handler: hands the event's values to the window thread.
    static void OnMeasurementProgress(void* owner, QelObject* event);
    // One status word and progress, on the window thread.
    void ApplyProgress(unsigned status, int progress);

    QListWidget* List() const { return list_; }
    QelTestCommand* RunningCommand() const { return command_.Get(); }
    const std::u16string& PendingName() const { return pendingName_; }

private:
    CLibInputDlg* NameEntry() const;
    CGridEditDlg* Editor() const;
    void Show(int page);
    void StartMeasurement(const std::u16string& name);
    QString String(int id) const { return QString::fromStdU16String(context_.String(id)); }

    const PageContext& context_;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QObject* add_ = nullptr;
    std::u16string selectedName_;
    int selectedRow_ = -1;
    std::u16string pendingName_;
    std::vector<std::u16string> specialElements_;
    QelPtr<QelTestCommand> command_;
    unsigned lastStatus_ = 0;
    int lastProgress_ = 0;
    bool subscribed_ = false;
};
