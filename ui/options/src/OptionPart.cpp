// Parts of option pages.
#include "options/OptionPart.h"
#include "platform/gui/Controls.h"
#include <QBoxLayout>
#include <QGroupBox>
#include <QRadioButton>

// Base for parts of option pages, with its own context, store and bindings instead of those of a
// full page. Its helpers build groups and radio buttons under control ids, and SetCaption later
// finds them again by those ids.
COptionPart::COptionPart(const PageContext& context, int templateId, QWidget* parent)
    : CSetupBaseFormView(templateId, 0, 0, parent), context_(context), store_(context),
      bindings_(*this, store_, context) {}

QGroupBox* COptionPart::AddGroup(QBoxLayout* layout, int id, const QString& caption) {
    auto* group = new QGroupBox(caption);
    plat::gui::SetControlId(group, id);
    group->setFont(SetupFont16());
    // The layout installs itself on the group; AddRadio relies on it through group->layout().
    new QVBoxLayout(group);
    layout->addWidget(group);
    return group;
}

QRadioButton* COptionPart::AddRadio(QGroupBox* group, int id, const QString& text) {
    auto* radio = new QRadioButton(text, group);
    plat::gui::SetControlId(radio, id);
    radio->setFont(SetupFont16());
    group->layout()->addWidget(radio);
    return radio;
}

void COptionPart::SetCaption(int id, int stringId) {
    const QString text = QString::fromStdU16String(context_.String(stringId));
    // The id is tried as a group first, then as a radio button; any other control is left alone.
    if (auto* group = plat::gui::FindControl<QGroupBox>(this, id))
        group->setTitle(text);
    else if (auto* radio = plat::gui::FindControl<QRadioButton>(this, id))
        radio->setText(text);
}
