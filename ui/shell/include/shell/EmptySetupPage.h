// A setup page that a later part of the system fills: until then it shows its caption (from the
// string table) and nothing else.
#pragma once
#include "pages/SetupBaseFormView.h"
#include <QString>

class CEmptySetupPage : public CSetupBaseFormView {
    Q_OBJECT
public:
    CEmptySetupPage(int templateId, int pageNumber, const QString& title, QWidget* parent = nullptr);
    int PageNumber() const { return pageNumber_; }
    QString Title() const { return title_; }

private:
    int pageNumber_;
    QString title_;
};
