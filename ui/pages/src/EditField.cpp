// Text fields of the pages.
#include "pages/EditField.h"
#include <QLineEdit>

namespace {
// Makes line edits through a replaceable maker; when none is set or it returns null, a plain
// QLineEdit shows the prompt as its tooltip.
EditFieldMaker& Maker() {
    static EditFieldMaker maker;
    return maker;
}
} // namespace

void SetEditFieldMaker(EditFieldMaker maker) { Maker() = std::move(maker); }

QLineEdit* CreateEditField(QWidget* parent, const std::u16string& prompt) {
    if (const EditFieldMaker& make = Maker())
        if (QLineEdit* field = make(parent, prompt)) return field;
    auto* field = new QLineEdit(parent);
    field->setToolTip(QString::fromStdU16String(prompt));
    return field;
}
