// List-box and combo lines for the result-group editor.
#include "results/WidgetLines.h"

namespace {

QString ToQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQt(const QString& text) {
    // utf16() points into the QString's own buffer, so the units are copied here; passing the size
    // keeps a zero character inside the text.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

} // namespace

int ListWidgetLines::Add(const std::u16string& text, int id) {
    auto* item = new QListWidgetItem(ToQt(text));
    // The id travels in the item itself, so it stays with its line when lines above are removed;
    // Id() reads it back by the same role.
    item->setData(Qt::UserRole, id);
    list_.addItem(item);
    return list_.count() - 1;
}

std::u16string ListWidgetLines::Text(int index) const {
    const QListWidgetItem* item = list_.item(index);
    return item ? FromQt(item->text()) : std::u16string();
}

void ListWidgetLines::RemoveAt(int index) {
    const bool selected = Selected() == index;
    // takeItem() hands the item to the caller, who must delete it, and gives null for a row
    // outside the list, which delete accepts. The selection is asked first because taking the item
    // can move the current row.
    delete list_.takeItem(index);
    // As a list box does: the selection goes with its line, no neighbour takes it over.
    if (selected) {
        list_.clearSelection();
        list_.setCurrentRow(-1);
    }
}

int ListWidgetLines::Id(int index) const {
    const QListWidgetItem* item = list_.item(index);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

int ComboBoxLines::Add(const std::u16string& text, int id) {
    combo_.addItem(ToQt(text), id);
    return combo_.count() - 1;
}

std::u16string ComboBoxLines::Text(int index) const {
    return index >= 0 && index < combo_.count() ? FromQt(combo_.itemText(index)) : std::u16string();
}

int ComboBoxLines::Id(int index) const {
    // Without the range check a bad index would give an empty QVariant, whose toInt() is 0 and
    // could pass for an id.
    return index >= 0 && index < combo_.count() ? combo_.itemData(index).toInt() : -1;
}
