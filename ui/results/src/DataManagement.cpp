// Data management: three pages under one tab bar.
#include "results/DataManagement.h"
#include "pages/PageFont.h"
#include "platform/gui/Controls.h"
#include "results/ExportData.h"
#include "results/MultiPrint.h"
#include "results/PrintSetup.h"
#include <QFrame>
#include <QLabel>
#include <QTabBar>

namespace {
// Stacks the export, multi-print and print setup pages in one frame and shows the one whose tab is
// current. The pages are built once and then only hidden or shown, so what they display is
// refreshed on events: the day lists whenever the whole view appears, the print options whenever
// their tab comes up.
constexpr int kTabHeight = 30;
}

CDataManagement::CDataManagement(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kTemplateId, 0, 0, parent), context_(context) {
    tabs_ = new QTabBar(this);
    plat::gui::SetControlId(tabs_, kTabControl);
    tabs_->setFont(SetupFont16());
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    // The order here fixes the tab numbers ShowCurrentTab tests: 0 export, 1 multi-print, 2 print
    // setup.
    for (int id : {521, 661, 522}) tabs_->addTab(QString::fromStdU16String(context_.String(id)));
    frame_ = new QFrame(this);
    plat::gui::SetControlId(frame_, kFrame);

    export_ = new CExportData(context_, frame_);
    plat::gui::SetControlId(export_, kExportTemplate);
    multiPrint_ = new CMultiPrint(context_, frame_);
    plat::gui::SetControlId(multiPrint_, CMultiPrint::kTemplateId);
    printSetup_ = new CPrintSetup(context_, frame_);
    plat::gui::SetControlId(printSetup_, CPrintSetup::kTemplateId);
    multiPrint_->hide();
    printSetup_->hide();
    tabs_->setCurrentIndex(0);
    // Connected last, because QTabBar already emits currentChanged when its first tab is added,
    // and ShowCurrentTab would then reach for pages not yet created.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) { ShowCurrentTab(); });
    PlacePages();
}

void CDataManagement::SetDataPage(CDataPage* page) { multiPrint_->SetDataPage(page); }

void CDataManagement::PlacePages() {
    tabs_->setGeometry(5, 5, width() - 10, kTabHeight);
    // Leaves 5 pixels on each side: with a height of 600 the frame starts at 35, is 560 high and
    // ends at 595.
    frame_->setGeometry(5, 5 + kTabHeight, width() - 10, height() - 10 - kTabHeight);
    for (QWidget* page : {static_cast<QWidget*>(export_), static_cast<QWidget*>(multiPrint_), static_cast<QWidget*>(printSetup_)})
        page->setGeometry(frame_->rect());
}

void CDataManagement::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    PlacePages();
}

void CDataManagement::ShowCurrentTab() {
    const int tab = tabs_->currentIndex();
    export_->setVisible(tab == 0);
    multiPrint_->setVisible(tab == 1);
    printSetup_->setVisible(tab == 2);
    if (tab == 2) {
        printSetup_->LoadPrintOptions();
        printSetup_->update();
    }
}

// Ends with ShowCurrentTab so that the print options are reloaded too when the view reappears on
// that tab.
void CDataManagement::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    export_->RefreshDayList();
    multiPrint_->RefreshDayList();
    ShowCurrentTab();
}
