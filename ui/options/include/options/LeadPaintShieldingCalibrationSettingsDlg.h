// Settings container page 35: the shielding table of the lead-paint routine (one La, Lb and Lg
// value per shielding point, five empty rows for new points) and the value it is interpolated
// at. Save checks every cell first, hands the table to the module's routine, marks it changed
// and has the module write its settings file, then returns to page 34.
#pragma once
#include "options/OptionPage.h"
#include <vector>

class CCalcRCLeadPaint;
class CGridCtrl;

class CLeadPaintShieldingCalibrationSettingsDlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11613;
    static constexpr int kPageIndex = 35;
    static constexpr int kCalibrationPage = 34;
    static constexpr int kInterpolated = 1875;
    static constexpr int kGrid = 1052;
    static constexpr int kBack = 1226;
    static constexpr int kEmptyRows = 5;
    static constexpr int kCellHeight = 25;

    CLeadPaintShieldingCalibrationSettingsDlg(const PageContext& context, QWidget* parent);

    void OnInitialUpdate();
    bool EnterPage() override;
    void RefreshPage() override { EnterPage(); }
    void OnSave() override;

    CGridCtrl* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show(int page);
    CCalcRCLeadPaint* Routine() const;
    void BindFields();
    void FillGrid();
    // The table's rows up to the first without La.
    int UsedRows() const;
    // Whether a cell of a used row is read from its text rather than kept as stored.
    bool Typed(int row, int column, const std::vector<bool>& changed) const;

    CGridCtrl* grid_;
    bool initialised_ = false;
    bool hasRoutine_ = false;
    // The values behind the cells the last fill showed, row by row.
    std::vector<std::vector<float>> storedCells_;
};
