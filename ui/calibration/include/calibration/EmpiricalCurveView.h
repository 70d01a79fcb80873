// The curve page (page 39): one curve of an empirical model with its standards as points, the
// fitted curve, the fit choices, calculation and acceptance of the curve's factor, and its CSV
// export. What it draws is built when the model, curve, choices or standards change; a paint
// only draws it.
#pragma once
#include "calc/EmpiricalFactor.h"
#include "calibration/EmpiricalCurvePlot.h"
#include "interfaces/QuelvaDBInterface.h"
#include "pages/PageContext.h"
#include "pages/SetupPage.h"
#include "platform/gui/DeviceContext.h"
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCalibrationProcedureLibrary;
class CCalculationModule;
class CCalibrationModule;
class CDirFileInputDlg;
class CFactorSetCurve;
class CFactorSetProcedure;
class CK73Button;
class GraphObj;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
struct DATA_POINT;

class CEmpiricalCurveView : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 39;
    static constexpr int kDialogId = 755;
    static constexpr int kEmbeddedDialogId = 11623;
    static constexpr int kCalibrationPage = 38;
    static constexpr int kExportFileAction = 11;
    enum Control {
        kBack = 2,
        kExport = 1023,
        kCurveCombo = 1030,
        kZeroOffset = 1098,
        kCalculate = 1247,
        kReload = 1248,
        kNone = 1867,
        kTotal = 1868,
        kCompton = 1869,
        kRaw = 1870,
        kNet = 1871,
        kAdjusted = 1872,
        kLinear = 1873,
        kQuadratic = 1874,
        kPlot = 1908,
        kAddPoints = 1912,
        kAccept = 1929,
        kDeletePoint = 1930,
        kRevert = 1931,
        kBrowse = 2044,
        kStatus = 2046,
    };

    CEmpiricalCurveView(const PageContext& context, QWidget* parent);
    ~CEmpiricalCurveView() override;

    void RefreshPage() override;

    // Handed over by the calibration page before it shows this page.
    CFactorSetProcedure* m_pProcedure = nullptr;
    CCalibrationProcedureLibrary* m_pLibrary = nullptr;
    CEmpiricalFactor::List m_factors;
    std::u16string m_strCurve;
    bool m_bNormalise = true;
    bool m_bCompton = false;
    bool m_bZeroOffset = false;
    bool m_bCalculatedNotAccepted = false;
    bool m_bLibrariesChanged = false;
    int m_nPendingAction = 0;
    CDirFileInputDlg* m_pFileInput = nullptr;
    // Stands in for the standard list dialog of "Доб.точку" (CCalStdSelection): the names
    // offered, the names chosen (none: cancelled).
    std::function<std::optional<std::vector<std::u16string>>(const std::vector<std::u16string>&)> m_chooseStandards;
    // Stands in for the composition dialog of a double click on a point (CGridEditDlgDlg): (step
    // name, x, y) -> true when the dialog stored the file.
    std::function<bool(const std::u16string&, double, double)> m_editComposition;

    // What the plot shows, as last built.
    const empcal::CurvePlot& Plot() const { return plot_; }
    int SelectedPoint() const { return selected_; }
    const std::u16string& LastExportPath() const { return lastExportPath_; }
    // Counts rebuilds; a paint must not add to it.
    int BuildCount() const { return builds_; }

    bool BuildCurve(bool exportFile, bool fromControls);
    void Replot();
    // False when the calculation failed: the curve keeps the factor it had.
    bool RecalculateCurve();
    bool CompareStandards(const std::u16string& curve, bool stopAtFirst, bool update);
    bool IsCurveModified(const std::u16string* name = nullptr);
    void ReloadLibraries();
    void UpdateControls();
    void UpdateButtons();
    bool ConfirmDiscardCalculation();
    void EditStandardComposition();

    void OnAccept();
    void OnCalculate();
    void OnReloadAndRecalculate();
    void OnRevert();
    void OnAddPoints();
    void OnDeletePoint();
    void OnBack() override;
    void OnCurveChanged();
    void OnChoiceChanged();
    void OnExportCurve();
    void OnBrowseExportFile();
    // A left click and a double click in the plot area, in its own pixels.
    void OnPlotClicked(int x, int y);
    void OnPlotDoubleClicked();

    // Pixel positions of the points in the plot area (the geometry a paint uses).
    std::vector<empcal::PixelPoint> PointPixels() const;
    // The plot area's paint: the kept chart image, drawn again only after a change.
    void PaintPlot(QWidget& area);

    void GetExportLocation(std::u16string& folder, std::u16string& name);
    bool ResolveExportFileName(const std::u16string& folder, std::u16string& name);
    void SaveExportLocation(const std::u16string& folder, const std::u16string& name);
    void SaveAutoGenName(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    std::optional<QColor> GetBackgroundBrush(QWidget* control) override;

private:
    CCalculationModule* Calculation() const;
    CCalibrationModule* CalibrationModule() const;
    CQuelvaDBInterface* Database();
    CFactorSetCurve* CurrentCurve() const;
    CEmpiricalFactor* FactorFor(const std::u16string& curve, bool caseSensitive) const;
    std::u16string CurveText() const;
    // The fit choices are bindings on the page's members: shown from them, read back into them
    // (a group with no button set keeps its member; the rate type then reads as raw).
    void BindFitChoices();
    void ChoicesToControls();
    void ChoicesFromControls();
    void ChoicesOf(const CEmpiricalFactor& factor);
    void SetRateType(int rateType);
    void ReadFactorsFromDatabase();
    bool CalculateFactor(const std::u16string& curve, int rateType, bool normalise, bool compton, bool linear,
                         bool zeroOffset, bool flag);
    void AfterPointsChanged();
    void Recalculate(bool pointsChanged);
    void Message(const std::u16string& text, unsigned type = 0);
    bool Ask(const std::u16string& text);
    bool WriteExport(const std::u16string& path, const std::vector<empcal::CurvePoint>& points);
    void Layout();
    void DrawChart(plat::gui::DeviceContext& dc, const plat::gui::Rect& rect);
    void RedrawPlot();

    const PageContext& context_;
    QelPtr<CQuelvaDBInterface> database_;
    QImage chartImage_;
    bool chartDirty_ = true;
    std::unique_ptr<GraphObj> graph_;
    std::vector<DATA_POINT> records_;
    empcal::CurvePlot plot_;
    std::u16string title_;
    int rateType_;
    bool linearFit_ = true;
    std::u16string rateText_ = u"Raw Rate ";
    std::u16string yLabel_ = u"Concentration";
    bool standardsDiffer_ = false;
    bool reloadAllowed_ = true;
    int selected_ = -1;
    int builds_ = 0;
    std::u16string lastExportPath_;
    std::u16string exportFolder_, exportName_;
    bool exportWanted_ = false;
    bool exportWritten_ = false;

    QLabel* curveLabel_;
    QComboBox* curves_;
    QLabel* status_;
    QGroupBox* rateGroup_;
    QGroupBox* normGroup_;
    QGroupBox* fitGroup_;
    QRadioButton* raw_;
    QRadioButton* net_;
    QRadioButton* adjusted_;
    QRadioButton* none_;
    QRadioButton* total_;
    QRadioButton* compton_;
    QRadioButton* linear_;
    QRadioButton* quadratic_;
    QCheckBox* zeroOffset_;
    QWidget* plotArea_;
    CK73Button* accept_;
    CK73Button* calculate_;
    CK73Button* reload_;
    CK73Button* revert_;
    CK73Button* addPoints_;
    CK73Button* deletePoint_;
    CK73Button* export_;
    CK73Button* browse_;
    CK73Button* back_;
};
