// The calibration spectrum page.
#include "calibration/CalSpectrumView.h"
#include "calibration/StandardFile.h"
#include "calc/CalibrationModule.h"
#include "calc/FactorSetProcedure.h"
#include "calc/FactorSetStep.h"
#include "display/SpectrumView.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "pages/SystemAccess.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Messages.h"
#include <QGroupBox>
#include <QResizeEvent>

namespace {
// Sent by SendTableMessage with 1 to bring up the periodic table and with 0 to put it away.
constexpr unsigned kPeriodicTableMessage = 0x415;
constexpr int kSpectrumTitle = 108;
constexpr int kEnergyLabel = 109;
constexpr int kCountsLabel = 110;
constexpr int kButtonHeight = 25;
} // namespace

CCalSpectrumView::CCalSpectrumView(int templateId, bool tools, QWidget* parent)
    : CSetupBaseFormView(templateId, 0, 0, parent), chart_(new CSpectrumView(tools, this)) {}

void CCalSpectrumView::SetSpectrum(QelSpectrumData* spectrum, bool averaged) { chart_->SetResult(spectrum, averaged); }

// On a page lower than kButtonStrip the chart's height is clamped to 0, so it does not go
// negative.
void CCalSpectrumView::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    // The chart's rectangle leaves the strip below it to the page's buttons.
    chart_->setGeometry(0, 0, width(), std::max(0, height() - kButtonStrip));
}

CCalSpectrumDlg::CCalSpectrumDlg(const PageContext& context, QWidget* parent)
    : CCalSpectrumView(kDialogId, true, parent), context_(context) {
    const QFont font = PageFont(16);
    // A button grows with its caption but is at least 66 wide. Positions are left to resizeEvent,
    // which reads these widths.
    auto button = [this, &font](int id, const QString& text) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, id);
        b->setFont(font);
        b->setText(text);
        b->resize(std::max(66, b->sizeHint().width()), kButtonHeight);
        return b;
    };
    back_ = button(kBack, QStringLiteral("Назад"));
    tableButton_ = button(kPeriodicTable, QStringLiteral("Показ. периодич. Табл."));
    connect(back_, &QAbstractButton::clicked, this, &CCalSpectrumDlg::OnBack);
    connect(tableButton_, &QAbstractButton::clicked, this, &CCalSpectrumDlg::OnPeriodicTable);
    // Carries its control id but stays hidden, and resizeEvent gives it no place.
    unused_ = new QGroupBox(this);
    plat::gui::SetControlId(unused_, kUnusedGroup);
    unused_->hide();
}

// The base class sizes the chart first, then the buttons go into the strip below it. The back
// button is centred: with a page 400 wide and a button 66 wide it starts at (400 - 66) / 2 = 167.
// The table button ends 30 short of the right edge.
void CCalSpectrumDlg::resizeEvent(QResizeEvent* event) {
    CCalSpectrumView::resizeEvent(event);
    const int top = height() - 30;
    back_->move((width() - back_->width()) / 2, top);
    tableButton_->move(width() - 30 - tableButton_->width(), top);
}

// Redrawing on each showing picks up a step or model that was set while the page was hidden.
void CCalSpectrumDlg::showEvent(QShowEvent* event) {
    CCalSpectrumView::showEvent(event);
    RefreshPage();
}

// A table left open is put away together with the page. When there is no table, or it is not on
// screen, no message goes out.
void CCalSpectrumDlg::hideEvent(QHideEvent* event) {
    CCalSpectrumView::hideEvent(event);
    // The menu comes back in the table's place.
    if (periodicTable_ && periodicTable_->isVisible()) SendTableMessage(false);
}

// Draws from step_ and model_. Without a step the chart is emptied. With one, the model's shots
// are brought up to date first, then the spectrum of the step's newest shot is fetched. If a stage
// fails, the spectrum stays null and is still handed to the chart, so the previous standard's
// curve does not remain under the new step.
void CCalSpectrumDlg::RefreshPage() {
    CSpectrumView* chart = Chart();
    chart->ClearOverlays();
    // The chart's own texts as the page was built with them (strings 108 to 110).
    chart->Chart().SetXAxisLabel(context_.String(kEnergyLabel));
    chart->Chart().SetYAxisLabel(context_.String(kCountsLabel));
    chart->Chart().SetAllSeriesMarkers(false);
    chart->Chart().SetTitle(context_.String(kSpectrumTitle));
    if (!step_) {
        chart->Chart().SetTitle(u"");
        SetSpectrum(nullptr, false);
        chart->Invalidate();
        return;
    }
    const std::u16string title = step_->GetName() + u" " + context_.String(kSpectrumTitle);
    QelPtr<QelSpectrumData> spectrum;
    CCalibrationModule* module = context_.EmpiricalCalibrationModule();
    if (model_ && module) {
        CCalibrationShotLibrary* shots = module->GetCalibrationShotLibrary();
        model_->UpdateShotsFromCalibrationShotLibrary(*shots, kEmpiricalMode);
        // The newest shot that belongs to the step: its name, time and time type.
        QelObject* created = nullptr;
        // Index 0 is a valid shot and -1 means none, hence the test for >= 0. The spectrum object
        // is created only once a shot has been found.
        if (const int newest = empcal::NewestShotOf(*shots, *step_);
            newest >= 0 && CreateObjectById(kQelSpectrumDataId, &created) >= 0 && created) {
            // Adopting takes over the reference from CreateObjectById, so the object is released
            // even when reading the spectrum fails.
            auto object = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(static_cast<QelEvent*>(created)));
            if (SUCCEEDED(shots->GetCalibShotSpectrum(object.Get(), 1, newest))) spectrum = object;
        }
    }
    SetSpectrum(spectrum.Get(), false);
    // The step's name appears in the title only together with its spectrum; otherwise the general
    // title set above remains.
    if (spectrum) chart->Chart().SetTitle(title);
    chart->Invalidate();
}

void CCalSpectrumDlg::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kCalibrationPage, true);
}

// isHidden() tells the table's own state, while isVisible(), used in hideEvent, also depends on
// its parents being shown.
void CCalSpectrumDlg::OnPeriodicTable() {
    if (periodicTable_) SendTableMessage(periodicTable_->isHidden());
}

// Only asks for the change and does not touch periodicTable_ itself. The message goes to the
// container if that is a QObject, otherwise to the parent widget.
void CCalSpectrumDlg::SendTableMessage(bool show) {
    QObject* container = dynamic_cast<QObject*>(m_pContainer);
    plat::gui::SendMessage(container ? container : parentWidget(), kPeriodicTableMessage, show ? 1 : 0);
}
