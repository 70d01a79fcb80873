// What the search filter and trend pages share: their controls, the items of the outside
// collections with their names, the unsaved-changes question and the prompt for a new name.
#pragma once
#include "interfaces/QelCollection.h"
#include "interfaces/QelPtr.h"
#include "pages/PageContext.h"
#include <QComboBox>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CK73Button;
class QLabel;

// The pages' controls: a static text, a drop-down list and a touch button (at least width wide
// and as wide as its text needs), each with its control id and the font.
QLabel* MakePageLabel(int id, const QString& text, const QFont& font);
QComboBox* MakePageCombo(int id, const QFont& font);
CK73Button* MakePageButton(QWidget* parent, int id, const QString& text, const QFont& font, int width = 48);

// The objects of a collection that have a name, with their names, in order.
std::vector<std::pair<QelPtr<QelObject>, std::u16string>> NamedItems(QelCollection* collection);
// The object kept as a combo entry's item data (null when none).
QelObject* ComboObject(const QComboBox& combo, int index);
void AddComboObject(QComboBox& combo, const std::u16string& text, QelObject* object);
// Asks the question (Yes/No/Cancel) with the string of that id; an ID* answer.
int AskSaveChanges(const PageContext& context, QWidget* parent, int stringId);
// Adds the entry for a new object, keeps the object listed and selects the entry.
void AddListedObject(QComboBox& combo, std::vector<QelPtr<QelObject>>& listed, const std::u16string& name,
                     QelObject* object);
// Asks whether to delete (OK/Cancel) and runs remove; a refusal (negative) is a built-in one and
// says so. True when it was deleted.
bool AskAndDelete(const PageContext& context, QWidget* parent, const std::function<plat::HRESULT()>& remove);
// Prompts until the name is new to the combo (letter case ignored) and not empty; false on Cancel.
bool AskNewTemplateName(const PageContext& context, QWidget* parent, const QComboBox& combo, std::u16string& name);
