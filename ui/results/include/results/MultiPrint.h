// Multi-print (dialog 752, the data management page's second tab): prints every stored result of
// the selected days through the data page's report printer, one result a page or several.
#pragma once
#include "pages/DataPage.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>

class CK73Button;
class CResultDayList;
class CResults;
class QListWidget;
class QRadioButton;

class CMultiPrint final : public CSetupBaseFormView, public DataPageUser {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 752;
    enum Control {
        kDayList = 1093,
        kSelectAll = 1019,
        kPrint = 1904,
        kOnePerPage = 1867,
        kManyPerPage = 1266,
    };

    explicit CMultiPrint(const PageContext& context, QWidget* parent = nullptr);

    void SetDataPage(CDataPage* page) override;
    void RefreshDayList();
    void UpdateButtons();
    void PrintSelectedDays();
    void FlushMultiReport();
    CResultDayList& DayList() { return *days_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetStatus(const std::u16string& text);

    const PageContext& context_;
    QelSystem* system_ = nullptr;
    bool loaded_ = false;
    CResults* dataPage_ = nullptr;
    QListWidget* list_;
    CK73Button* print_;
    QRadioButton* onePerPage_;
    QRadioButton* manyPerPage_;
    CResultDayList* days_;
};
