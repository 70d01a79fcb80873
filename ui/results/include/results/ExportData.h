// The export page (dialog 720, the data management page's first tab): the days with stored
// results, exported (results or spectra) into one CSV file or deleted, the normal export's folder,
// the automatic export's folder, file name and switch, and the way to the template editor.
#pragma once
#include "pages/BindingSet.h"
#include "pages/ServiceSettingStore.h"
#include <memory>
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include "results/ExportHelper.h"
#include <string>

class CK73Button;
class CResultDayList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabBar;

class CExportData final : public CSetupBaseFormView, public CExportHelper {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 720;
    // The confirmation of a deletion and its caption; deleting is for this login level and below.
    static constexpr int kDeleteQuestion = 9621;
    static constexpr int kDeleteCaption = 9622;
    static constexpr int kDeleteLevel = 1;
    enum Control {
        kData = 1051,
        kSpectrum = 1055,
        kAutoExport = 750,
        kExportImage = 751,
        kDelete = 752,
        kCustomize = 1053,
        kTabs = 1184,
        kFolderLabel = 1098,
        kFolder = 1010,
        kNameLabel = 1105,
        kName = 1009,
        kBrowse = 1054,
        kUseSerial = 1096,
        kExport = 1091,
        kSaveSettings = 1020,
        kSelectAll = 1019,
        kDayList = 1093,
    };

    explicit CExportData(const PageContext& context, QWidget* parent = nullptr);
    ~CExportData() override;

    void RefreshDayList();
    void LoadAutoExportSettings();
    void LoadPageSettings();
    void MakeExportFileName();
    void StoreExportFolder(const std::u16string& folder);
    void SaveTabSettings();
    void OnTabChanged();
    void UpdateButtons();
    bool MayDelete() const;
    void UpdateExportCaption();
    void OnExport();
    void RunExport(QelExporter* job);
    bool DeleteDays(QelExporter* job);
    virtual void OnExportProgress(QelObject* event, int flag);
    CResultDayList& DayList() { return *days_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetStatus(const std::u16string& text);
    void OnDataOrSpectrum(bool dataClicked);
    void OnBrowse();
    void Layout();
    static void ProgressHook(void* owner, QelObject* event);

    // The switches stored at once ("Автоэкспорт", "Экспорт. изображ.", "Использ. СН в имени файла").
    void BindSwitches();
    bool AutoExportEnabled(plat::Variant& out);
    bool SetAutoExportEnabled(const plat::Variant& on);

    const PageContext& context_;
    std::unique_ptr<ServiceSettingStore> store_;
    std::unique_ptr<BindingSet> switches_;
    QelSystem* system_ = nullptr;
    bool loaded_ = false;
    std::u16string normalFolder_, autoFolder_, autoName_;
    // The tab whose folder and name the edits show: a run may select a tab header without this
    // changing, so leaving the tab stores only what belongs to it.
    int shownTab_ = 0;
    CK73Button* data_;
    CK73Button* spectrum_;
    QCheckBox* autoExport_;
    QCheckBox* exportImage_;
    QCheckBox* delete_;
    CK73Button* customize_;
    QTabBar* tabs_;
    QLabel* folderLabel_;
    QLineEdit* folder_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    CK73Button* browse_;
    QCheckBox* useSerial_;
    CK73Button* export_;
    CK73Button* saveSettings_;
    CK73Button* selectAll_;
    QListWidget* list_;
    CResultDayList* days_;
};
