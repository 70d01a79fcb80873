// The empirical curve page.
#include "calibration/EmpiricalCurveView.h"
#include "pages/PageText.h"
#include "pages/CalibrationLibraries.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/FactorSetProcedure.h"
#include "calibration/CalStdSelection.h"
#include "calibration/StandardFile.h"
#include "common/DataFile.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "display/CachedChart.h"
#include "display/GraphObj.h"
#include "interfaces/QuelvaDBInterface.h"
#include "libraries/GridEditDlgDlg.h"
#include "pages/BaseForm.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/PageFont.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "results/DirFileInputDlg.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <cmath>

using namespace empcal;
namespace gui = plat::gui;

namespace {


// Runs the page for one empirical calibration curve: its points, its fit, the choices behind the
// fit and the commands that change them. BuildCurve turns the procedure and the curve's factor
// into records_ and plot_, Replot hands these to graph_, and DrawChart paints them. A calculated
// factor stays in m_factors until OnAccept saves it; m_bCalculatedNotAccepted marks that state and
// makes leaving ask first. m_bLibrariesChanged marks standards edited in memory, which OnRevert
// drops by reloading. After a change the order is calculate, replot, clear the selection, then
// refresh the controls, which read what the replot left behind.
constexpr gui::COLORREF kBlack = gui::Rgb(0, 0, 0);
constexpr gui::COLORREF kChanged = gui::Rgb(255, 0, 0);
constexpr gui::COLORREF kCurveColour = 0xFF00FF;
constexpr gui::COLORREF kWhite = gui::Rgb(255, 255, 255);
// Passed to each assay lookup and to the shot update, so that all of them ask on the same terms.
constexpr int kEmpiricalMode = 26;

// The plot area: paints what the page built and hands clicks to it.
class CurvePlotArea final : public QWidget {
public:
    // The page is also the Qt parent and deletes this area, so page_ is a plain pointer that owns
    // nothing.
    explicit CurvePlotArea(CEmpiricalCurveView* page) : QWidget(page), page_(page) {}

protected:
    void paintEvent(QPaintEvent*) override { page_->PaintPlot(*this); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) page_->OnPlotClicked(event->pos().x(), event->pos().y());
    }
    // Qt delivers a press before the double click, so the point under the mouse is already
    // selected when the page handles this.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) page_->OnPlotDoubleClicked();
    }

private:
    CEmpiricalCurveView* page_;
};

// A negative concentration or error counts as zero, both when shown and when compared with a file.
double NonNegative(double v) { return v < 0.0 ? 0.0 : v; }

// Fewer decimals as the value grows, with limits just below the round numbers so that rounding
// does not add a digit: 12.3456 gives 12.346, 99.9995 gives 100.00 and 1234.56 gives 1234.6.
std::u16string PointCoordinate(double v) {
    return plat::Format(v < 99.999 ? u"%.3f" : v < 999.99 ? u"%.2f" : u"%.1f", v);
}

// The composition dialog over the standard's file: only the element column can be changed; OK
// has written the file. True after OK.
bool RunCompositionDialog(const PageContext& context, QWidget* parent, const CFactorSetStep& step, double x, double y) {
    CDataFile file(34, 0, empcal::StandardFilePath(context.settingsFolder, step.GetName()));
    file.OpenRead();
    if (!file.HasError()) file.Load();
    file.Close();
    CGridEditDlgDlg dialog(context, step.GetName(), parent);
    // The dialog works on this local object through a pointer, so the file has to outlive
    // DoModal().
    dialog.m_pRecord = &file;
    dialog.m_bKeepMajorElements = false;
    dialog.m_secondText = u"X: " + PointCoordinate(x) + u", Y: " + PointCoordinate(y);
    GridTable& table = dialog.m_table;
    table.columns = 5;
    table.fixedColumns = 0;
    table.elementColumn = 0;
    table.readOnlyColumns = {1, 2, 3, 4};
    const std::u16string titles[] = {context.String(146), u"Current Conc.", u"Current +/-", u"Applied Conc.",
                                     u"Applied +/-"};
    for (int c = 0; c < 5; ++c) table.titles[static_cast<std::size_t>(c)] = titles[c];
    for (int z = 12; z <= 83; ++z) table.elementChoices.push_back(ElementSymbol(z));
    table.elementChoices.push_back(u"LE");
    auto number = [](double v) { return plat::Format(u"%.3g", NonNegative(v)); };
    for (int z = 0; z < file.GetSecondaryValueCount(); ++z) {
        const double concentration = file.GetConcentration(z);
        // The file may hold fewer errors than concentrations; a missing error counts as zero.
        const double error = z < file.GetPrimaryValueCount() ? file.GetError(z) : 0.0;
        // An element with neither value gets no row, so the grid lists just what the standard
        // contains.
        if (concentration == 0.0 && error == 0.0) continue;
        const std::u16string symbol = ElementSymbol(z);
        double assay = 0.0, assayError = 0.0;
        // The Current columns come from the file and the Applied ones from the step in memory, so
        // a difference between the two shows side by side. An element the step lacks is shown as
        // 0.
        const bool has = step.GetAssayForElement(symbol, assay, assayError, kEmpiricalMode);
        const std::u16string row[] = {symbol, number(concentration), number(error), has ? number(assay) : u"0",
                                      has ? number(assayError) : u"0"};
        // Every column gets one value per row, which keeps the columns equally long.
        for (int c = 0; c < 5; ++c) table.values[static_cast<std::size_t>(c)].push_back(row[c]);
    }
    return dialog.DoModal() == QDialog::Accepted;
}

}  // namespace

// Creates the controls without positions, gives them the ids the bindings refer to and sets up an
// empty graph. No curve is read here: that happens in RefreshPage() when the page is shown.
CEmpiricalCurveView::CEmpiricalCurveView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, CBaseForm::IsTouchPlatform() ? kEmbeddedDialogId : kDialogId, parent), context_(context),
      graph_(std::make_unique<GraphObj>()), rateType_(kCalcResultRawRate) {
    m_bUseSetupFonts = false;
    const QFont font = PageFont(16);
    auto label = [&](const QString& text, int id) {
        auto* l = new QLabel(text, this);
        if (id) gui::SetControlId(l, id);
        l->setFont(font);
        return l;
    };
    curveLabel_ = label(QStringLiteral("Кривая:"), 0);
    curves_ = new QComboBox(this);
    gui::SetControlId(curves_, kCurveCombo);
    curves_->setEditable(true);
    // Typed text is not added to the list, yet CurveText() returns it, so CurrentCurve() can be
    // null while the box shows a name.
    curves_->setInsertPolicy(QComboBox::NoInsert);
    curves_->setFont(font);
    status_ = label(QString(), kStatus);

    auto group = [&](const QString& title) {
        auto* g = new QGroupBox(title, this);
        g->setFont(font);
        return g;
    };
    rateGroup_ = group(QStringLiteral("Скорость"));
    normGroup_ = group(QStringLiteral("Нормализация"));
    fitGroup_ = group(QStringLiteral("Тип соотв."));
    auto radio = [&](QGroupBox* g, const QString& text, int id) {
        auto* r = new QRadioButton(text, g);
        gui::SetControlId(r, id);
        r->setFont(font);
        // Qt emits clicked for the user's clicks and not for setChecked(), so filling the radios
        // from code does not come back through OnChoiceChanged().
        connect(r, &QAbstractButton::clicked, this, [this] { OnChoiceChanged(); });
        return r;
    };
    raw_ = radio(rateGroup_, QStringLiteral("Необработ."), kRaw);
    net_ = radio(rateGroup_, QStringLiteral("Обработ."), kNet);
    adjusted_ = radio(rateGroup_, QStringLiteral("Корректир."), kAdjusted);
    none_ = radio(normGroup_, QStringLiteral("Нет  "), kNone);
    total_ = radio(normGroup_, QStringLiteral("Итого"), kTotal);
    compton_ = radio(normGroup_, QStringLiteral("Комптон"), kCompton);
    linear_ = radio(fitGroup_, QStringLiteral("Линейн."), kLinear);
    quadratic_ = radio(fitGroup_, QStringLiteral("Квадратич."), kQuadratic);
    zeroOffset_ = new QCheckBox(QStringLiteral("Смещение нуля"), this);
    gui::SetControlId(zeroOffset_, kZeroOffset);
    zeroOffset_->setFont(font);
    connect(zeroOffset_, &QAbstractButton::clicked, this, [this] { OnChoiceChanged(); });

    plotArea_ = new CurvePlotArea(this);
    gui::SetControlId(plotArea_, kPlot);

    auto button = [&](const QString& text, int id, void (CEmpiricalCurveView::*handler)()) {
        auto* b = new CK73Button(this);
        gui::SetControlId(b, id);
        b->setText(text);
        b->setFont(font);
        // The handler is a pointer to a member function, so it has to be called on this page.
        connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    accept_ = button(QStringLiteral("Принять"), kAccept, &CEmpiricalCurveView::OnAccept);
    accept_->setFont(PageFont(18, QFont::DemiBold));
    calculate_ = button(QStringLiteral("Рассчитать"), kCalculate, &CEmpiricalCurveView::OnCalculate);
    reload_ = button(QStringLiteral("Перегруз. и пересчитать"), kReload, &CEmpiricalCurveView::OnReloadAndRecalculate);
    revert_ = button(QStringLiteral("Вернуться"), kRevert, &CEmpiricalCurveView::OnRevert);
    addPoints_ = button(QStringLiteral("Доб.точку"), kAddPoints, &CEmpiricalCurveView::OnAddPoints);
    deletePoint_ = button(CBaseForm::IsTouchPlatform() ? QStringLiteral("Удалить точку") : QStringLiteral("Удал.точку"),
                          kDeletePoint, &CEmpiricalCurveView::OnDeletePoint);
    export_ = button(QStringLiteral("Экспорт кривой"), kExport, &CEmpiricalCurveView::OnExportCurve);
    browse_ = button(QStringLiteral("..."), kBrowse, &CEmpiricalCurveView::OnBrowseExportFile);
    back_ = button(QStringLiteral("Назад"), kBack, &CEmpiricalCurveView::OnBack);
    // The activated signal comes from the user's choice alone. RefreshPage() can therefore clear
    // and refill the box without setting off another curve change.
    connect(curves_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnCurveChanged(); });

    // The plot as the page's initial update sets it up.
    graph_->SetSeriesLine(true, 1);
    graph_->SetSeriesPoints(false, 1);
    graph_->SetBackgroundColor(kWhite);
    gui::Font titleFont{u"Arial", -18, 600};
    gui::Font axisFont{u"Arial", -12, 600};
    graph_->SetTitleFont(titleFont);
    graph_->SetAxisTitleFont(axisFont);
    graph_->SetXMarginRatio(0.08);
    graph_->SetYMarginRatio(0.1);
    graph_->SetLegendWidth(2);
    graph_->ShowLegend(false);
    graph_->SetMarkerShape(1);
    // Series 0 will hold the standards' points and series 1 the fitted curve; Replot() fills these
    // two.
    for (int s = 0; s < 3; ++s) {
        graph_->SetSeriesX(nullptr, 0, s);
        graph_->SetSeriesY(nullptr, 0, s);
    }
    BindFitChoices();
    // Layout() touches every control and the graph's rectangle, so it must come after all of them
    // exist.
    Layout();
}

// Defined here because a unique_ptr needs the complete GraphObj type to delete it.
CEmpiricalCurveView::~CEmpiricalCurveView() = default;

std::optional<QColor> CEmpiricalCurveView::GetBackgroundBrush(QWidget*) { return QColor(Qt::white); }

// Coming back from the file name page also passes through here, and that is how its answer gets
// picked up.
void CEmpiricalCurveView::showEvent(QShowEvent* event) {
    CSetupPage::showEvent(event);
    RefreshPage();
}

void CEmpiricalCurveView::resizeEvent(QResizeEvent* event) {
    CSetupPage::resizeEvent(event);
    Layout();
}

// Stacks the choices down the left, gives the plot the rest and keeps two button rows at the
// bottom. Sizes below 600 by 400 are laid out as if they were that large.
void CEmpiricalCurveView::Layout() {
    const int w = std::max(width(), 600);
    const int h = std::max(height(), 400);
    const int left = 6, column = 176, gap = 6;
    curveLabel_->setGeometry(left, 6, 70, 30);
    curves_->setGeometry(left + 74, 6, 120, 30);
    status_->setGeometry(left + 204, 6, w - left - 210, 30);
    int y = 42;
    auto place = [&](QGroupBox* g, std::initializer_list<QWidget*> items) {
        // Tight enough that the zero-offset box stays clear of the buttons on the touch screen.
        const int rowH = 24, top = 20;
        // Three radios give a height of 20 + 3 * 24 + 4 = 96, and the next group starts 4 pixels
        // below.
        g->setGeometry(left, y, column, top + rowH * static_cast<int>(items.size()) + 4);
        int r = 0;
        for (QWidget* item : items) item->setGeometry(8, top + rowH * r++, column - 14, rowH);
        y += g->height() + 4;
    };
    place(rateGroup_, {raw_, net_, adjusted_});
    place(normGroup_, {none_, total_, compton_});
    place(fitGroup_, {linear_, quadratic_});
    zeroOffset_->setGeometry(left + 4, y, column - 4, 26);
    const int buttonH = 40;
    const int rows = 2;
    const int buttonsTop = h - rows * (buttonH + 4) - 2;
    // With a height of 400 the buttons start at 400 - 2 * 44 - 2 = 310; the plot is then 262 high
    // and ends at 304, six pixels above them.
    plotArea_->setGeometry(left + column + gap, 42, w - (left + column + gap) - 6, buttonsTop - 48);
    // The graph converts values to pixels within this rectangle, so it must follow the widget or
    // clicks would miss the points. The kept image has the old size and is marked for redrawing.
    graph_->SetClientRect(0, 0, plotArea_->width(), plotArea_->height());
    chartDirty_ = true;
    // Two rows of buttons, each sized to its caption.
    auto row = [&](int top, std::initializer_list<CK73Button*> buttons) {
        int x = left;
        for (CK73Button* b : buttons) {
            const int bw = std::max(70, b->fontMetrics().horizontalAdvance(b->text()) + 28);
            b->setGeometry(x, top, bw, buttonH);
            x += bw + 6;
        }
    };
    row(buttonsTop, {accept_, calculate_, reload_, revert_, back_});
    row(buttonsTop + buttonH + 4, {addPoints_, deletePoint_, export_, browse_});
}

// Null without an engine. The cast is unchecked and relies on the engine returning this type of
// module.
CCalculationModule* CEmpiricalCurveView::Calculation() const {
    QelEngine* engine = context_.Engine();
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

CCalibrationModule* CEmpiricalCurveView::CalibrationModule() const { return context_.EmpiricalCalibrationModule(); }

// Fetched at first use and kept in database_ for later calls. A failure is not remembered, so the
// next call tries again; callers get null in the meantime.
CQuelvaDBInterface* CEmpiricalCurveView::Database() {
    if (!context_.engineModule) return nullptr;
    if (!database_) {
        CQuelvaDBInterface* db = nullptr;
        if (plat::Failed(context_.engineModule->GetDatabase(&db)) || !db) return nullptr;
        database_ = QelPtr<CQuelvaDBInterface>::Adopt(db);
    }
    return database_.Get();
}

std::u16string CEmpiricalCurveView::CurveText() const { return U(curves_->currentText()); }

// Null without a procedure, and also when the text in the box names no curve.
CFactorSetCurve* CEmpiricalCurveView::CurrentCurve() const {
    return m_pProcedure ? m_pProcedure->FindFactorSetCurve(CurveText()) : nullptr;
}

// The result still belongs to m_factors. It must not be held across CalculateFactor(), which may
// replace that factor, or across ReadFactorsFromDatabase(), which clears them all. Accepting asks
// for the exact name; the display lookups ignore case.
CEmpiricalFactor* CEmpiricalCurveView::FactorFor(const std::u16string& curve, bool caseSensitive) const {
    for (const auto& f : m_factors)
        if (f && (caseSensitive ? f->m_name == curve : plat::EqualsNoCase(f->m_name, curve))) return f.get();
    return nullptr;
}

void CEmpiricalCurveView::Message(const std::u16string& text, unsigned type) {
    context_.Ask(this, text, {}, gui::MB_OK | type);
}

// Any answer other than Yes counts as no.
bool CEmpiricalCurveView::Ask(const std::u16string& text) {
    return context_.Ask(this, text, {}, gui::MB_YESNO) == gui::IDYES;
}

// Ties the controls to the members by control id. The rate maps directly to a number, while
// normalisation and fit are kept as flags and need a pair of functions to turn them into a choice
// and back.
void CEmpiricalCurveView::BindFitChoices() {
    Bind(Binding::Choice(kRaw, SettingRef::Member(rateType_),
                         {{kCalcResultRawRate, kRaw}, {kCalcResultNetRate, kNet}, {kCalcResultAdjustedRate, kAdjusted}}));
    // "Нет  " when both flags are equal, else the one that is set.
    Bind(Binding::Choice(kNone,
                         SettingRef::FieldOf(
                             [this](plat::Variant& out) {
                                 out = plat::Variant::FromInt(m_bNormalise == m_bCompton ? 0 : m_bNormalise ? 1 : 2);
                                 return true;
                             },
                             [this](const plat::Variant& value) {
                                 int choice = 0;
                                 // A value that is no integer is refused and both flags stay as
                                 // they were.
                                 if (!value.ToInt(choice)) return false;
                                 // Both flags are written from one choice, so saving from the
                                 // controls cannot leave both set.
                                 m_bNormalise = choice == 1;
                                 m_bCompton = choice == 2;
                                 return true;
                             }),
                         {{0, kNone}, {1, kTotal}, {2, kCompton}}));
    Bind(Binding::Choice(kLinear,
                         SettingRef::FieldOf(
                             [this](plat::Variant& out) {
                                 out = plat::Variant::FromInt(linearFit_ ? 1 : 0);
                                 return true;
                             },
                             [this](const plat::Variant& value) {
                                 int linear = 0;
                                 if (!value.ToInt(linear)) return false;
                                 linearFit_ = linear != 0;
                                 return true;
                             }),
                         {{1, kLinear}, {0, kQuadratic}}));
    Bind(Binding::Bool(kZeroOffset, SettingRef::Member(m_bZeroOffset)));
}

void CEmpiricalCurveView::ChoicesToControls() { Bindings().Fill(); }

// Brings the members in line with the controls. Code that needs the user's present choices calls
// this first, as a click changes the control and not the member.
void CEmpiricalCurveView::ChoicesFromControls() {
    Bindings().Save();
    // With no value from the rate group, the raw rate is used.
    if (Bindings().Current(kRaw).vt == plat::VT_EMPTY) rateType_ = kCalcResultRawRate;
    // The binding writes rateType_ directly; this call makes rateText_ follow it.
    SetRateType(rateType_);
}

// Shows the choices the factor was calculated with. Choices made in the controls since then are
// overwritten.
void CEmpiricalCurveView::ChoicesOf(const CEmpiricalFactor& factor) {
    m_bNormalise = factor.m_normaliseToTotal;
    m_bCompton = factor.m_compton;
    m_bZeroOffset = factor.m_zeroOffset;
    linearFit_ = factor.m_linear;
    SetRateType(factor.m_rateType);
    ChoicesToControls();
}

// The text serves as the plot's y label and as the rate column of the export. Any other number
// gets the raw rate's text.
void CEmpiricalCurveView::SetRateType(int rateType) {
    rateType_ = rateType;
    rateText_ = rateType == kCalcResultNetRate        ? u"Net Rate "
                : rateType == kCalcResultAdjustedRate ? u"Adjusted Rate"
                                                      : u"Raw Rate ";
}

// Finishes a pending file name request, then fills the curve list and plots the selected curve.
// Without a procedure the list and the plot data stay as they are, and only the selection and the
// controls are refreshed.
void CEmpiricalCurveView::RefreshPage() {
    if (m_nPendingAction == kExportFileAction) {
        // A cancelled request saves nothing, but the pending mark below is cleared either way, so
        // a later show does not handle the same answer twice.
        if (m_pFileInput && m_pFileInput->m_nResult == kResultConfirmed) {
            SaveExportLocation(m_pFileInput->m_strFolder, m_pFileInput->m_strName);
            SaveAutoGenName(m_pFileInput->m_bAutoGenerate);
            // One save covers both properties set above.
            if (QelPtr<QelMode> mode = context_.CurrentMode()) mode->Save();
        }
        m_nPendingAction = 0;
    }
    if (m_pProcedure) {
        curves_->clear();
        QStringList names;
        for (int i = 0; i < m_pProcedure->GetNumberOfFactorSetCurves(); ++i)
            if (CFactorSetCurve* c = m_pProcedure->GetFactorSetCurve(i)) names << Q(c->GetName());
        // The list is sorted, as the template's combo box is.
        names.sort(Qt::CaseInsensitive);
        curves_->addItems(names);
        int index = -1;
        // The first name that begins with the remembered one is taken. Sorting puts a shorter name
        // first, so with C, Ca and Cr listed a remembered C finds C itself; without C in the list
        // it would find Ca.
        for (int i = 0; i < names.size() && !m_strCurve.empty(); ++i)
            if (names[i].startsWith(Q(m_strCurve), Qt::CaseInsensitive)) {
                index = i;
                break;
            }
        // An unknown name falls back to the first curve. An empty list leaves the index at -1 and
        // the remembered name unchanged.
        if (index < 0 && !names.isEmpty()) index = 0;
        curves_->setCurrentIndex(index);
        if (index >= 0) m_strCurve = U(names[index]);
        // The controls must be filled before Replot(): for a curve without a factor, BuildCurve()
        // reads the choices back from them.
        ChoicesToControls();
        Replot();
    }
    // The selection is an index into the plotted points, which may just have been rebuilt in
    // another order.
    selected_ = -1;
    UpdateControls();
    RedrawPlot();
}

// The box already shows the new curve when this runs, so a refusal has to put the old name back.
void CEmpiricalCurveView::OnCurveChanged() {
    if (ConfirmDiscardCalculation()) {
        curves_->setCurrentText(Q(m_strCurve));
        return;
    }
    m_bCalculatedNotAccepted = false;
    // RefreshPage() clears the box and finds the selection again by this name, so it must be
    // stored first.
    m_strCurve = CurveText();
    // Reloading drops unsaved edits to the standards. It comes before the factors are read,
    // because those are looked up by the name of the procedure found here.
    ReloadLibraries();
    ReadFactorsFromDatabase();
    RefreshPage();
}

// True means stay: there is an unaccepted calculation and the user did not agree to lose it. With
// nothing to lose it returns false without asking.
bool CEmpiricalCurveView::ConfirmDiscardCalculation() {
    if (!m_bCalculatedNotAccepted) return false;
    return !Ask(u"The Calibration for the current curve has not\nbeen Accepted/Saved.\n\nDo you want to continue and "
                u"lose the Calculated Calibration?");
}

void CEmpiricalCurveView::ReadFactorsFromDatabase() {
    // Cleared even without a procedure, so no factor of an earlier model remains.
    m_factors.clear();
    if (m_pProcedure) CEmpiricalFactor::GetFactors(m_pProcedure->GetName(), Database(), m_factors);
}

// Recomputes the points, the fitted line and the labels for the curve in the box, and writes the
// CSV file if asked. False means the user refused to overwrite a file; plot_ then still holds the
// previous build.
bool CEmpiricalCurveView::BuildCurve(bool exportFile, bool fromControls) {
    ++builds_;
    const std::u16string curve = CurveText();
    records_.clear();
    exportWanted_ = false;
    exportWritten_ = false;
    if (exportFile && m_pProcedure) {
        GetExportLocation(exportFolder_, exportName_);
        // The name is settled before anything is calculated, so a refusal ends the build here.
        if (!ResolveExportFileName(exportFolder_, exportName_)) return false;
        lastExportPath_ = JoinExportPath(exportFolder_, exportName_);
        exportWanted_ = true;
    }
    std::vector<double> x, y, e;
    CEmpiricalFactor* factor = FactorFor(curve, false);
    if (factor && m_pProcedure) {
        // Without fromControls the factor's own choices win and are copied into the controls, so
        // the plot shows the curve as it was calculated.
        if (fromControls)
            ChoicesFromControls();
        else
            ChoicesOf(*factor);
        // Fills x, y, e and records_ in parallel: entry i of each describes the same standard.
        m_pProcedure->GetEmpiricalPredictedConcentrationOrRateForCurve(1, Calculation(), rateType_, m_bNormalise,
                                                                       m_bCompton, curve, factor, x, y, e, records_);
        title_ = factor->GetStringWithElementLabel();
    } else {
        title_.clear();
        // When no curve has a factor, the choices start from raw rate, linear, no normalisation
        // and no zero offset. If another curve has one, the choices stay as the controls show
        // them.
        if (std::none_of(m_factors.begin(), m_factors.end(), [](const auto& f) { return f != nullptr; })) {
            SetRateType(kCalcResultRawRate);
            linearFit_ = true;
            m_bNormalise = false;
            m_bCompton = false;
            m_bZeroOffset = false;
            ChoicesToControls();
        }
        ChoicesFromControls();
    }
    std::vector<CurvePoint> points;
    // The shortest list sets the number of points, and a missing error counts as 0. The record's
    // index goes along as the standard's position in the curve, because the points are about to be
    // sorted.
    for (std::size_t i = 0; i < x.size() && i < y.size() && i < records_.size(); ++i)
        points.push_back({x[i], y[i], i < e.size() ? e[i] : 0.0, records_[i].index, false});
    // The changed status counts only the curve's own element, as IsCurveModified asks it.
    standardsDiffer_ = false;
    if (!points.empty()) {
        CompareStandards(curve, false, false);
        // The marks are copied while points and records_ still share one order. BuildCurvePlot()
        // sorts the points, and after that the same index would mean different standards.
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].changed = records_[i].changed;
            standardsDiffer_ = standardsDiffer_ || records_[i].changed;
        }
    }
    plot_ = BuildCurvePlot(points, [&](double value) { return factor ? factor->GetPredictedRate(value, linearFit_) : 0.0; });
    // Written from the plotted points, with the choices that were used for this build.
    if (exportWanted_) exportWritten_ = WriteExport(lastExportPath_, plot_.points);
    yLabel_ = rateText_;
    return true;
}

// Rebuilds the curve and passes it to the graph. For a curve with a factor, this also resets the
// controls to that factor's choices.
void CEmpiricalCurveView::Replot() {
    BuildCurve(false, false);
    graph_->SetRange(plot_.xMin, plot_.yMin, plot_.xMax, plot_.yMax);
    const int n = static_cast<int>(plot_.points.size());
    if (n > 0) {
        // New arrays are made for every replot, and the page keeps no pointer to them once the
        // graph has them.
        auto* px = new double[n];
        auto* py = new double[n];
        for (int i = 0; i < n; ++i) px[i] = plot_.points[i].x, py[i] = plot_.points[i].y;
        graph_->SetSeriesX(px, n, 0);
        graph_->SetSeriesY(py, n, 0);
        const int m = kCurveSamples - 1;
        auto* cx = new double[m];
        auto* cy = new double[m];
        for (int i = 0; i < m; ++i) cx[i] = plot_.curveX[i], cy[i] = plot_.curveY[i];
        graph_->SetSeriesX(cx, m, 1);
        graph_->SetSeriesY(cy, m, 1);
    } else {
        // Without points both series are emptied, or the previous curve would stay on the plot.
        for (int s = 0; s < 2; ++s) {
            graph_->SetSeriesX(nullptr, 0, s);
            graph_->SetSeriesY(nullptr, 0, s);
        }
    }
    graph_->SetSeriesColor(kBlack, 0);
    graph_->SetSeriesColor(kCurveColour, 1);
    graph_->SetTitle(title_);
    graph_->SetXAxisLabel(u"Assay");
    graph_->SetYAxisLabel(yLabel_);
    // The points' pixels (hit tests) follow the new ranges before any paint.
    graph_->UpdateScale();
    RedrawPlot();
}

// Keeps the order of plot_.points, so a hit index can be used directly as the selected point. The
// graph's scale must be up to date.
std::vector<PixelPoint> CEmpiricalCurveView::PointPixels() const {
    std::vector<PixelPoint> pixels;
    for (const CurvePoint& p : plot_.points) {
        int px = 0, py = 0;
        graph_->ValueToPixel(p.x, p.y, &px, &py);
        pixels.push_back({px, py});
    }
    return pixels;
}

void CEmpiricalCurveView::PaintPlot(QWidget& area) {
    // The chart is drawn again only after it changed; a repaint shows the kept image.
    display::PaintCachedChart(area, chartImage_, chartDirty_, [this, &area](gui::DeviceContext& dc) {
        DrawChart(dc, gui::Rect{0, 0, area.width(), area.height()});
    }, nullptr);
}

// The graph draws the axes and the fitted line first, and the points are added on top one by one
// because their colours differ.
void CEmpiricalCurveView::DrawChart(gui::DeviceContext& dc, const gui::Rect& rect) {
    graph_->UpdateScale();
    graph_->Draw(dc, &rect);
    const std::vector<PixelPoint> pixels = PointPixels();
    for (std::size_t i = 0; i < plot_.points.size(); ++i) {
        int zeroX = 0, zeroY = 0, errX = 0, errY = 0;
        graph_->ValueToPixel(0.0, 0.0, &zeroX, &zeroY);
        // The bar's length is the distance in pixels between 0 and the error on the y axis. Pixels
        // count downwards, so with 0 at 300 and the error at 280 the length is 20.
        graph_->ValueToPixel(0.0, plot_.points[i].error, &errX, &errY);
        const gui::COLORREF colour = plot_.points[i].changed ? kChanged : kBlack;
        graph_->DrawErrorBar(dc, pixels[i].x, pixels[i].y, zeroY - errY, colour);
        graph_->DrawPointMarker(dc, pixels[i].x, pixels[i].y, 1, colour);
    }
    graph_->SetMarkerColor(kBlack);
    // The range is checked because the points may be fewer than when the selection was made.
    if (selected_ >= 0 && selected_ < static_cast<int>(pixels.size()))
        GraphObj::DrawDiamond(dc, pixels[selected_].x, pixels[selected_].y, 10);
}

void CEmpiricalCurveView::OnPlotClicked(int x, int y) {
    // The kept image still shows the old diamond and has to be drawn again.
    if (selected_ >= 0) chartDirty_ = true;
    selected_ = -1;
    const int hit = HitTestPoint(PointPixels(), {x, y});
    if (hit >= 0) {
        selected_ = hit;
        UpdateControls();
        RedrawPlot();
    }
}

// Both steps are needed: update() alone would repaint the kept image without the change.
void CEmpiricalCurveView::RedrawPlot() {
    chartDirty_ = true;
    plotArea_->update();
}

void CEmpiricalCurveView::OnPlotDoubleClicked() { EditStandardComposition(); }

void CEmpiricalCurveView::AfterPointsChanged() { Recalculate(true); }

// The curve's points changed are a change to accept or to lose; a failed calculation alone is not.
void CEmpiricalCurveView::Recalculate(bool pointsChanged) {
    // Must run before Replot(). It reads the user's choices from the controls, and Replot() then
    // overwrites them with the factor's. After a success the two agree; after a failure the
    // controls go back to the earlier factor.
    const bool calculated = RecalculateCurve();
    Replot();
    selected_ = -1;
    if (calculated || pointsChanged) m_bCalculatedNotAccepted = true;
    UpdateControls();
    RedrawPlot();
}

void CEmpiricalCurveView::OnCalculate() { Recalculate(false); }

// Works from the controls as they stand now and returns true once a new factor is in m_factors.
bool CEmpiricalCurveView::RecalculateCurve() {
    const std::u16string curve = CurveText();
    ChoicesFromControls();
    return CalculateFactor(curve, rateType_, m_bNormalise, m_bCompton, linearFit_, m_bZeroOffset, false);
}

// Calculates a factor and puts it in place of the one with exactly this name, or adds it at the
// end. The result lives in memory only, until OnAccept() saves it.
bool CEmpiricalCurveView::CalculateFactor(const std::u16string& curve, int rateType, bool normalise, bool compton,
                                          bool linear, bool zeroOffset, bool flag) {
    if (!m_pProcedure) return false;
    // Starts as a failure, so a calculation that reports nothing does not count as a success.
    int status = -1;
    std::vector<double> coefficients = m_pProcedure->CalcEmpiricalFactor(Calculation(), rateType, normalise, compton,
                                                                         curve, linear, zeroOffset, status, flag);
    if (status != 0) {
        // The curve keeps the factor it had: a failed calculation leaves nothing half-made to
        // be accepted later.
        Message(status == 2 ? u"Calculation Failed:\n\nAt Least two points are required." : u"Calculation Failed");
        return false;
    }
    auto factor = std::make_unique<CEmpiricalFactor>();
    factor->SetFactors(curve, linear, rateType, normalise, compton, zeroOffset, std::move(coefficients),
                       m_pProcedure->GetUnit());
    // IsCurveModified() reports a dirty factor as changed data. That a new factor still waits to
    // be accepted is tracked by m_bCalculatedNotAccepted instead.
    factor->SetDirty(false);
    for (auto& slot : m_factors)
        if (slot && slot->m_name == curve) {
            slot = std::move(factor);
            return true;
        }
    m_factors.push_back(std::move(factor));
    return true;
}

// Makes the calculated factors permanent and hands them to the running calculation if it uses this
// model.
void CEmpiricalCurveView::OnAccept() {
    const std::u16string curve = CurveText();
    CEmpiricalFactor* factor = FactorFor(curve, true);
    if (factor && m_pProcedure) {
        // Choices clicked after the last calculation are not part of the factor, so the controls
        // go back to what is really being saved.
        ChoicesOf(*factor);
        // All factors of the model are passed on, not just the one for the curve shown.
        CEmpiricalFactor::SaveFactors(m_pProcedure->GetName(), Database(), m_factors);
        // Set before the library is saved below, so that the saved library includes it.
        m_pProcedure->m_calibrationState = 1.0f;
        if (m_pLibrary) {
            m_pLibrary->Save();
            CCalculationModule* calculation = Calculation();
            // An engine working with another model keeps its factors.
            if (calculation && calculation->GetEmpiricalCalName() == m_pProcedure->GetName())
                calculation->SetEmpiricalCalFactors(0, m_pProcedure->GetName(), m_factors);
            // The edits to the standards are now stored, so a revert has no need to reload the
            // libraries.
            m_bLibrariesChanged = false;
        }
        m_nResult = kResultConfirmed;
    }
    m_bCalculatedNotAccepted = false;
    UpdateControls();
}

// Brings the current curve's standards up to the values in their files and recalculates. Factors
// that rest on outdated values for their own element are dropped, so those curves need a
// calculation of their own.
void CEmpiricalCurveView::OnReloadAndRecalculate() {
    if (!Ask(u"You have chosen to ReCalulate, which updates\nthe standards with the latest values.\n\n"
             u"This May affect the Calibration for other Curves.\n\nIf Affected, they will need to be ReCalculated\n"
             u"Do you want to do this?"))
        return;
    // Runs from the end, so that erasing an entry does not shift those still to be visited. It
    // must come before the update below, which makes the values equal and would hide the
    // differences.
    for (int i = static_cast<int>(m_factors.size()) - 1; i >= 0; --i)
        if (m_factors[i] && CompareStandards(m_factors[i]->m_name, true, false))
            m_factors.erase(m_factors.begin() + i);
    CompareStandards(CurveText(), false, true);
    m_bLibrariesChanged = true;
    reloadAllowed_ = true;
    AfterPointsChanged();
}

// Returns to the saved state: the libraries are reloaded only if standards were edited, the
// factors are read again in any case, and Replot() then shows the choices that belong to them.
void CEmpiricalCurveView::OnRevert() {
    if (m_bLibrariesChanged) ReloadLibraries();
    ReadFactorsFromDatabase();
    Replot();
    UpdateControls();
}

void CEmpiricalCurveView::OnBack() {
    if (ConfirmDiscardCalculation()) return;
    // The graph is left empty; the next show fills it again through RefreshPage().
    for (int s = 0; s < 3; ++s) {
        graph_->SetSeriesX(nullptr, 0, s);
        graph_->SetSeriesY(nullptr, 0, s);
    }
    if (m_pContainer) m_pContainer->ShowPage(kCalibrationPage, true);
}

// Offers the procedure's standards that are not yet on the curve, adds those chosen and
// recalculates.
void CEmpiricalCurveView::OnAddPoints() {
    CFactorSetCurve* curve = CurrentCurve();
    if (!m_pProcedure || !curve) return;
    std::vector<std::u16string> offered;
    for (int i = 0; i < m_pProcedure->GetNumberOfFactorSetSteps(); ++i)
        if (CFactorSetStep* step = m_pProcedure->GetFactorSetStep(i); step && !curve->IsStepAssociated(step))
            offered.push_back(step->GetName());
    std::optional<std::vector<std::u16string>> chosen;
    // A function set here takes the place of the dialog and returns the same kind of answer.
    if (m_chooseStandards) {
        chosen = m_chooseStandards(offered);
    } else {
        // The standard list dialog, shown also when it has nothing to offer.
        CCalStdSelection dialog(this);
        dialog.m_inputNames = offered;
        if (dialog.DoModal() == QDialog::Accepted) chosen = dialog.m_selectedNames;
    }
    // No value means the dialog was cancelled. An empty list is still an answer and goes on to the
    // recalculation.
    if (!chosen) return;
    for (const std::u16string& name : *chosen)
        if (CFactorSetStep* step = m_pProcedure->FindFactorSetStep(name, -1)) {
            curve->AddAssociatedFactorStep(step);
            m_bLibrariesChanged = true;
        }
    AfterPointsChanged();
}

void CEmpiricalCurveView::OnDeletePoint() {
    chartDirty_ = true;
    CFactorSetCurve* curve = CurrentCurve();
    if (selected_ >= 0 && selected_ < static_cast<int>(plot_.points.size()) && plot_.points[selected_].standard >= 0 &&
        curve) {
        // Removal goes by the standard's position in the curve, not by the plot index, because the
        // plotted points are sorted by assay. Later positions shift down by one, and the rebuild
        // in AfterPointsChanged() renumbers the points.
        curve->RemoveAssociatedFactorStepAt(plot_.points[selected_].standard);
        m_bLibrariesChanged = true;
        AfterPointsChanged();
    }
    selected_ = -1;
}

void CEmpiricalCurveView::OnChoiceChanged() { UpdateControls(); }

// Lets the user edit the selected standard's file and then replaces the step's assays with what
// the file holds. The curve is recalculated only after the edit was confirmed.
void CEmpiricalCurveView::EditStandardComposition() {
    CFactorSetCurve* curve = CurrentCurve();
    if (selected_ < 0 || selected_ >= static_cast<int>(plot_.points.size()) || !curve || CurveText().empty()) return;
    const CurvePoint point = plot_.points[selected_];
    CFactorSetStep* step = point.standard >= 0 ? curve->GetAssociatedFactorStep(point.standard) : nullptr;
    if (!step) return;
    // The dialog edits an existing file, so a standard without one gets a message instead.
    if (!FileExists(StandardFilePath(context_.settingsFolder, step->GetName()))) {
        Message(context_.String(761));
        return;
    }
    // As with the standard list, a function set here replaces the dialog; true means the file has
    // been written.
    const bool stored = m_editComposition ? m_editComposition(step->GetName(), point.x, point.y)
                                          : RunCompositionDialog(context_, this, *step, point.x, point.y);
    if (!stored) return;
    const StandardFile file = ReadStandardFile(context_.settingsFolder, step->GetName());
    if (file.readFailed) Message(u"Read asy2 file failed");
    // The old assays go first, so an element that was removed in the file does not linger in the
    // step.
    step->RemoveAllAssays();
    bool added = false;
    // Concentrations within 1e-9 of zero stand for elements the standard does not contain and add
    // no assay.
    for (const StandardAssay& a : file.elements)
        if (std::fabs(a.concentration) > 1e-9) {
            step->AddAssay(CAssay(a.symbol, NonNegative(a.concentration), a.error));
            added = true;
        }
    if (added) {
        m_bLibrariesChanged = true;
        m_bCalculatedNotAccepted = true;
    }
    // The factor has to be recalculated from the new assays before Replot() draws it.
    RecalculateCurve();
    Replot();
    selected_ = -1;
    UpdateButtons();
}

// Compares the assays in memory with the standards' files. With stopAtFirst, a difference counts
// only for the curve's own element and ends the search; without it, any element makes the result
// true. With update, the steps also take over the file's values.
bool CEmpiricalCurveView::CompareStandards(const std::u16string& curveName, bool stopAtFirst, bool update) {
    // Old marks are cleared on a full comparison, so that records_ shows this run's result alone.
    if (!stopAtFirst)
        for (DATA_POINT& r : records_) r.changed = false;
    CFactorSetCurve* curve = m_pProcedure ? m_pProcedure->FindFactorSetCurve(curveName) : nullptr;
    if (!curve) return false;
    const bool current = plat::EqualsNoCase(curveName, CurveText());
    bool differs = false;
    const int count = curve->GetNumberOfAssociatedFactorSteps();
    // The curve on the page is walked through records_, whose index leads to the step, so a
    // difference can be marked on its point. Any other curve has no records here and is walked
    // through its associated steps.
    const int rows = current ? static_cast<int>(records_.size()) : count;
    for (int r = 0; r < rows; ++r) {
        CFactorSetStep* step = nullptr;
        if (current) {
            if (records_[r].index < 0 || records_[r].index >= count) continue;
            step = curve->GetAssociatedFactorStep(records_[r].index);
        } else {
            step = curve->GetAssociatedFactorStep(r);
        }
        if (!step) continue;
        const StandardFile file = ReadStandardFile(context_.settingsFolder, step->GetName());
        // A standard without a file has nothing to be compared with and counts as unchanged.
        if (!file.exists) continue;
        if (file.readFailed) Message(u"Read asy2 file failed");
        for (const StandardAssay& slot : file.elements) {
            double concentration = 0.0, error = 0.0;
            int index = -1;
            const bool has = step->GetAssayForElement(slot.symbol, concentration, error, kEmpiricalMode, &index);
            // Zero for both values means the file has no such element. An update removes the
            // step's assay for it, but this is not reported as a difference. The position is
            // looked up afresh for each element, so a removal does not upset the next one.
            if (slot.concentration == 0.0 && slot.error == 0.0) {
                if (update && has) step->RemoveAssayAt(index);
                continue;
            }
            const double fileC = NonNegative(slot.concentration), fileE = NonNegative(slot.error);
            // An assay the step lacks counts as 0: a file value of 5.2 differs by 5.2 then, and by
            // 0.2 from a stored 5.0. Both sides are held at zero or above, so -0.3 and 0 are
            // equal.
            const double d1 = std::fabs(fileC - (has ? NonNegative(concentration) : 0.0));
            const double d2 = std::fabs(fileE - (has ? NonNegative(error) : 0.0));
            if (d1 > 1e-6 || d2 > 1e-6) {
                // Curves carry the name of their element, so the curve name is compared with the
                // symbol. Another element's change never marks the point.
                if (plat::EqualsNoCase(slot.symbol, curveName)) {
                    differs = true;
                    if (current && r < static_cast<int>(records_.size())) records_[r].changed = true;
                    if (stopAtFirst) return true;
                } else if (!stopAtFirst) {
                    differs = true;
                }
            }
            if (update && (d1 > 1e-6 || d2 > 1e-6)) {
                if (CAssay* assay = has ? step->GetAssay(index) : nullptr) {
                    // Concentration and error are taken over separately, so a part that agrees
                    // within 1e-6 keeps its stored value.
                    if (d1 > 1e-6) assay->m_concentration = fileC;
                    if (d2 > 1e-6) assay->m_error = fileE;
                } else {
                    step->AddAssay(CAssay(slot.symbol, fileC, fileE));
                }
            }
        }
    }
    return differs;
}

// Without a name the question is about the curve in the box. A dirty factor answers it at once;
// otherwise the standards decide.
bool CEmpiricalCurveView::IsCurveModified(const std::u16string* name) {
    const std::u16string curve = name ? *name : CurveText();
    if (curve.empty()) return false;
    if (CEmpiricalFactor* f = FactorFor(curve, false); f && f->IsDirty()) return true;
    // The files were compared when the curve was last built; the enable rules read no file.
    if (!name || plat::EqualsNoCase(curve, CurveText())) return standardsDiffer_;
    return CompareStandards(curve, true, false);
}

// Sets the delete and add buttons and the status text from the selection, the curve and the last
// build, then leaves the rest to UpdateButtons(). It has to follow a replot, as the status depends
// on standardsDiffer_.
void CEmpiricalCurveView::UpdateControls() {
    deletePoint_->setEnabled(selected_ >= 0);
    bool canAdd = false;
    if (CFactorSetCurve* curve = CurrentCurve()) {
        for (int i = 0; i < m_pProcedure->GetNumberOfFactorSetSteps() && !canAdd; ++i) {
            CFactorSetStep* step = m_pProcedure->GetFactorSetStep(i);
            double c = 0, e = 0;
            // One standard outside the curve that has an assay for the curve's element is enough,
            // and the loop stops there.
            canAdd = step && !curve->IsStepAssociated(step) &&
                     step->GetAssayForElement(curve->GetName(), c, e, kEmpiricalMode);
        }
    }
    addPoints_->setEnabled(canAdd);
    status_->setText(IsCurveModified() ? QStringLiteral("Curve Data Modified") : QStringLiteral("Up To Date"));
    UpdateButtons();
}

// Calculate is available when the curve has no factor or the controls differ from it: with a
// linear factor, clicking quadratic enables the button and clicking linear again disables it.
void CEmpiricalCurveView::UpdateButtons() {
    ChoicesFromControls();
    const CEmpiricalFactor* factor = FactorFor(CurveText(), false);
    const bool differs = !factor || factor->m_normaliseToTotal != m_bNormalise || factor->m_rateType != rateType_ ||
                         factor->m_linear != linearFit_ || factor->m_zeroOffset != m_bZeroOffset ||
                         factor->m_compton != m_bCompton;
    calculate_->setEnabled(differs);
    accept_->setEnabled(m_bCalculatedNotAccepted);
    reload_->setEnabled(reloadAllowed_);
}

// Opens the libraries again and finds the same procedure by name, which discards edits held in
// memory.
void CEmpiricalCurveView::ReloadLibraries() {
    // The name is copied before the pointer is cleared. Clearing it early means that a failure
    // below leaves no pointer into the old library.
    const std::u16string name = m_pProcedure ? m_pProcedure->GetName() : std::u16string();
    m_pProcedure = nullptr;
    CCalibrationModule* module = CalibrationModule();
    if (!module) return;
    const CalibrationLibraries found = OpenCalibrationLibraries(*module, context_.settingsFolder);
    // A missing library leaves the page without a model.
    if (!found.BothFound()) {
        Message(found.missing.front());
        return;
    }
    m_pLibrary = module->GetCalibrationProcedureLibrary();
    m_pProcedure = m_pLibrary->GetFactorSetProcedure(name);
    // The procedure was just taken from the reopened library, so its shots have to be brought in
    // again from the shot library.
    if (m_pProcedure) m_pProcedure->UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), kEmpiricalMode);
}

// Gives the folder and name the next export starts from. Without a current mode both stay empty.
void CEmpiricalCurveView::GetExportLocation(std::u16string& folder, std::u16string& name) {
    folder.clear();
    name.clear();
    QelPtr<QelMode> mode = context_.CurrentMode();
    if (!mode) return;
    std::u16string stored;
    bool autoName = true;
    GetStringProperty(mode.Get(), u"EmpCurveExportLoc", stored);
    GetBoolProperty(mode.Get(), u"EmpCurveExportAutoGenName", autoName);
    std::u16string data = context_.dataFolder;
    if (!data.empty() && (data.back() == u'\\' || data.back() == u'/')) data.pop_back();
    const std::u16string defaultFolder = data + u"\\CalibrationSummary\\";
    const std::u16string generated = GeneratedExportName(m_pProcedure ? m_pProcedure->GetName() : u"", CurveText());
    if (stored.empty()) {
        folder = defaultFolder;
        name = generated;
        return;
    }
    SplitPath(stored, folder, name);
    // A stored folder that no longer exists is replaced by the default one, or by the data folder
    // if there is no procedure.
    if (folder.empty() || !FolderExists(folder)) folder = m_pProcedure ? defaultFolder : data;
    // With automatic naming the stored name is ignored and only its folder is kept.
    if (autoName || name.empty()) name = generated;
}

// Replaces the name with the one to write. Automatic naming takes a free name without asking;
// otherwise an existing file needs a Yes, and any other answer returns false.
bool CEmpiricalCurveView::ResolveExportFileName(const std::u16string& folder, std::u16string& name) {
    bool autoName = true;
    if (QelPtr<QelMode> mode = context_.CurrentMode()) GetBoolProperty(mode.Get(), u"EmpCurveExportAutoGenName", autoName);
    std::u16string base = name;
    const std::size_t dot = base.rfind(u'.');
    // The extension is cut off and .csv is put on later, so curve.txt becomes curve.csv. A dot in
    // first place is not taken for an extension.
    if (dot != std::u16string::npos && dot > 0) base.resize(dot);
    // Joining an empty name just makes sure of the closing separator, which NextFreeExportName()
    // expects.
    const std::u16string dir = JoinExportPath(folder, u"");
    if (autoName) {
        name = NextFreeExportName(dir, base, [](const std::u16string& path) { return FileExists(path); });
        return true;
    }
    name = base + u".csv";
    if (FileExists(dir + name) &&
        context_.Ask(this, context_.String(142), {}, gui::MB_YESNO | gui::MB_ICONWARNING) != gui::IDYES)
        return false;
    return true;
}

// Folder and name are stored as one path, which GetExportLocation() splits again. The mode itself
// is saved by the caller.
void CEmpiricalCurveView::SaveExportLocation(const std::u16string& folder, const std::u16string& name) {
    if (QelPtr<QelMode> mode = context_.CurrentMode())
        SetStringProperty(mode.Get(), u"EmpCurveExportLoc", JoinExportPath(folder, name));
}

void CEmpiricalCurveView::SaveAutoGenName(bool on) {
    if (QelPtr<QelMode> mode = context_.CurrentMode()) SetBoolProperty(mode.Get(), u"EmpCurveExportAutoGenName", on);
}

// Returns false when there are no points or the file could not be written; OnExportCurve() tells
// the two cases apart.
bool CEmpiricalCurveView::WriteExport(const std::u16string& path, const std::vector<CurvePoint>& points) {
    if (points.empty()) return false;
    CurveExportSettings settings;
    settings.model = m_pProcedure ? m_pProcedure->GetName() : u"";
    settings.curve = CurveText();
    settings.normalized = m_bNormalise;
    settings.compton = m_bCompton;
    const CEmpiricalFactor* factor = FactorFor(settings.curve, false);
    settings.zeroOffset = factor && factor->m_zeroOffset;
    settings.linear = linearFit_;
    settings.rateText = rateText_;
    std::vector<std::u16string> standards;
    if (CFactorSetCurve* curve = CurrentCurve())
        for (int j = 0; j < curve->GetNumberOfAssociatedFactorSteps(); ++j)
            if (CFactorSetStep* step = curve->GetAssociatedFactorStep(j)) standards.push_back(step->GetName());
    if (!WriteTextFile(path, BuildCurveCsv(settings, standards, points), false)) return false;
    // Remembered only after a successful write, so a failed export does not change where the next
    // one starts.
    SaveExportLocation(exportFolder_, exportName_);
    if (QelPtr<QelMode> mode = context_.CurrentMode()) mode->Save();
    return true;
}

// Builds the curve again for the export with the factor's own choices, so choices clicked but not
// calculated do not reach the file.
void CEmpiricalCurveView::OnExportCurve() {
    if (!BuildCurve(true, false) || !exportWanted_) return;
    // Checked before the write result, because a curve without points also counts as not written
    // and would get the wrong message.
    if (plot_.points.empty()) {
        Message(u"The curve has no points: nothing was exported.");
        return;
    }
    if (!exportWritten_) {
        Message(u"The curve could not be written to\n" + lastExportPath_, gui::MB_ICONWARNING);
        return;
    }
    if (context_.mainDialog) context_.mainDialog->SetStatusText(context_.String(764) + u" " + lastExportPath_);
}

// Fills in the file name page and switches to it. The answer is not awaited here: RefreshPage()
// picks it up when this page is shown again.
void CEmpiricalCurveView::OnBrowseExportFile() {
    // The settings container's name input page, when no one linked another.
    if (!m_pFileInput && m_pContainer)
        m_pFileInput = dynamic_cast<CDirFileInputDlg*>(m_pContainer->Page(CDirFileInputDlg::kPageIndex));
    // Still null if the container has no page of this type at that index; the button then does
    // nothing.
    if (!m_pFileInput) return;
    std::u16string folder, name;
    GetExportLocation(folder, name);
    bool autoName = true;
    if (QelPtr<QelMode> mode = context_.CurrentMode()) GetBoolProperty(mode.Get(), u"EmpCurveExportAutoGenName", autoName);
    m_pFileInput->m_bAutoGenerate = autoName;
    m_pFileInput->m_strGeneratedName =
        m_pProcedure ? GeneratedExportName(m_pProcedure->GetName(), CurveText()) : std::u16string();
    m_pFileInput->m_strTitle = context_.String(756);
    m_pFileInput->m_strPrompt = context_.String(766) + u":";
    m_pFileInput->m_strName = name;
    m_pFileInput->m_strFolder = folder;
    m_pFileInput->m_nMode = CDirFileInputDlg::kModeFileExport;
    m_pFileInput->m_pOwner = this;
    // Preset to cancelled, so leaving the page without confirming saves nothing.
    m_pFileInput->m_nResult = kResultCancelled;
    m_nPendingAction = kExportFileAction;
    if (m_pContainer) m_pContainer->ShowPage(CDirFileInputDlg::kPageIndex, true);
}
