// The library editor (page 23): the grade libraries, or the calibration-standard libraries,
// with rename, new record, open, CSV export and import, new and deleted standard libraries.
#pragma once
#include "interfaces/QelGradeLibraryManager.h"
#include "pages/LibraryEditorPage.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <optional>
#include <string>
#include <vector>

// Declares one list page that serves two kinds of library, with a flag deciding which, together
// with the sink that receives the grade-library manager's reports. The page is its own sink, and
// through LibraryEditorPage other code sets its mode and reads back the chosen path. Work that
// needs a name takes two steps: the name page is shown with an action code, and the action is
// finished once control returns here.
class CGridEditDlg;
class CK73Button;
class CLibInputDlg;
class CSelectGradeDlg;
class QLabel;
class QListWidget;

// The sink the grade-library manager reports an import or export to.
class GradeMgrHelper {
public:
    // The four numbers share one type, so a swapped pair compiles unnoticed; keep the order. The
    // context is held by reference and must outlive the helper.
    GradeMgrHelper(const PageContext& context, int summary, int question, int notImported, int failure)
        : helperContext_(context), summary_(summary), question_(question), notImported_(notImported),
          failure_(failure) {}
    virtual ~GradeMgrHelper() = default;

    virtual int OnManagerCallback(int kind, QelEvent* result);
    virtual std::u16string BuildErrorText(QelEvent* result, bool withQuestion);
    bool m_bErrorShown = false;

protected:
    // The helper is not a widget itself, so the derived class supplies the window; CEditLibrary
    // returns itself.
    virtual QWidget* HelperWindow() = 0;

private:
    const PageContext& helperContext_;
    int summary_, question_, notImported_, failure_;
};
// The void pointer drops the type, so pass exactly the pointer type the function casts back to.
// Within CEditLibrary the GradeMgrHelper part is not at the start of the object, so the two
// addresses differ.
int GradeMgrCallback(void* sink, int kind, QelEvent* result);

// The widget base has to stay first in the list, because Qt's moc requires the QObject-derived
// base there.
class CEditLibrary : public CSetupBaseFormView, public GradeMgrHelper, public LibraryEditorPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 23;
    static constexpr int kDialogId = 1085;
    static constexpr int kMaxRecords = 600;
    enum Control {
        kBack = 2,
        kLabel = 1044,
        kRename = 1045,
        kAdd = 1046,
        kEditExisting = 1047,
        kList = 1048,
        kExport = 1593,
        kImport = 1594,
        kSelectChild = 1087,
        kEditorChild = 11620,
    };
    enum Action { kNoAction = 0, kAddRecord = 1, kRenameLibrary = 2, kGradeSelection = 3, kNewStandardLibrary = 9 };

    CEditLibrary(const PageContext& context, QWidget* parent);

    // Only stores the flag; the list is not refilled here, so set the mode before the list is
    // refreshed.
    void SetStandardLibraryMode(bool standards) override { standards_ = standards; }
    void SetSelectMode(bool passOn, bool selectOnly) override {
        passOn_ = passOn;
        selectOnly_ = selectOnly;
    }
    std::u16string ChosenLibraryFileText() const override { return m_libraryPath; }
    bool StandardMode() const { return standards_; }
    bool SelectOnly() const { return selectOnly_; }

    void RefreshLibraryList();
    void UpdateButtons();
    void ShowGradeChemistry(const std::u16string& path, bool isNew);
    std::u16string GetSelectedLibraryFolder() const;
    // The selected row's list index in the list box, -1 without one.
    int SelectedRow() const;
    std::u16string RootFolder() const { return root_; }
    // Follows the current mode and includes the dot: ".asy2" for standards, ".grd" otherwise. Ask
    // again after a mode change.
    std::u16string GetRecordExtension() const { return standards_ ? u".asy2" : u".grd"; }
    // Refers to the live vector, so references to its elements may dangle once it is refilled.
    const std::vector<GradeLibraryEntry>& Entries() const { return entries_; }

    bool EnterPage() override;
    void RefreshPage() override;
    void LinkPages(SetupContainer& container) override;

    void OnAdd();
    void OnRename();
    void OnEditExisting();
    void OnExport();
    void OnImport();
    void OnBack();
    void OnSelectionChanged();

    std::u16string m_currentLibrary, m_libraryPath;
    // These three start null and are separate from the embedded selection and editor below.
    CLibInputDlg* m_namePage = nullptr;
    CSelectGradeDlg* m_selectPage = nullptr;
    CGridEditDlg* m_editorPage = nullptr;
    CSelectGradeDlg* EmbeddedSelection() const { return embeddedSelect_; }
    CGridEditDlg* EmbeddedEditor() const { return embeddedEditor_; }
    QListWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    QWidget* HelperWindow() override { return this; }

private:
    void Build();
    // Prepares the name page for the request and shows it; the action completes on return.
    void AskName(int caption, int prompt, const std::u16string& text, const std::u16string& contextText,
                 int requestMode, int action);
    // The CSV file of the row's library: an open dialog for an import, a save dialog for an export.
    std::optional<std::u16string> ChooseCsvFile(int row, bool open);
    void RunPendingAction();
    std::u16string SettingsFolder() const;
    void DeleteStandardLibrary();
    void NewStandardLibrary();
    const GradeLibraryEntry* SelectedEntry() const;
    void Warn(int id);
    void SetEnabled(int id, bool on);

    const PageContext& context_;
    // With all four flags false, a new page starts in grade mode until SetStandardLibraryMode says
    // otherwise.
    bool entered_ = false, selectOnly_ = false, passOn_ = false, standards_ = false;
    std::u16string root_;
    std::vector<GradeLibraryEntry> entries_;
    QLabel* label_ = nullptr;
    QListWidget* list_ = nullptr;
    CK73Button *back_ = nullptr, *add_ = nullptr, *rename_ = nullptr, *edit_ = nullptr, *export_ = nullptr,
               *import_ = nullptr;
    CSelectGradeDlg* embeddedSelect_ = nullptr;
    CGridEditDlg* embeddedEditor_ = nullptr;
};
