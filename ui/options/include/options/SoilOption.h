// The soil beam page: which of up to three beams the current mode measures, kept as the mode's
// beam selection (the bit mask of the beams minus one). Every click writes at once, and at least
// one beam stays chosen.
#pragma once
#include "options/OptionPage.h"
#include <array>

class CSoilOption final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 737;
    static constexpr int kBeamsGroup = 1098;
    static constexpr int kBeam1 = 1073;
    static constexpr int kBeam2 = 1667;
    static constexpr int kBeam3 = 1371;

    CSoilOption(const PageContext& context, QWidget* parent);

    void RefreshPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    // The selection of ticked beams (none ticked: 0) and the beams of a selection (one outside
    // 0..6: beam 1 only).
    static int SelectionOf(const std::array<bool, 3>& beams);
    static std::array<bool, 3> BeamsOf(int selection);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show(int selection);
    std::array<bool, 3> Ticked() const;
    void OnBeamClicked();
    // The ticked beams into the mode, saved; false when the mode refused.
    bool StoreShown();
};
