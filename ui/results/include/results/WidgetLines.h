// The editor's lines on a dialog's controls: a list box or a combo, each line's id in Qt::UserRole
// as the other list helpers keep it.
#pragma once
#include "results/ItemListView.h"
#include <QComboBox>
#include <QListWidget>

// Lets code written against ItemListView work on a Qt list box or a combo without knowing which.
// Both adapters keep only a reference and hold no lines of their own, so the widget must outlive
// the adapter and changes show in it at once.
class ListWidgetLines final : public ItemListView {
public:
    explicit ListWidgetLines(QListWidget& list) : list_(list) {}
    void SetRedraw(bool on) override { list_.setUpdatesEnabled(on); }
    void Clear() override { list_.clear(); }
    int Add(const std::u16string& text, int id) override;
    int Count() const override { return list_.count(); }
    std::u16string Text(int index) const override;
    int Id(int index) const override;
    // A list can have a current item that is not selected, for example after its selection was
    // cleared. Such a row counts as no selection and gives -1, as an empty list does.
    int Selected() const override { return list_.currentItem() && list_.currentItem()->isSelected() ? list_.currentRow() : -1; }
    void Select(int index) override { list_.setCurrentRow(index); }
    void RemoveAt(int index) override;

private:
    QListWidget& list_;
};

class ComboBoxLines final : public ItemListView {
public:
    explicit ComboBoxLines(QComboBox& combo) : combo_(combo) {}
    void Clear() override { combo_.clear(); }
    int Add(const std::u16string& text, int id) override;
    int Count() const override { return combo_.count(); }
    std::u16string Text(int index) const override;
    int Id(int index) const override;
    int Selected() const override { return combo_.currentIndex(); }
    void Select(int index) override { combo_.setCurrentIndex(index); }
    void RemoveAt(int index) override { combo_.removeItem(index); }

private:
    QComboBox& combo_;
};
