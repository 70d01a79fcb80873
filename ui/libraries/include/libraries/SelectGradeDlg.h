// The record selection page (page 25, and the library editor's child for calibration-standard
// libraries): the records of one library to open, rename, delete or revert, or to hand to the
// pass/fail options as the selected grade, with the record's alert text.
#pragma once
#include "libraries/GradeAlertEditHelper.h"
#include "pages/GradeChoice.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>

class CEditLibrary;
class CLibInputDlg;
class CK73Button;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QelGradeLibraryList;

class CSelectGradeDlg : public CSetupBaseFormView, public GradeAlertEditHelper, public GradeChoice {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 25;
    static constexpr int kDialogId = 1087;
    static constexpr int kChildTemplate = 11619;
    enum Control {
        kSelect = 1,
        kBack = 2,
        kDelete = 5,
        kRename = 6,
        kNew = 1019,
        kCaption = 1053,
        kList = 1933,
        kApplyTimes = 1096,
        kApplyThreshold = 1097,
    };

    CSelectGradeDlg(const PageContext& context, QWidget* parent);
    CSelectGradeDlg(const PageContext& context, int templateId, QWidget* parent);

    void SetModes(bool selectMode, bool second, bool standardMode);
    bool SelectMode() const { return selectMode_; }
    bool StandardMode() const { return standardMode_; }
    void SetLibrary(const std::u16string& library);
    const std::u16string& Library() const { return library_; }
    QelGradeLibraryList* GetLibraryList() const;
    std::u16string GetLibraryFileExtension() const { return standardMode_ ? u".asy2" : u".grd"; }

    // The selected record's name (a modified factory record's ends in "*").
    std::u16string m_selectedName;
    CEditLibrary* m_owner = nullptr;
    CLibInputDlg* m_namePage = nullptr;
    bool m_applyTestTime = false, m_applyThreshold = false;
    std::u16string ChosenGradeName() const override { return m_selectedName; }
    bool ApplyMatchThresholds() const override { return m_applyThreshold; }
    bool ApplySortTime() const override { return m_applyTestTime; }

    bool EnterPage() override;
    void RefreshPage() override;
    void LinkPages(SetupContainer& container) override;

    void OnSelectionChange();
    void OnSelect();
    void OnBack();
    void OnRename();
    void OnDelete();
    void OnNew();
    // After a rename on the name page: the list shows the new name, selected.
    void ReplaceName(const std::u16string& oldName, const std::u16string& newName);
    QListWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void SetEnabled(int id, bool on);
    void Leave();
    std::u16string SelectedPlainName() const;

    const PageContext& context_;
    bool selectMode_ = false, second_ = false, standardMode_ = false;
    bool factory_ = false;
    std::u16string library_;
    QLabel* caption_ = nullptr;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* alert_ = nullptr;
    CK73Button *select_ = nullptr, *back_ = nullptr, *rename_ = nullptr, *delete_ = nullptr, *new_ = nullptr;
    QCheckBox *applyTimes_ = nullptr, *applyThreshold_ = nullptr;
};
