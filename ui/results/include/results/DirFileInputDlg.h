// The name input page (page 42) of the calibration pages: a new model name (mode 3), a model's new
// name (mode 4), or a CSV file name and folder (mode 5). The caller fills the members, shows the
// page and reads the answer (m_nResult 1 saved, 2 cancelled) when it is shown again.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>
#include <vector>

class CK73Button;
class CPromptEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class CDirFileInputDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 42;
    static constexpr int kDialogId = 11624;
    static constexpr int kModeNewName = 3;
    static constexpr int kModeRename = 4;
    static constexpr int kModeFileExport = 5;
    static constexpr int kCurvePage = 39;
    enum Control {
        kSaveButton = 1,
        kCancelButton = 2,
        kBrowseButton = 1019,
        kPrompt = 1049,
        kNameEdit = 1050,
        kFolderLabel = 1051,
        kFolderEdit = 1052,
        kTitle = 1053,
        kAutoGenerate = 1096,
        kFolderCombo = 1934,
        kFolderGroup = 1935,
        kNameGroup = 1936,
    };
    // Where the name group sits: with the folder controls hidden, and below them.
    static constexpr int kNameGroupTop = 55;
    static constexpr int kNameGroupBelowFolders = 147;

    CDirFileInputDlg(const PageContext& context, QWidget* parent);

    void RefreshPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget* control) override;
    virtual void OnSave();
    virtual void OnCancelPage();

    std::u16string m_strTitle;
    std::u16string m_strPrompt;
    std::u16string m_strName;
    std::u16string m_strFolder;
    std::u16string m_strFolderRoot;
    std::u16string m_strGeneratedName;
    std::vector<std::u16string> m_existingNames;
    CSetupBaseFormView* m_pOwner = nullptr;
    bool m_bCallerFlag = false;
    bool m_bAutoGenerate = false;
    bool m_bHideFolders = false;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ControlsToMembers();
    void MembersToControls();
    void OnAutoGenerate();
    void OnBrowse();
    void ShowSetupPage(int page);
    void Layout();

    const PageContext& context_;
    QLabel* title_;
    QGroupBox* folderGroup_;
    QLabel* folderLabel_;
    QComboBox* folders_;
    CPromptEdit* folder_;
    CK73Button* browse_;
    QGroupBox* nameGroup_;
    QLabel* prompt_;
    CPromptEdit* name_;
    QCheckBox* autoGenerate_;
    CK73Button* save_;
    CK73Button* cancel_;
};
