// The user list (setup page 8): the stored accounts with their levels, and who may add, edit and
// delete which account by the level of the logged-in user.
#pragma once
#include "pages/SetupBaseFormView.h"
#include "interfaces/QelSystem.h"
#include <string>
#include <vector>

class QTreeWidget;
class CK73Button;

class CUserManagementView : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kDialogId = 729;
    static constexpr int kList = 1165;
    static constexpr int kAddButton = 1019;
    static constexpr int kDeleteButton = 1051;
    static constexpr int kEditButton = 1052;
    static constexpr const char16_t* kDefaultAdmin = u"admi";

    struct Rights {
        bool edit;
        bool remove;
    };
    // What the logged-in user may do with one selected account (found: whether the store has it).
    static Rights RightsFor(int loginLevel, const std::u16string& loginName, const std::u16string& account,
                            bool found, int accountLevel);

    CUserManagementView(int ignored, QWidget* parent = nullptr);

    void OnInitialUpdate();
    void Refresh();
    void UpdateButtons();
    void OnDelete();
    void CreateDefaultAdmin();

    const std::u16string& SelectedUserName() const { return selectedName_; }
    const std::vector<std::u16string>& UserNames() const { return names_; }
    QTreeWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::u16string> SelectedNames() const;
    Rights RightsOf(const std::u16string& name) const;

    QelSystem* system_ = nullptr;
    std::vector<std::u16string> names_;
    std::u16string selectedName_;
    QTreeWidget* list_;
    CK73Button* add_;
    CK73Button* delete_;
    CK73Button* edit_;
};
