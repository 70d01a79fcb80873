// Placeholder setup page.
#include "shell/EmptySetupPage.h"
#include <QLabel>
#include <QVBoxLayout>

CEmptySetupPage::CEmptySetupPage(int templateId, int pageNumber, const QString& title, QWidget* parent)
    : CSetupBaseFormView(templateId, 0, 0, parent), pageNumber_(pageNumber), title_(title) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(pageNumber >= 0 ? QStringLiteral("%1 (%2)").arg(title).arg(pageNumber) : title, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
