// Making a page's controls.
#include "pages/PageMakers.h"
#include "pages/EditField.h"
#include "pages/SetupBaseFormView.h"
#include "platform/gui/Controls.h"
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace page {

// Returns the widget it was given, so that setting the id can sit inside a larger expression.
QWidget* Tagged(QWidget* widget, int id) {
    plat::gui::SetControlId(widget, id);
    return widget;
}

// The box gets its own layout here because the group versions of Radio and Check add their control
// to group->layout(). With a null outer layout the box comes back unplaced and without a parent,
// and the caller must place it.
QGroupBox* Group(QBoxLayout* layout, int id, const QString& caption, Qt::Orientation orientation) {
    auto* group = Tag(new QGroupBox(caption), id);
    group->setFont(CSetupBaseFormView::SetupFont16());
    if (orientation == Qt::Vertical)
        new QVBoxLayout(group);
    else
        new QHBoxLayout(group);
    if (layout) layout->addWidget(group);
    return group;
}

namespace {

// The widget must already have the group as its parent: a group without a layout then still owns
// it, but nothing positions it.
template <typename W> W* InGroup(QGroupBox* group, W* widget) {
    widget->setFont(CSetupBaseFormView::SetupFont16());
    if (group->layout()) group->layout()->addWidget(widget);
    return widget;
}

// Unlike InGroup this leaves the font alone. With a null layout the widget comes back without a
// parent.
template <typename W> W* InLayout(QBoxLayout* layout, W* widget) {
    if (layout) layout->addWidget(widget);
    return widget;
}

} // namespace

QRadioButton* Radio(QGroupBox* group, int id, const QString& text) {
    return InGroup(group, Tag(new QRadioButton(text, group), id));
}

// Created without a parent; Qt gives it one once the layout belongs to a widget. Radios exclude
// each other by parent, so two sets under one parent need separate boxes.
QRadioButton* Radio(QBoxLayout* layout, int id, const QString& text) {
    return InLayout(layout, Tag(new QRadioButton(text), id));
}

QGroupBox* RadioGroup(QBoxLayout* layout, int id, const QString& caption,
                      std::initializer_list<std::pair<int, QString>> radios, Qt::Orientation orientation) {
    QGroupBox* group = Group(layout, id, caption, orientation);
    for (const auto& [radioId, text] : radios) Radio(group, radioId, text);
    return group;
}

QCheckBox* Check(QGroupBox* group, int id, const QString& text) {
    return InGroup(group, Tag(new QCheckBox(text, group), id));
}

QCheckBox* Check(QBoxLayout* layout, int id, const QString& text) {
    return InLayout(layout, Tag(new QCheckBox(text), id));
}


// The unit label takes column 2 only when there is a unit, and a labelId of 0 leaves the label
// without an id.
QLineEdit* EditRow(QGridLayout* grid, int row, const QString& label, int editId, const std::u16string& prompt,
                   const QString& unit, int labelId) {
    auto* text = new QLabel(label);
    if (labelId) Tagged(text, labelId);
    QLineEdit* edit = Tag(CreateEditField(nullptr, prompt), editId);
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row, 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit), row, 2);
    return edit;
}

QLineEdit* EditRow(QFormLayout* form, const QString& label, int editId, const std::u16string& prompt) {
    QLineEdit* edit = Tag(CreateEditField(nullptr, prompt), editId);
    form->addRow(new QLabel(label), edit);
    return edit;
}

QDateEdit* DatePicker(int id) {
    auto* edit = Tag(new QDateEdit, id);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    edit->setLocale(russian);
    edit->setFont(CSetupBaseFormView::SetupFont16());
    edit->setCalendarPopup(true);
    // Must follow setCalendarPopup(true), since Qt returns no calendar widget while the popup is
    // off.
    edit->calendarWidget()->setLocale(russian);
    // Year first whatever the locale; the sample text in the width below has the same shape, so
    // change both together.
    edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // The whole date beside the drop-down arrow.
    edit->setMinimumWidth(QFontMetrics(CSetupBaseFormView::SetupFont16()).horizontalAdvance(QStringLiteral("0000/00/00")) + 48);
    return edit;
}

} // namespace page
