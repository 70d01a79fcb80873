// The option page of the restricted-substance screening modes (22, 24 and 29): the sample type
// and, in mode 29, the beams used; IEC or user screening limits with the user's nSigma; what ends
// a test; and the editable tables of screening limits and classification cutoffs. Every field is
// a binding written at once: the sample type and test end into the modes, the screening and
// classification settings into the calculation module, which then saves its file.
#pragma once
#include "calc/CalcRCRoHSWEEE.h"
#include "options/OptionPage.h"
#include "pages/ListCellEditor.h"
#include "platform/gui/Controls.h"
#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QTreeWidget;

class CRoHSWEEEOption final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 738;
    static constexpr int kNarrowSampleGroup = 1103;
    static constexpr int kWideSampleGroup = 1107;
    static constexpr int kAuto = 1257;
    static constexpr int kAlloy = 1258;
    static constexpr int kPolymer = 1259;
    static constexpr int kBeamGroup = 1106;
    static constexpr int kBeam1 = 1019;
    static constexpr int kBeam2 = 1020;
    static constexpr int kBeam3 = 1021;
    static constexpr int kBeam4 = 1099;
    static constexpr int kLimitGroup = 1100;
    static constexpr int kIec = 1260;
    static constexpr int kUser = 1261;
    static constexpr int kNSigmaLabel = 1102;
    static constexpr int kNSigma = 1262;
    static constexpr int kTestEndGroup = 1101;
    static constexpr int kMaxTime = 1268;
    static constexpr int kThreshold = 1269;
    static constexpr int kClassification = 1270;
    static constexpr int kCutoffLabel = 1105;
    static constexpr int kCutoffCombo = 1163;
    static constexpr int kCutoffList = 1166;
    static constexpr int kLimitLabel = 1104;
    static constexpr int kLimitCombo = 1263;
    static constexpr int kLimitList = 1264;

    CRoHSWEEEOption(const PageContext& context, QWidget* parent);

    void RefreshPage() override;

    int OptionSetting() const { return setting_; }
    const CCalcRCRoHSWEEEScreening& Screening() const { return screening_; }
    bool HasClassification() const { return classification_ != nullptr; }
    QTreeWidget* LimitList() const { return limitList_; }
    QTreeWidget* CutoffList() const { return cutoffList_; }

    // The option setting a sample type and four beams stand for in mode 29.
    static int SettingOf(int sampleRadio, const std::array<bool, 4>& beams);
    // The beams of a mode-29 option setting (0 to 11).
    static std::array<bool, 4> BeamsOf(int setting);
    // Whether a beam's box (0..3) may be changed in mode 29 under a setting.
    static bool BeamEnabled(int setting, int beam);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyColumnWidths();
    template <typename T> T* Find(int id) const { return plat::gui::FindControl<T>(this, id); }
    void ShowSampleTypeAndBeams();
    void ReadSampleTypeAndBeams();
    // The option setting the radios and beam boxes show.
    int ShownSetting() const;
    bool StoreOptionSetting();
    void OnSampleType(int radio);
    void OnBeam();
    void OnLimits(bool iec);
    void FillScreeningTable();
    void FillClassificationTable();
    void BindChoices();
    void BindSampleTypeAndBeams();
    // The limit and cutoff tables: their typed cells checked and written at once.
    void BindTables();
    static std::vector<QString> CellTexts(const QTreeWidget* list);
    // A level cell's name in messages: its element and its column's word.
    std::u16string LevelName(int row, int column) const;
    // The module takes the page's copy and writes its file; false when it could not.
    bool StoreScreening();
    std::optional<std::u16string> LimitPrompt(ListCell cell) const;
    std::optional<std::u16string> CutoffPrompt(ListCell cell) const;

    int modeId_ = 0;
    bool mode29_ = false;
    QelPtr<QelMode> mode_;
    int setting_ = 0;
    std::array<bool, 4> beams_{};
    CCalcRCRoHSWEEEScreening screening_;
    // Whether the copy is the module's, fetched by the last refresh while the system was ready.
    bool fetched_ = false;
    CCalcRCRoHSWEEEClassification* classification_ = nullptr;
    int shownLimits_ = -1;
    int shownRule_ = -1;
    RoHSCutoffTable rule_;
    bool limitsReadOnly_ = true;
    bool cutoffsReadOnly_ = true;
    bool prepared_ = false;

    QGroupBox* narrowGroup_;
    QGroupBox* wideGroup_;
    QGroupBox* beamGroup_;
    QLineEdit* nSigma_;
    QComboBox* cutoffCombo_;
    QComboBox* limitCombo_;
    QTreeWidget* cutoffList_;
    QTreeWidget* limitList_;
};
