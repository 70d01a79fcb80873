// The fingerprint library manager (page 30): the system's fingerprint libraries, added, renamed
// and deleted through the name entry page, and the fingerprint page of the chosen library.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>

class CLibInputDlg;
class CFingerprintMgr;
class QListWidget;

class CEditFPLibrary : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 30;
    static constexpr int kDialogId = 662;
    static constexpr int kHubPage = 1;
    static constexpr int kNameEntryPage = 24;
    static constexpr int kFingerprintPage = 31;
    enum Control {
        kOk = 1,
        kBack = 2,
        kTitle = 1595,
        kList = 1596,
        kAdd = 1046,
        kRename = 1045,
        kDelete = 1092,
        kManage = 1597,
        kCopy = 1039,
        kCreateStandard = 1594,
    };
    enum Action { kAddLibrary = 1, kRenameLibrary = 2 };
    static constexpr const char16_t* kStandardLibrary = u"Standard";

    CEditFPLibrary(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void OnAdd();
    void OnRename();
    void OnDelete();
    void OnManage();
    void ApplyPendingAction();
    // Builds "Standard" from the running calibration's shots (its button stays hidden); the
    // number of fingerprints stored.
    int CreateStandardLibrary();

    QListWidget* List() const { return list_; }

private:
    CLibInputDlg* NameEntry() const;
    void OpenNameEntry(int titleString, int promptString, int mode);
    void Show(int page);

    const PageContext& context_;
    QListWidget* list_ = nullptr;
    std::u16string oldName_;
    std::u16string selectAfterFill_;
};
