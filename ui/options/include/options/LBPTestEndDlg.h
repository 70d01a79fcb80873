// The lead-paint mode's tab: how a test ends, the action level in mg/cm2 and whether the
// statistical error is shown, all system values written on Save.
#pragma once
#include "options/OptionPage.h"

class CLBPTestEndDlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11611;
    static constexpr int kEndGroup = 14058;
    static constexpr int kControl = 14059;
    static constexpr int kSetTime = 14082;
    static constexpr int kActionLevel = 3064;
    static constexpr int kShowError = 14004;
    static constexpr int kBack = 1226;

    CLBPTestEndDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void RefreshPage() override { EnterPage(); }
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

protected:
    void showEvent(QShowEvent* event) override;
};
