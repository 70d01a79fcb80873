// The main dialog's mode page: the operator taps a mode, and within a mode one of its methods;
// beside the icons a text tells which elements each beam of the chosen method analyses.
#pragma once
#include "pages/BaseForm.h"
#include "pages/PageContext.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;

class CMode : public CBaseForm {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 103;
    static constexpr int kModeList = 1013;
    static constexpr int kMethodList = 1014;
    static constexpr int kInfoText = 1077;
    static constexpr int kEmpiricalCalibrationCommand = 1902;
    static constexpr int kEmpiricalCalibrationPage = 38;
    static constexpr int kBackImage = 34;

    explicit CMode(const PageContext& context, QWidget* parent = nullptr);
    ~CMode() override;

    void OnInitialUpdate();
    // Null asks the mode manager for a new collection.
    void FillModeList(QelModeCollection* collection);
    void SetListsEnabled(bool enabled);
    void ShowMethodList(bool show);
    bool SelectMode(QelMode* mode);
    void BuildModeInfoText(int modeId);
    // The text now while the page shows, else when it next shows: the method load behind it
    // takes long, and a hidden page's text is read by nobody.
    void RefreshModeInfoText(int modeId);
    void RefreshAndSelectCurrent(QelModeCollection* collection);
    // Command 1902: the empirical calibration settings page, through the opener the main dialog
    // gives (it shows a settings page by number).
    void OnEmpiricalCalibration();
    void SetSettingsPageOpener(std::function<void(int page)> opener) { openSettingsPage_ = std::move(opener); }

    bool IsBusy() const { return busy_; }
    bool IsMethodListShown() const { return methodListShown_; }
    int CurrentModeId() const { return currentModeId_; }
    const std::u16string& CurrentMethodName() const { return methodName_; }

    // The bitmap resource of mode picture i (0 to 33; 34 is the back item's).
    static int PictureResource(int index);
    // The module-wide mode pictures (any mode id) and the one of the mode selected last (null
    // before any selection); the main dialog puts it on the analysis page.
    static const QPixmap* ModePicture(int modeId);
    static const QPixmap* CurrentModePicture();

    // The beam information of a mode from the mode manager's data and the calculation library.
    static std::vector<double> EnabledBeamVoltages(QelMode* mode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnModeListClick();
    void OnMethodListClick();
    bool FillMethodList(int modeId);
    QIcon ModeIcon(int modeId) const;
    bool HidesCollimated(int modeId) const;
    int VisibleMethodCount(int modeId);
    // The information text in the largest face, up to its usual one, that shows it whole.
    void FitInfoText();

    const PageContext& context_;
    QelPtr<QelModeCollection> collection_;
    std::u16string methodName_;
    std::vector<double> beamVoltages_;
    std::u16string methodNameCopy_;
    QListWidget* modeList_ = nullptr;
    QelPtr<QelMethodList> methodList_;
    std::vector<QelPtr<QelMode>> methods_;  // the method list's items
    QListWidget* methodListView_ = nullptr;
    QLabel* info_ = nullptr;
    std::optional<int> pendingInfoMode_;  // the mode whose text the next show builds
    bool busy_ = false;
    bool methodListShown_ = false;
    int currentModeId_ = 0;
    std::vector<QPixmap> pictures_;
    std::function<void(int)> openSettingsPage_;
};
