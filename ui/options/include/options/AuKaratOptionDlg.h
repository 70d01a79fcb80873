// The karat page: whether gold results are also shown in karats, with the chemistry beside them
// and how many decimals, for the mode the UI last switched to ("UI"/"LastMode"). With karats
// off, Save leaves the chemistry and decimal choices as stored.
#pragma once
#include "options/OptionPage.h"

class CAuKaratOptionDlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11636;
    static constexpr int kKaratGroup = 2080;
    static constexpr int kKaratOn = 2076;
    static constexpr int kKaratOff = 2077;
    static constexpr int kChemistryGroup = 1134;
    static constexpr int kChemistryOn = 2078;
    static constexpr int kChemistryOff = 2079;
    static constexpr int kDecimalsGroup = 2081;
    static constexpr int kDecimals0 = 1118;
    static constexpr int kDecimals1 = 1119;
    static constexpr int kDecimals2 = 1120;
    static constexpr int kSave = 1;
    static constexpr int kDefaultLastMode = 7;

    CAuKaratOptionDlg(const PageContext& context, QWidget* parent);

    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }
    // The mode of the stored "LastMode" id.
    QelPtr<QelMode> LastMode() const;

private:
    bool KaratChosen() const { return Value<int>(kKaratGroup) == 1; }
};
