// The library loading page (page 27): which of the four grade libraries (the standard and three
// user libraries) take part in matching, by a preset or one by one, with the number of grades
// that selects; stored as the current mode's "gradelibrary" values on "Сохранить" only. The preset
// and the four library checks are the page's bindings.
#pragma once
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelPtr.h"
#include "pages/PageContext.h"
#include "pages/SetupPage.h"
#include <string>
#include <vector>

class QLabel;

class CLoadLibView : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 27;
    static constexpr int kDialogId = 212;
    static constexpr int kHubPage = 1;
    enum Control {
        kTitle = 1044,
        kAll = 1036,
        kFactory = 1037,
        kOwn = 1038,
        kCount = 1043,
        kSave = 1020,
        kBack = 1021,
    };
    static constexpr int kLibraryButtons[4] = {1039, 1040, 1041, 1042};
    static constexpr const char16_t* kSection = u"gradelibrary";
    static constexpr const char16_t* kKeys[4] = {u"Standard", u"User1", u"User2", u"User3"};
    static constexpr const char16_t* kSelectKey = u"SelectInd";
    // The tramp-element library's kind.
    static constexpr int kTrampLibrary = 3;

    CLoadLibView(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void SelectLibrarySet(int index);
    int ApplyLibrarySelection();
    // Refreshes the count text; the count.
    int UpdateCountText();
    void OnPreset(int index);
    void OnLibrary();
    void OnSave() override;
    void OnBack() override;

    int SelectionIndex() const { return selection_; }
    const std::vector<GradeLibraryEntry>& Entries() const { return entries_; }

private:
    void LoadLibraryList();
    void ExchangeLibraryChecks(bool save);
    bool SaveLibrarySettings();
    void Modified();
    QString Noun(int count) const;

    QelPtr<QelGradeLibraryList> list_;
    std::vector<GradeLibraryEntry> entries_;
    int selection_ = 0;
    bool modified_ = false;
    QLabel* count_ = nullptr;
};
