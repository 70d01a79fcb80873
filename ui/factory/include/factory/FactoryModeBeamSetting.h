// The factory page of mode activation and beams: one row per beam of each factory mode, ten rows
// a page, with the beam's on-check, its tube voltage, current, filter and background. Save
// switches modes and beams on or off and writes the exposures to the system service. The rows are
// one binding: every changed number is checked before anything is written.
#pragma once
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <string>
#include <vector>

class CK73Button;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

class CFactoryModeBeamSetting : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 20;
    static constexpr int kDialogId = 1082;
    static constexpr int kFactoryMenuPage = 5;
    static constexpr int kSaveButton = 1020;
    static constexpr int kNextButton = 1019;
    static constexpr int kBackButton = 1021;
    static constexpr int kRowsPerPage = 10;
    static constexpr int kMaxBeams = 5;
    // Every beam of every factory mode has its row: 21 modes of up to five beams.
    static constexpr int kMaxRows = 21 * kMaxBeams;
    // Created controls count up from these, one range each, wide enough for every row.
    static constexpr int kFirstFilterId = 4203;
    static constexpr int kFirstCheckId = kFirstFilterId + kMaxRows;
    static constexpr int kFirstEditId = kFirstCheckId + kMaxRows;       // three a row
    static constexpr int kFirstStaticId = kFirstEditId + 3 * kMaxRows;  // two a row

    // What a row's position in its mode makes of it.
    struct RowFlags {
        bool firstBeam = false;
        bool pairedFirstBeam = false;
        bool ownCheck = false;
    };
    static RowFlags FlagsOf(int modeId, int beam, bool smartBeam, bool thirdBeam);
    // The state Save gives a beam from the first beam's check, the row's own check and the state
    // of the beam before it.
    static bool SavedState(int modeId, int beam, bool smartBeam, bool thirdBeam, bool firstCheck, bool ownCheck,
                           bool previousState);
    // The filter numbers offered: from 0 on the embedded platform, else 1; to 7 with eight
    // filters, else 5.
    static std::vector<int> FilterNumbers(bool embedded, bool eightFilters);
    // The name shown for a beam of a mode.
    static std::u16string RowName(const std::u16string& caption, int beam, bool smartBeam, bool thirdBeam);

    CFactoryModeBeamSetting(const PageContext& context, QWidget* parent = nullptr);

    bool EnterPage() override;
    // False, with its message, when a number was refused or a write failed.
    bool OnSave();
    void OnNext();
    void OnBack();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int CurrentPage() const { return page_; }
    int PageCount() const { return rows_.empty() ? 1 : (RowCount() + kRowsPerPage - 1) / kRowsPerPage; }
    // The row of that mode and beam, -1 for none.
    int RowOf(int modeId, int beam) const;

private:
    struct Row {
        int modeId = 0;
        int beam = 0;
        bool smartBeam = false;
        bool thirdBeam = false;
        RowFlags flags;
        bool remembered = false;
        CK73Button* check = nullptr;
        QLabel* name = nullptr;
        QLabel* number = nullptr;
        QLineEdit* voltage = nullptr;
        QLineEdit* current = nullptr;
        QComboBox* filter = nullptr;
        QLineEdit* background = nullptr;
    };

    void BuildRows();
    void AddRow(Row row);
    void Declare();
    void Load();
    // The rows' states and the changed numbers (three a row: voltage, current, background).
    bool WriteBeams(const std::vector<bool>& changed);
    // Fixes each column's width to what its widest widget on any page needs.
    void KeepColumns();
    void Show();
    QelSystem* System() const;

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    std::vector<Row> rows_;
    bool built_ = false;
    int page_ = 0;
    QGridLayout* grid_ = nullptr;
};
