// Tab 3 of the calculation settings: which region elimination rules apply, one set for beam 1
// and one shared by beams 2 and 3. Each pair of lists is a binding written at every move into the
// calculation object, which saves its file.
#pragma once
#include "factory/CalculationTab.h"
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"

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

    explicit CTabRegions(const PageContext& context, QWidget* parent = nullptr);

    void AttachCalculation(CFactoryCalculation* page) override;
    void RefreshPage() override;
    void DisableTab() override;
    void EnableTab() override;

    const TwoListMover& Beam1() const { return *beam1_; }
    const TwoListMover& Beams23() const { return *beams23_; }

private:
    // The applied rules of a mover, written to the calculation object's beams.
    void Declare(int id, TwoListMover* mover, std::vector<int> beams);

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    CFactoryCalculation* page_ = nullptr;
    TwoListMover* beam1_;
    TwoListMover* beams23_;
};
