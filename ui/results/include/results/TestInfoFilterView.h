// The test-information search filter (page 10): a text for each of the 16 test-information fields
// that the data page's search requires, kept in the current mode's "user" settings.
#pragma once
#include "pages/SetupPage.h"
#include <array>
#include <string>

class QLineEdit;

class CTestInfoFilterView final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 728;
    static constexpr int kPageIndex = 10;
    static constexpr int kFieldCount = 16;
    enum Control { kSave = 1178, kBack = 1179, kReset = 1180 };
    // The edit of field n (1-based): 1166..1173 for 1..8, 1174..1177 and 1181..1184 for 9..16.
    static int EditId(int field);

    CTestInfoFilterView(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;
    void LoadFields();
    void SaveFields();
    void OnReset();
    void OnBack() override;

private:
    std::array<QLineEdit*, kFieldCount> edits_{};
};
