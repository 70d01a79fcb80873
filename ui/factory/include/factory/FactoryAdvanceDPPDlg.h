// The advanced DPP and PDB/PCB settings page (settings page 13), entered after the engineer
// password: the DPP's pulse shaping, pile-up and background values, and the boards' 30-word
// settings block read from the instrument on entry and written back on save. The fields are
// bindings: every one is checked before any is written; the DPP values need no board read, the
// board's block does.
#pragma once
#include "interfaces/QelFactoryHardware.h"
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <cstdint>
#include <optional>

class QComboBox;
class QLineEdit;

class CFactoryAdvanceDPPDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 13;
    static constexpr int kDialogId = 1078;
    static constexpr int kFactoryMenuPage = 5;
    static constexpr int kEngineerPassword = 8;
    enum Control {
        kParameterCombo = 1263, kFlatTopCombo = 1405, kWidthResetCombo = 1406, kRiseTimeCut = 1407,
        kFastPeakingTime = 1408, kFastFlatTop = 1409, kFastWidthCut = 1413, kPeakingTimeCombo = 1253,
        kThreshold = 1256, kSlopeCombo = 1254, kPileUp = 1410, kBackgroundEnergy = 1412,
        kPowerSerial = 1650, kPdbSerial = 1651, kSpeedLow = 1652, kSpeedMedium = 1653, kSpeedHigh = 1654,
        kOffsetLow = 1655, kOffsetMedium = 1656, kOffsetHigh = 1657, kTemperatureOffset = 1658, kIdleTime = 1660,
        kTubeTypeCombo = 1661, kAnodeCombo = 1260, kDetectorCombo = 1262, kSystemIdCombo = 1271,
        kSaveButton = 1, kBackButton = 2,
    };

    // Bits 0-2 (maker) and 13-15 (kind) of a board word.
    static int GetDppWordLowField(std::int16_t word);
    static int GetDppWordHighField(std::int16_t word);
    static std::int16_t SetDppWordLowField(std::int16_t word, int value);
    static std::int16_t SetDppWordHighField(std::int16_t word, int value);

    CFactoryAdvanceDPPDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    // False, with its message, when nothing was written.
    bool OnSave();

    const std::optional<PdbSettingsBlock>& BlockRead() const { return read_; }

private:
    void Declare();
    void FillBoard(const PdbSettingsBlock& block);
    // The combos' choices put into the block; false, with its message, when the board was not
    // written.
    bool WriteBoard();
    QComboBox* Combo(int control) const;
    QLineEdit* Field(int control) const;

    const PageContext& context_;
    ServiceSettingStore store_;
    BindingSet bindings_;
    // What the save writes to the board: the block read, with the words typed.
    PdbSettingsBlock block_;
    bool boardWritten_ = false;
    // The block read on entry; none when the read failed, and then nothing is written.
    std::optional<PdbSettingsBlock> read_;
    int unlistedSystemId_ = 0;
    int unlistedTubeType_ = 0;
};
