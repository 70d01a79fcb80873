// The user display preferences page: for the current mode the grade comparison, nominal chemistry,
// detection limits and their N-sigma; for all modes which elements results show and in which
// order, the date format, the results table's font size and whether start-up skips the login.
// Loaded on every entry, written on "Сохранить".
#pragma once
#include "pages/SetupPage.h"
#include <QString>
#include <functional>
#include <string>
#include <vector>

class CK73Button;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

class CCustomDisplayDlg final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 21;
    static constexpr int kDialogId = 1083;
    static constexpr int kShowLod = 1243;
    static constexpr int kBypassLogin = 1244;
    static constexpr int kShowGradeComp = 1245;
    static constexpr int kReset = 1246;
    static constexpr int kShowNominal = 1247;
    static constexpr int kByAtomicNumber = 1265;
    static constexpr int kDateUs = 1266;
    static constexpr int kDateEurope = 1267;
    static constexpr int kByConcentration = 1865;
    static constexpr int kCustomOrder = 1866;
    static constexpr int kNSigma = 1928;
    static constexpr int kFontSize = 2061;
    static constexpr int kHiddenList = 1864;
    static constexpr int kShownList = 1166;
    static constexpr int kToShown = 1861;
    static constexpr int kToHidden = 1860;
    static constexpr int kUp = 1862;
    static constexpr int kDown = 1863;
    static constexpr int kTrendSetup = 1021;
    static constexpr int kCompound = 9059;
    static constexpr int kTrendingSetupPage = 43;
    static constexpr int kCompoundSetupPage = 46;
    // The main dialog repaints its pages (the results table takes the new font size).
    static constexpr unsigned kRepaintPagesMessage = 0x417;

    CCustomDisplayDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void RefreshPage() override { Load(); }
    void OnSave() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    // The items of a mode's element text ("Fe;Ni;"): each one followed by ";", none when the text
    // starts with ";".
    static std::vector<std::u16string> ModeTextElements(const std::u16string& text);
    // The symbols in atomic-number order ("LE" as 99, "Cl+Br" as 200), each once; 13 reads "Al".
    static std::vector<std::u16string> SortedByAtomicNumber(const std::vector<std::u16string>& symbols);

private:
    void Load();
    void LoadElementLists(QelMode* mode);
    void AddElement(QelMode* mode, const std::u16string& symbol);
    void BindFields();
    // A bool property of the mode shown in box, or the box as it is in a mode without the
    // grade comparison.
    SettingRef ModeFlag(const char16_t* name, bool fallback, int box);
    // A text setting of the display ("General", "User1"), shown and stored through the two.
    SettingRef Text(const char16_t* key, std::function<void(plat::Variant&, const std::u16string&)> show,
                    std::function<std::u16string(const plat::Variant&)> store);
    void SaveNSigma(const QString& text);
    void StoreElementLists(QelMode* mode);
    bool LodFree() const;
    void UpdateMoveButtons();
    void OnReset();
    void Tell(int stringId);

    QRadioButton* order_[3];
    QListWidget* hidden_;
    QListWidget* shown_;
    CK73Button* toShown_;
    CK73Button* toHidden_;
    CK73Button* up_;
    CK73Button* down_;
    CK73Button* compound_;

    // Set on entry from the current mode.
    bool gradeOffered_ = false;
    bool sixElementMode_ = false;
    bool mode19_ = false;
    // The mode's LOD policy (its value 38) and the font-size key last loaded or saved.
    int lodPolicy_ = 0;
    QString lastFontSize_;
};
