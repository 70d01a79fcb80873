// The analytical pass/fail page (settings page 29): how a measured sample is judged against
// grades (off, always compared, passed or failed against one chosen grade, optionally with a
// suggested grade), the chosen grade and, when the system allows it, the carry-over of the
// grade's match limit and beam times into the current mode.
#pragma once
#include "interfaces/QelGradeLibraryManager.h"
#include "pages/SetupPage.h"

class QLabel;

class CAnalyticalPassFailOptionsDlg final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 29;
    static constexpr int kDialogId = 713;
    static constexpr int kChoiceGroup = 1698;
    static constexpr int kPassFail = 1696;
    static constexpr int kSuggested = 1703;
    static constexpr int kAlwaysCompare = 1702;
    static constexpr int kOff = 1697;
    static constexpr int kGradeGroup = 1132;
    static constexpr int kLibraryLabel = 1699;
    static constexpr int kNameLabel = 1700;
    static constexpr int kLibraryTitle = 1701;
    static constexpr int kGradeName = 1051;
    static constexpr int kChooseGrade = 3;
    static constexpr int kBack = 1;
    static constexpr int kRequestChoosing = 3;
    static constexpr int kEditorPage = 23;
    static constexpr int kSelectionPage = 25;
    static constexpr int kHubPage = 1;

    CAnalyticalPassFailOptionsDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    // Stores the choice and the grade, then shows the grade-library hub (page 1).
    void OnBack() override;
    void RefreshPage() override { EnterPage(); }

    // A grade the user chose on the other pages, as the entry takes it: the library's title and
    // the grade shown, the grade stored and, with the flags, its file's values carried over.
    void TakeGradeChoice(const std::u16string& libraryFileText, const std::u16string& gradeName, bool matchThreshold,
                         bool sortTime);
    void ApplyPassFailGrade();
    // Carries the grade file's match limit and beam times into the current mode; false when
    // nothing was carried (no flag, no mode, no grade, no file or a file that does not load).
    bool ApplyGradeFileSettings(const std::u16string& libraryFileText, const std::u16string& gradeName,
                                bool matchThreshold, bool sortTime);
    const GradeLibraryInfo& LibraryInfo() const { return library_; }
    std::u16string ShownGrade() const;

private:
    QelPtr<QelMode> ActiveMode() const;
    void OnChoice();
    // The shown choice, or the given one, into the system; false without an active mode.
    bool ApplyPassFailMode();
    bool ApplyPassFailMode(int choice);
    enum Choice { kChoiceOff, kChoicePassFail, kChoiceSuggested, kChoiceAlways };
    // The stored grade and its library's title, shown.
    void ReadSelectedGrade();
    void OnChooseGrade();
    QelPtr<QelGradeLibraryList> LibraryList() const;
    void FillLibraryInfo(const std::u16string& fileText);
    template <typename T> T* Find(int id) const;

    GradeLibraryInfo library_;
    bool matchThreshold_ = false;
    bool sortTime_ = false;
    QLabel* libraryTitle_;
    QLabel* gradeName_;
};
