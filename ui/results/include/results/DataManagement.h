// Data management (settings page 22, dialog 1084): the export page, the multi-print page and the
// print setup page under one tab bar; both day lists are rebuilt whenever the page is shown.
#pragma once
#include "pages/DataPage.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"

class CExportData;
class CMultiPrint;
class CPrintSetup;
class QTabBar;

class CDataManagement final : public CSetupBaseFormView, public DataPageUser {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 1084;
    static constexpr int kPageIndex = 22;
    static constexpr int kTabControl = 1184;
    static constexpr int kFrame = 1188;
    static constexpr int kExportTemplate = 720;

    explicit CDataManagement(const PageContext& context, QWidget* parent = nullptr);

    void SetDataPage(CDataPage* page) override;
    void ShowCurrentTab();
    QTabBar* Tabs() const { return tabs_; }
    CExportData* ExportPage() const { return export_; }
    CMultiPrint* MultiPrint() const { return multiPrint_; }
    CPrintSetup* PrintSetup() const { return printSetup_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePages();

    const PageContext& context_;
    QTabBar* tabs_;
    QWidget* frame_;
    CExportData* export_;
    CMultiPrint* multiPrint_;
    CPrintSetup* printSetup_;
};
