// The packaging-directive page: which elements the current mode's packaging check covers (of
// those the calculation module has a region for), and the check's action level and N sigma.
// Moving an element and finishing an edit write the mode at once; a refresh writes nothing.
#pragma once
#include "options/OptionPage.h"
#include <string>

class QListWidget;

class CPackagingDirectiveSetting final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11615;
    static constexpr int kActionLevel = 1909;
    static constexpr int kNSigma = 1910;
    static constexpr int kNotCovered = 1911;
    static constexpr int kCovered = 1912;
    static constexpr int kCover = 1907;
    static constexpr int kUncover = 1908;

    CPackagingDirectiveSetting(const PageContext& context, QWidget* parent);

    void RefreshPage() override;
    // The mode's value that says whether an element is covered.
    static std::u16string CoverName(const std::u16string& element) { return u"PackagingDirective" + element; }

private:
    // Moves the selected element of one list to the other and stores whether it is covered.
    void Move(QListWidget* from, QListWidget* to, bool covered);
    void UpdateButtons();

    QListWidget* notCovered_;
    QListWidget* covered_;
};
