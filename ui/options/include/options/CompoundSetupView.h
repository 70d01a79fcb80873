// The compound display setup: whether the current mode reports elements as compounds, and the
// mode's compound templates, each giving every element either itself or one compound formula
// with its conversion factor. Opened from the display settings page; "Назад" leaves for the data
// page.
#pragma once
#include "interfaces/QelCompoundDisplay.h"
#include "pages/SetupPage.h"
#include <map>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QListWidget;
class QTreeWidget;

class CCompoundSetupView final : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 46;
    static constexpr int kDialogId = 11621;
    static constexpr int kEnable = 1073;
    static constexpr int kSuppressPrompt = 1074;
    static constexpr int kTemplates = 1005;
    static constexpr int kAddTemplate = 1984;
    static constexpr int kDeleteTemplate = 1985;
    static constexpr int kRows = 1988;
    static constexpr int kOptions = 1987;
    static constexpr int kAddCompound = 1986;
    static constexpr int kSave = 1020;
    static constexpr int kBack = 1021;

    CCompoundSetupView(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void RefreshPage() override { EnterPage(); }
    void OnSave() override;
    void OnBack() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    // A row text that is the element itself: one upper-case letter, or one followed by one
    // lower-case letter, naming a known element. Any other text is a compound.
    static bool IsElementText(const std::u16string& text);
    // The number of a "CDT<n>" identifier; -1 when it is none.
    static int TemplateNumber(const std::u16string& id);
    // A row shows another text than the template in edit holds.
    bool IsModified() { return Bindings().Edited(kRows); }

private:
    void FillTemplateList();
    void LoadTemplate(const std::u16string& name);
    void FillOptions();
    void OnRowSelectionChanged();
    void OnOptionChosen();
    void ApplyOption(const std::u16string& text, double factor);
    void OnTemplateChosen(int index);
    void OnAddTemplate();
    void OnDeleteTemplate();
    void OnAddCompound();
    void SaveTemplate();
    // Asks whether to keep the edits: false on Cancel; saves on Yes.
    bool SaveChangesFirst(int stringId);
    std::u16string TemplateId(const std::u16string& name) const;
    int Tell(int stringId, unsigned type, const std::u16string& text = {});

    QComboBox* templates_;
    QTreeWidget* rows_;
    QListWidget* options_;

    QelPtr<QelCompoundDisplay> display_;
    QelPtr<QelCompoundTemplateNames> names_;
    std::set<std::u16string> symbols_;
    std::map<std::u16string, double> factors_;
    int selectedElement_ = 0;
    std::u16string editedName_;
    // Set while the page itself fills the lists, so no user choice is seen.
    bool filling_ = false;
};
