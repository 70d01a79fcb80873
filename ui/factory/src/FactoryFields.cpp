// The factory pages' field helpers.
#include "factory/FactoryFields.h"
#include "pages/PageText.h"
#include "pages/K73Button.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QHBoxLayout>
#include <cmath>

namespace factory {

double FieldNumber(const QString& text) { return ReadNumber(text).value_or(0.0); }

bool FieldInteger(const QString& text, long long& value) {
    const std::optional<double> number = ReadNumber(text);
    value = 0;
    if (!number) return true;
    if (std::fabs(*number) > 9.0e15) return false;
    value = static_cast<long long>(std::trunc(*number));
    return true;
}

CK73Button* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new CK73Button(parent);
    plat::gui::SetControlId(button, id);
    button->setText(text);
    button->setMinimumHeight(40);
    return button;
}

QHBoxLayout* ButtonRow(CK73Button* back, CK73Button* save, QWidget* left) {
    auto* row = new QHBoxLayout;
    if (left) row->addWidget(left);
    row->addStretch(1);
    row->addWidget(back);
    row->addWidget(save);
    return row;
}

} // namespace factory
