// Shared parts of the trend pages.
#include "results/TrendPages.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "pages/TextPrompt.h"
#include "results/ItemHelpers.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include <QLabel>
#include <algorithm>

namespace {
constexpr int kTitleString = 742;
constexpr int kPromptString = 744;
constexpr int kExistsString = 745;
constexpr int kEmptyString = 746;
constexpr int kDeleteQuestion = 747;
constexpr int kBuiltInString = 748;
} // namespace

QLabel* MakePageLabel(int id, const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    plat::gui::SetControlId(label, id);
    label->setFont(font);
    return label;
}

QComboBox* MakePageCombo(int id, const QFont& font) {
    auto* combo = new QComboBox;
    plat::gui::SetControlId(combo, id);
    combo->setFont(font);
    return combo;
}

CK73Button* MakePageButton(QWidget* parent, int id, const QString& text, const QFont& font, int width) {
    auto* button = new CK73Button(parent);
    button->setText(text);
    plat::gui::SetControlId(button, id);
    // The given width is only a lower bound: with width 60 and a text 80 pixels wide, the minimum
    // becomes max(60, 104) = 104.
    button->setMinimumSize(std::max(width, QFontMetrics(font).horizontalAdvance(text) + 24), 40);
    return button;
}

// Entries that cannot be read, hold no object or offer no QelNamedItem are skipped, so positions
// in the result can differ from those in the collection. A null collection or a failed count gives
// an empty list.
std::vector<std::pair<QelPtr<QelObject>, std::u16string>> NamedItems(QelCollection* collection) {
    std::vector<std::pair<QelPtr<QelObject>, std::u16string>> items;
    int count = 0;
    if (!collection || collection->GetCount(&count) < 0) return items;
    for (int i = 0; i < count; ++i) {
        plat::Variant item;
        if (collection->GetItem(i, &item) < 0 || item.vt != plat::VT_UNKNOWN || !item.punkVal) continue;
        auto* object = static_cast<QelObject*>(item.punkVal);
        const QelPtr<QelNamedItem> named = QueryNamedItem(object);
        if (!named) continue;
        plat::BSTR name = nullptr;
        named->GetName(&name);
        // A null name becomes an empty text, so the object still gets its place in the list.
        items.emplace_back(QelPtr<QelObject>::Share(object), name ? std::u16string(name) : std::u16string());
        plat::SysFreeString(name);
    }
    return items;
}

// Gives null for an entry that was added without an object, and for an index outside the combo,
// since both yield an empty QVariant.
QelObject* ComboObject(const QComboBox& combo, int index) {
    return static_cast<QelObject*>(combo.itemData(index).value<void*>());
}

// The entry stores a bare pointer and holds no reference, so the caller has to keep the object in
// a QelPtr for as long as the entry exists.
void AddComboObject(QComboBox& combo, const std::u16string& text, QelObject* object) {
    combo.addItem(QString::fromStdU16String(text), QVariant::fromValue(static_cast<void*>(object)));
}

int AskSaveChanges(const PageContext& context, QWidget* parent, int stringId) {
    return context.Ask(parent, context.String(stringId), u"", plat::gui::MB_YESNOCANCEL);
}

// Asks again until the name is usable or the prompt is cancelled; name is written only when the
// result is true.
bool AskNewTemplateName(const PageContext& context, QWidget* parent, const QComboBox& combo, std::u16string& name) {
    for (;;) {
        const std::optional<std::u16string> entered =
            PromptForText(parent, context.String(kTitleString), context.String(kPromptString));
        if (!entered) return false;
        const std::u16string& text = *entered;
        bool exists = false;
        // Placeholder entries take part in the comparison too: while the filter combo shows NONE,
        // the name "none" is refused as existing.
        for (int i = 0; i < combo.count(); ++i)
            exists = exists || plat::EqualsNoCase(combo.itemText(i).toStdU16String(), text);
        if (exists) {
            context.Ask(parent, context.String(kExistsString), u"", plat::gui::MB_OK);
        } else if (text.empty()) {
            context.Ask(parent, context.String(kEmptyString), u"", plat::gui::MB_OK);
        } else {
            name = text;
            return true;
        }
    }
}

// The reference goes into listed before the combo gets the bare pointer. Selecting the entry by
// setCurrentIndex does not emit activated, so the caller has to update its own current object and
// fields.
void AddListedObject(QComboBox& combo, std::vector<QelPtr<QelObject>>& listed, const std::u16string& name,
                     QelObject* object) {
    listed.push_back(QelPtr<QelObject>::Share(object));
    AddComboObject(combo, name, object);
    combo.setCurrentIndex(combo.count() - 1);
}

// Calls remove only after OK. Any negative result, including the E_POINTER the pages return when
// nothing is current, shows the same message and yields false, so the caller leaves its lists
// alone.
bool AskAndDelete(const PageContext& context, QWidget* parent, const std::function<plat::HRESULT()>& remove) {
    if (context.Ask(parent, context.String(kDeleteQuestion), u"", plat::gui::MB_OKCANCEL) != plat::gui::IDOK) return false;
    if (remove() < 0) {
        context.Ask(parent, context.String(kBuiltInString), u"", plat::gui::MB_OK);
        return false;
    }
    return true;
}
