// The alloy option page of modes 5 and 15: the grade-match limit and nSigma of the current mode,
// and the beam options of the mode in a part of its own. Save stores them and tells the engine
// the two match numbers in a data record of code 6.
#pragma once
#include "options/OptionPage.h"

class CAlloyCtl;
class CAlloyPlusCtl;

class CAlloySetup final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 736;
    static constexpr int kMatchGroup = 1268;
    static constexpr int kLimitLabel = 1101;
    static constexpr int kNSigmaLabel = 1102;
    static constexpr int kLimitEdit = 1191;
    static constexpr int kNSigmaEdit = 1192;
    static constexpr int kEditGrades = 1019;
    static constexpr int kGradeEditorPage = 23;
    // Mode values of the grade match.
    static constexpr int kLimitIndex = 27;
    static constexpr int kNSigmaIndex = 28;
    static constexpr int kMatchRecordCode = 6;

    CAlloySetup(const PageContext& context, QWidget* parent);

    void RefreshPage() override;
    void OnSave() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    CAlloyCtl* AlloyOptions() const { return alloy_; }
    CAlloyPlusCtl* AlloyPlusOptions() const { return alloyPlus_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int CurrentModeId() const;
    void ShowPartOf(int modeId);
    void EditGrades();

    CAlloyCtl* alloy_;
    CAlloyPlusCtl* alloyPlus_;
};
