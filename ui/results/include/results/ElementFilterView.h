// The element search filter (page 9): rows of an element with an optional minimum and maximum
// concentration that the data page's search requires, kept in the "user" settings of the mode
// they were loaded for.
#pragma once
#include "interfaces/QelMode.h"
#include "interfaces/QelPtr.h"
#include "pages/SetupPage.h"
#include <string>

class CK73Button;
class QLineEdit;
class QTableWidget;

class CElementFilterView final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 727;
    static constexpr int kPageIndex = 9;
    enum Control {
        kAdd = 1019,
        kSave = 1020,
        kBack = 1021,
        kReset = 1022,
        kDelete = 1051,
        kList = 1165,
        kElementEdit = 1180,
        kMinimumEdit = 1181,
        kMaximumEdit = 1182,
        kUnitNote = 1122,
    };

    CElementFilterView(const PageContext& context, QWidget* parent = nullptr);

    // Loads the rows the first time and whenever another mode than theirs is current.
    bool EnterPage() override;
    // Add is enabled iff the three edits make a new, sound row.
    bool ValidateEntry();
    void AddEntry();
    void OnDelete();
    void OnReset();
    // Writes the rows into the mode they were loaded for.
    void SaveList();
    void LoadList();
    void OnBack() override;

    QTableWidget* List() const { return list_; }
    // A bound as the row keeps it: empty for none; false when the text is no number.
    static bool ReadBound(const std::u16string& text, double& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SizeColumns();
    void AppendRow(const std::u16string& symbol, const std::u16string& minimum, const std::u16string& maximum);

    QTableWidget* list_ = nullptr;
    QLineEdit* element_ = nullptr;
    QLineEdit* minimum_ = nullptr;
    QLineEdit* maximum_ = nullptr;
    CK73Button* add_ = nullptr;
    CK73Button* delete_ = nullptr;
    QelPtr<QelMode> loadedMode_;
    bool loaded_ = false;
};
