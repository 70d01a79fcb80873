// The export template editor (dialog 721, main page 6): which fields and elements an export
// holds and in which order, separators, units, level and element/compound options, flags, and the
// templates themselves (add, delete, choose the current one).
#pragma once
#include "pages/ExportCustomizePage.h"
#include "pages/PageContext.h"
#include "results/ExportHelper.h"

class CK73Button;
class QCheckBox;
class QComboBox;
class QListWidget;

class CExportCustom final : public CExportCustomizePage, public CExportHelper {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 721;
    // "Имя шаблона не может быть пустым."
    static constexpr int kEmptyTemplateName = 9620;
    enum Control {
        kExportedFields = 1014,
        kUnexportedFields = 1015,
        kFieldRight = 1021,
        kFieldLeft = 1022,
        kFieldAllRight = 1029,
        kFieldAllLeft = 1030,
        kFieldUp = 1027,
        kFieldDown = 1028,
        kExportedElements = 1016,
        kAvailableElements = 1013,
        kElementRight = 1023,
        kElementLeft = 1024,
        kElementAllRight = 1031,
        kElementAllLeft = 1032,
        kElementUp = 1025,
        kElementDown = 1026,
        kShowMore = 1920,
        kSeparator = 1918,
        kDecimalSeparator = 1921,
        kUnits = 9058,
        kLevelOption = 9060,
        kElementCompound = 9059,
        kUnicode = 1096,
        kExportName = 1106,
        kAutoInclude = 1097,
        kAutoExclude = 1099,
        kNominal = 1919,
        kPassFail = 1102,
        kErrorColumn = 1105,
        kTemplate = 1005,
        kAdd = 1019,
        kDelete = 1020,
        kSave = 1051,
        kCancel = 1052,
    };

    CExportCustom(const PageContext& context, QWidget* parent = nullptr);

    void ShowTemplateControls() override;
    void RefreshTemplate();
    void StoreTemplate();
    bool IsModified() const { return modified_; }
    // Elements: the selected lines of source, from the last one up, to the end of destination.
    static void MoveSelectedFromLast(QListWidget& source, QListWidget& destination);

private:
    void UpdateFieldButtons();
    void UpdateElementButtons();
    void OnTemplateChosen();
    void OnAdd();
    void OnDelete();
    void OnSeparatorChanged();
    // Asks string 700 when edits are pending; false on Cancel.
    bool OfferToStore();
    CK73Button* MakeButton(int id, const char* text);
    QCheckBox* MakeCheck(int id, const char* text);
    QComboBox* MakeCombo(int id);

    const PageContext& context_;
    QListWidget* exported_;
    QListWidget* unexported_;
    QListWidget* elements_;
    QListWidget* available_;
    QCheckBox* showMore_;
    QComboBox* separator_;
    QComboBox* decimal_;
    QComboBox* units_;
    QComboBox* level_;
    QComboBox* compound_;
    QComboBox* template_;
    QCheckBox* unicodeCheck_;
    QCheckBox* exportNameCheck_;
    QCheckBox* autoInclude_;
    QCheckBox* autoExclude_;
    QCheckBox* nominal_;
    QCheckBox* passFail_;
    QCheckBox* errorColumn_;
};
