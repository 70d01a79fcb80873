// Two list boxes of numbered items, one of items to choose from and one of the chosen, with a
// ">>" and a "<<" button between them. A move appends the selected item to the end of the other
// list (the chosen keep the order they were added in), refills both lists with the first entry
// selected and reports the change. A button works only while its list has a selection.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QListWidget;

class TwoListMover : public QObject {
    Q_OBJECT
public:
    using Describe = std::function<QString(int item)>;

    TwoListMover(QListWidget* available, QListWidget* applied, QAbstractButton* apply, QAbstractButton* withdraw,
                 Describe describe, std::function<void()> changed, QObject* parent = nullptr);

    void SetLists(std::vector<int> available, std::vector<int> applied);
    const std::vector<int>& Available() const { return available_; }
    const std::vector<int>& Applied() const { return applied_; }
    // Both lists from the items, each non-empty one on its first entry; the buttons follow.
    void Refill();
    void Apply() { Move(availableList_, available_, applied_); }
    void Withdraw() { Move(appliedList_, applied_, available_); }
    // All four controls.
    void SetEnabled(bool enabled);

private:
    void Move(QListWidget* source, std::vector<int>& from, std::vector<int>& to);
    void FollowSelection();
    static void Fill(QListWidget* list, const std::vector<int>& items, const Describe& describe);

    QListWidget* availableList_;
    QListWidget* appliedList_;
    QAbstractButton* apply_;
    QAbstractButton* withdraw_;
    Describe describe_;
    std::function<void()> changed_;
    std::vector<int> available_;
    std::vector<int> applied_;
};
