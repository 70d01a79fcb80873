// Tab 3 of the calculation settings: which region elimination rules apply, one set for beam 1
// and one shared by beams 2 and 3. Every move is written to the calculation object and saved.
#pragma once
#include "factory/CalculationTab.h"

class QListWidget;
class TwoListMover;

class CTabRegions : public CCalculationTab {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 827;
    static constexpr int kBeam1Available = 1980, kBeam1Applied = 1981;
    static constexpr int kBeams23Available = 1983, kBeams23Applied = 1982;
    static constexpr int kBeam1Apply = 1977, kBeam1Withdraw = 1979;
    static constexpr int kBeams23Apply = 1978, kBeams23Withdraw = 1361;

    explicit CTabRegions(QWidget* parent = nullptr);

    void AttachCalculation(CFactoryCalculation* page) override;
    void RefreshPage() override;
    void DisableTab() override;
    void EnableTab() override;

    const TwoListMover& Beam1() const { return *beam1_; }
    const TwoListMover& Beams23() const { return *beams23_; }

private:
    void WriteBack();

    CFactoryCalculation* page_ = nullptr;
    TwoListMover* beam1_;
    TwoListMover* beams23_;
};
