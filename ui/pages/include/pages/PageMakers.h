// The makers of a page's controls: each gets its id as its object name (the id code and tests
// find it by); group boxes and their radios take the setup pages' font.
#pragma once
#include <QString>
#include <Qt>
#include <initializer_list>
#include <string>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QDateEdit;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace page {

// The widget with its id.
QWidget* Tagged(QWidget* widget, int id);
template <typename W> W* Tag(W* widget, int id) {
    Tagged(widget, id);
    return widget;
}

// A group box with the id and caption, added to layout when one is given; the radios and
// checks made into it stack under each other (Qt::Vertical) or stand in a row.
QGroupBox* Group(QBoxLayout* layout, int id, const QString& caption, Qt::Orientation orientation = Qt::Vertical);
// A group box (as Group) holding one radio per id and text, in that order.
QGroupBox* RadioGroup(QBoxLayout* layout, int id, const QString& caption,
                      std::initializer_list<std::pair<int, QString>> radios, Qt::Orientation orientation = Qt::Vertical);
// A radio button added to the group's own layout.
QRadioButton* Radio(QGroupBox* group, int id, const QString& text);
// A radio button added to the layout (null: to none).
QRadioButton* Radio(QBoxLayout* layout, int id, const QString& text);
// A check box added to the group's own layout, or to the layout.
QCheckBox* Check(QGroupBox* group, int id, const QString& text);
QCheckBox* Check(QBoxLayout* layout, int id, const QString& text);
// An edit field (its on-screen keyboard shows the prompt above what is typed) in a grid row:
// the label in column 0 (with labelId when not 0), the edit in 1, the unit in 2 when given.
QLineEdit* EditRow(QGridLayout* grid, int row, const QString& label, int editId, const std::u16string& prompt,
                   const QString& unit = {}, int labelId = 0);
// The same as a row of a form.
QLineEdit* EditRow(QFormLayout* form, const QString& label, int editId, const std::u16string& prompt);
// A date picker in the setup font: the date as digits ("2026/12/27", whatever the system's
// language) beside its drop-down arrow, and a Russian calendar.
QDateEdit* DatePicker(int id);

} // namespace page
