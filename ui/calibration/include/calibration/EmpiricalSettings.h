// The "Калибровка" tab of the test conditions in the empirical calibration mode: the models of the
// empirical procedure library, the active one, and their creation, renaming, deletion and
// activation; it opens the name page (42), the calibration page (38) and the library editor (23).
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <memory>
#include <string>

class CCalculationModule;
class CCalibrationModule;
class CCalibrationProcedureLibrary;
class CDirFileInputDlg;
class CK73Button;
class CQuelvaDBInterface;
class QLabel;
class QLineEdit;
class QListWidget;

class CEmpiricalSettings : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11607;
    static constexpr int kEmpiricalMode = 26;
    static constexpr int kNamePage = 42;
    static constexpr int kCalibrationPage = 38;
    static constexpr int kLibraryEditorPage = 23;
    static constexpr int kPendingNewModel = 8;
    static constexpr int kPendingRename = 10;
    enum Control {
        kActiveModel = 1931,
        kModelList = 1923,
        kActivate = 1901,
        kNew = 1903,
        kDelete = 1902,
        kRename = 2042,
        kStandards = 1893,
        kBuild = 1019,
    };

    CEmpiricalSettings(const PageContext& context, QWidget* parent);
    ~CEmpiricalSettings() override;

    void RefreshPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void ActivateModel(const std::u16string& name);
    void RenameModel(CCalibrationProcedureLibrary* library, const std::u16string& newName);
    void UpdateBuildButton();

    void OnActivateModel();
    void OnNewModel();
    void OnDeleteModel();
    void OnRenameModel();
    void OnStandardsLibrary();
    void OnBuildModel();

    // The model last chosen for building or the standards, or last created.
    std::u16string m_strModelName;
    int m_nPendingAction = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A module on the settings folder's procedure and shot libraries, loaded; isNew tells that no
    // procedure library file was found (its default name is then used).
    std::unique_ptr<CCalibrationModule> OpenLibraries(bool* isNew, bool reportMissing);
    QelPtr<QelMode> Mode() const;
    std::u16string MethodText() const;
    QelPtr<QelEngineModule> EngineModule() const;
    CCalculationModule* Calculation() const;
    QelPtr<CQuelvaDBInterface> Database() const;
    std::u16string SelectedName() const;
    // The index of the procedure filed under the model name for the mode's method; -1 when none.
    int FindProcedure(CCalibrationProcedureLibrary& library, const std::u16string& model) const;
    // False without a name page.
    bool FillNamesInUse();
    void OpenNamePage(int inputMode, int titleId, const std::u16string& name, int pending);
    void TakePages();
    void Layout();

    const PageContext& context_;
    CSetupBaseFormView* calibrationPage_ = nullptr;
    CDirFileInputDlg* namePage_ = nullptr;
    QLabel* activeLabel_;
    QLineEdit* active_;
    QLabel* listLabel_;
    QListWidget* models_;
    CK73Button* activate_;
    CK73Button* new_;
    CK73Button* delete_;
    CK73Button* rename_;
    CK73Button* standards_;
    CK73Button* build_;
};
