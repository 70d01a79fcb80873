// The alloy-plus mode's beam options inside the alloy page: one radio state for the Al mode and
// the beam strategy together, and the second-beam condition, which only the factory level sees
// and stores. Kept in mode 15.
#pragma once
#include "options/OptionPart.h"
#include <utility>

class CAlloyPlusCtl final : public COptionPart {
    Q_OBJECT
public:
    static constexpr int kDialogId = 753;
    static constexpr int kStrategyGroup = 1266;
    static constexpr int kOneBeamNoLight = 1097;
    static constexpr int kOneBeam = 1098;
    static constexpr int kTwoBeams = 1060;
    static constexpr int kSmartSort = 1061;
    static constexpr int kConditionGroup = 1866;
    static constexpr int kCondition13kV = 1099;
    static constexpr int kCondition8kV = 1100;
    static constexpr int kConditionSmart = 1101;

    CAlloyPlusCtl(const PageContext& context, QWidget* parent);

    void Fill();
    void Store();

    // The radio state of an (Al mode, strategy) pair and back: 0 one beam without the light
    // elements, 1 one beam with them, 2 two beams, 3 smart sort; an unknown strategy is state 0.
    static int StateOf(bool alMode, int strategy);
    static std::pair<bool, int> ModeAndStrategyOf(int state);
};
