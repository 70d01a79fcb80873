// The name entry page (page 24): asks for a name and carries out the request that goes with it:
// a new record, a library or record renamed, a new calibration-standard library, or only the
// name for a fingerprint page to use.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>

class CEditLibrary;
class CSelectGradeDlg;
class CK73Button;
class QLabel;
class QLineEdit;

class CLibInputDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 24;
    static constexpr int kDialogId = 1086;
    enum Control { kOk = 1, kCancel = 2, kCaption = 1053, kPrompt = 1049, kEdit = 1050 };
    enum Mode { kNewRecord = 0, kRenameLibrary = 1, kRenameRecord = 2, kNewStandardLibrary = 4 };

    CLibInputDlg(const PageContext& context, QWidget* parent);

    std::u16string m_caption, m_prompt, m_editText;
    // The library folder (modes 0 and 4), the library's name (1) or the record's path (2).
    std::u16string m_context;
    std::u16string m_previousName, m_enteredName;
    int m_requestMode = kNewRecord;
    CEditLibrary* m_owner = nullptr;
    CSelectGradeDlg* m_selectOwner = nullptr;  // mode 2
    int m_fingerprintOwnerPage = 31;           // with the fingerprint flag: 31 or 30

    void SetModeFlags(bool fingerprint, bool second, bool standard);
    bool Fingerprint() const { return fingerprint_; }
    bool Standard() const { return standard_; }
    std::u16string GetLibraryExtension() const { return standard_ ? u".asy2" : u".grd"; }

    void RefreshPage() override;
    void CommitLibraryName();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Warn(int id);
    void Show(int page);
    bool CommitNewRecord(const std::u16string& name);
    bool CommitRenameLibrary(const std::u16string& name);
    bool CommitRenameRecord();
    // The alert texts of a renamed grade library's records, from its old folder to its new one.
    void MoveAlertTexts(const std::u16string& from, const std::u16string& to);
    bool CommitNewStandardLibrary(const std::u16string& name);

    const PageContext& context_;
    bool fingerprint_ = false, second_ = false, standard_ = false;
    QLabel* caption_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

// The file of that name in the folder whatever its letter case; empty when there is none.
std::u16string FindNameNoCase(const std::u16string& folder, const std::u16string& name);
// The folder and the name joined by one separator.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);
