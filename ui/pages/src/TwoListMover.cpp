// Moving numbered items between a list to choose from and a list of the chosen.
#include "pages/TwoListMover.h"
#include <QAbstractButton>
#include <QListWidget>
#include <algorithm>

// Moves item numbers between two vectors and shows each vector in a list widget. Move takes the
// element at the selected row, appends it to the other vector, rebuilds both lists and then tells
// the owner. Row n of a list stands for element n of its vector, so SetLists, which changes just
// the vectors, needs a Refill after it. The buttons follow the selection through FollowSelection.
TwoListMover::TwoListMover(QListWidget* available, QListWidget* applied, QAbstractButton* apply,
                           QAbstractButton* withdraw, Describe describe, std::function<void()> changed, QObject* parent)
    : QObject(parent), availableList_(available), appliedList_(applied), apply_(apply), withdraw_(withdraw),
      describe_(std::move(describe)), changed_(std::move(changed)) {
    connect(available, &QListWidget::currentRowChanged, this, [this] { FollowSelection(); });
    connect(applied, &QListWidget::currentRowChanged, this, [this] { FollowSelection(); });
    connect(apply, &QAbstractButton::clicked, this, [this] { Apply(); });
    connect(withdraw, &QAbstractButton::clicked, this, [this] { Withdraw(); });
}

void TwoListMover::SetLists(std::vector<int> available, std::vector<int> applied) {
    available_ = std::move(available);
    applied_ = std::move(applied);
}

void TwoListMover::Fill(QListWidget* list, const std::vector<int>& items, const Describe& describe) {
    // Keeps clear and setCurrentRow from running FollowSelection on a half-filled list; Refill
    // calls it once at the end.
    const QSignalBlocker block(list);
    list->clear();
    for (int item : items) list->addItem(describe ? describe(item) : QString::number(item));
    if (list->count() > 0) list->setCurrentRow(0);
}

void TwoListMover::Refill() {
    Fill(availableList_, available_, describe_);
    Fill(appliedList_, applied_, describe_);
    FollowSelection();
}

void TwoListMover::FollowSelection() {
    apply_->setEnabled(availableList_->isEnabled() && availableList_->currentRow() >= 0);
    withdraw_->setEnabled(appliedList_->isEnabled() && appliedList_->currentRow() >= 0);
}

void TwoListMover::Move(QListWidget* source, std::vector<int>& from, std::vector<int>& to) {
    const int row = source->currentRow();
    // Checked against the vector too, because after SetLists without Refill the widget can have
    // more rows than the vector.
    if (row < 0 || row >= static_cast<int>(from.size())) return;
    const int item = from[static_cast<std::size_t>(row)];
    to.push_back(item);
    from.erase(std::find(from.begin(), from.end(), item));
    Refill();
    // Called last, so the callback finds vectors, lists and buttons in their new state.
    if (changed_) changed_();
}

void TwoListMover::SetEnabled(bool enabled) {
    availableList_->setEnabled(enabled);
    appliedList_->setEnabled(enabled);
    apply_->setEnabled(enabled);
    withdraw_->setEnabled(enabled);
    // The buttons were just enabled outright; this turns off the one whose list has no selected
    // row.
    if (enabled) FollowSelection();
}
