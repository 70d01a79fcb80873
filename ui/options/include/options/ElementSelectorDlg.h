// A small setup page that lists the elements the engine works with, with check boxes, and keeps
// the symbols ticked at the last "ОК" as its selection. Whoever opens it sets the selection first
// and reads it when the page has gone back.
#pragma once
#include "pages/ElementSelection.h"
#include "pages/SetupPage.h"
#include <string>
#include <vector>

class QListWidget;

class CElementSelectorDlg final : public CSetupPage, public ElementSelection {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 32;
    static constexpr int kDialogId = 671;
    static constexpr int kList = 1165;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    CElementSelectorDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    // The symbols checked at the last "ОК", in list order; empty at first.
    const std::vector<std::u16string>& Selection() const override { return selection_; }
    void SetSelection(std::vector<std::u16string> selection) override { selection_ = std::move(selection); }

private:
    void OnOk();
    void FillList();

    QListWidget* list_;
    std::vector<std::u16string> selection_;
};
