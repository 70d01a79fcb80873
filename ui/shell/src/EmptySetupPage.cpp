// A setup page not built yet: its caption alone.
#include "shell/EmptySetupPage.h"
#include <QLabel>
#include <QVBoxLayout>

CEmptySetupPage::CEmptySetupPage(int templateId, int pageNumber, const QString& title, QWidget* parent)
    : CSetupBaseFormView(templateId, 0, 0, parent), pageNumber_(pageNumber), title_(title) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
