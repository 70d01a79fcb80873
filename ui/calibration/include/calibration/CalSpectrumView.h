// The calibration spectrum page (40): the spectrum of the calibration shot of one standard of an
// empirical calibration model, on the display's spectrum chart with its tools (zoom, read-out, log
// counts, emission lines, peak identification, legend colours), the settings container's
// periodic table and "Назад" to the calibration page.
#pragma once
#include "display/PeriodicTableOwner.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"

class CFactorSetProcedure;
class CFactorSetStep;
class CK73Button;
class CSpectrumView;
class QelSpectrumData;
class QGroupBox;

// A settings page with the spectrum chart above a strip of 36 pixels for the page's buttons.
class CCalSpectrumView : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kButtonStrip = 36;
    CCalSpectrumView(int templateId, bool tools, QWidget* parent = nullptr);

    // The spectrum object (null: none); averaged names the text shown without one.
    virtual void SetSpectrum(QelSpectrumData* spectrum, bool averaged);
    CSpectrumView* Chart() const { return chart_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CSpectrumView* chart_;
};

class CCalSpectrumDlg final : public CCalSpectrumView, public PeriodicTableOwner {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 40;
    static constexpr int kDialogId = 756;
    static constexpr int kBack = 2;
    static constexpr int kPeriodicTable = 11628;
    static constexpr int kUnusedGroup = 1908;
    static constexpr int kCalibrationPage = 38;
    static constexpr int kEmpiricalMode = 26;

    CCalSpectrumDlg(const PageContext& context, QWidget* parent = nullptr);

    // Both null at first; the calibration page sets them before it shows this page.
    void SetFactorSetStep(CFactorSetStep* step) { step_ = step; }
    void SetFactorSetProcedure(CFactorSetProcedure* model) { model_ = model; }

    void RefreshPage() override;

    // PeriodicTableOwner
    CSpectrumView* PeriodicTableChart() override { return Chart(); }
    void SetPeriodicTableWindow(QWidget* table) override { periodicTable_ = table; }
    QWidget* PeriodicTableWindow() const { return periodicTable_; }

    void OnBack();
    void OnPeriodicTable();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SendTableMessage(bool show);

    const PageContext& context_;
    CFactorSetStep* step_ = nullptr;
    CFactorSetProcedure* model_ = nullptr;
    QWidget* periodicTable_ = nullptr;
    CK73Button* back_;
    CK73Button* tableButton_;
    QGroupBox* unused_;
};
