// The alloy mode's beam options inside the alloy page: the SmartBeam choice (offered only when
// mode 5 has a second beam) and the Al mode, both kept in mode 5 whatever the current mode.
#pragma once
#include "options/OptionPart.h"

class CAlloyCtl final : public COptionPart {
    Q_OBJECT
public:
    static constexpr int kDialogId = 754;
    static constexpr int kSmartBeamGroup = 1266;
    static constexpr int kSmartBeamOff = 1097;
    static constexpr int kFastSort = 1098;
    static constexpr int kPrecision = 1060;
    static constexpr int kAlModeGroup = 1267;
    static constexpr int kAlModeOn = 1115;
    static constexpr int kAlModeOff = 1114;

    CAlloyCtl(const PageContext& context, QWidget* parent);

    void Fill();
    void Store();
    bool SmartBeamAvailable() const { return smartBeamAvailable_; }

private:
    bool smartBeamAvailable_ = false;
};
