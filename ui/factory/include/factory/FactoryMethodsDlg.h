// The factory page of calibration methods: lists the methods of a mode with the active one, and
// makes another active, adds a copy, deletes one or gives it a new name. Names are typed on the
// text entry page; the add or rename finishes when this page is entered again.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <set>
#include <string>

class CK73Button;
class QComboBox;
class QLabel;
class QListWidget;
class TextEntryPage;

class CFactoryMethodsDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 33;
    static constexpr int kDialogId = 11608;
    static constexpr int kFactoryMenuPage = 5;
    static constexpr int kTextEntryPage = 36;
    enum Control {
        kModeList = 2064,
        kActiveMethod = 1007,
        kMethodList = 1359,
        kSelectButton = 1360,
        kAddButton = 1361,
        kDeleteButton = 1362,
        kRenameButton = 1363,
        kBackButton = 1226,
    };
    enum Action { kNoAction = 0, kAddAction = 1, kRenameAction = 2 };

    // Which buttons a selection allows: none without one; add always; select unless it is the
    // active method; rename unless another method names it as its alternate; delete unless it is
    // method 0 or such an alternate.
    struct Buttons {
        bool select = false;
        bool add = false;
        bool remove = false;
        bool rename = false;
    };
    static Buttons ButtonsFor(bool selected, const std::u16string& name, int id, const std::u16string& active,
                              const std::set<int>& alternates);

    CFactoryMethodsDlg(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget* control) override;

    void OnSelect();
    void OnAdd();
    void OnDelete();
    void OnRename();
    void OnBack();

    int ModeId() const { return modeId_; }
    const std::u16string& ActiveMethod() const { return activeName_; }
    // The text entry page; the settings container's page 36 when unset.
    TextEntryPage* m_pTextInput = nullptr;

private:
    void FillModes();
    void FillMethods();
    void ShowActive();
    void UpdateButtons();
    void BeginNameEntry(Action action);
    void FinishAdd(const std::u16string& text);
    void FinishRename(const std::u16string& text);
    void Message(int id);
    TextEntryPage* TextInput();
    std::u16string SelectedName() const;

    const PageContext& context_;
    int modeId_ = -1;
    std::u16string activeName_;
    std::u16string sourceName_;
    std::set<int> alternates_;
    bool filling_ = false;

    QComboBox* modes_ = nullptr;
    QLabel* active_ = nullptr;
    QListWidget* methods_ = nullptr;
    CK73Button* select_ = nullptr;
    CK73Button* add_ = nullptr;
    CK73Button* delete_ = nullptr;
    CK73Button* rename_ = nullptr;
};
