// The advanced DPP and PDB/PCB settings page.
#include "factory/FactoryAdvanceDPPDlg.h"
#include "pages/SettingKeys.h"
#include "pages/PageText.h"
#include "calc/CalculationModule.h"
#include "common/Elements.h"
#include "factory/FactoryFields.h"
#include "pages/PageMakers.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/PasswordPrompt.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// Indexes into PdbSettingsBlock::words. FillBoard reads the system ID from word 15 alone, while
// WriteBoard stores the chosen ID in words 15 and 5 so that the two stay equal.
constexpr int kSystemIdWord = 15;
constexpr int kSystemIdCopyWord = 5;
constexpr int kAnodeWord = 3;
constexpr int kTubeTypeWord = 2;
constexpr int kDetectorWord = 4;
// The code behind row 0 of the system ID combo. Another code gets a row of its own from FillBoard.
constexpr int kListedSystemId = 50;
// Strings 558 to 561 are formats that take the raw number. They build the text of the extra row
// for a value the combos do not list.
constexpr int kUnlistedSystemId = 558;
constexpr int kUnlistedAnode = 559;
constexpr int kUnlistedTubeType = 560;
constexpr int kUnlistedDetector = 561;
// The position here is the row in the tube type combo, so both must keep the same order: row 0
// stores 1, row 1 stores 10 and row 2 stores 3.
constexpr int kTubeTypes[] = {1, 10, 3};
// The boards' words shown in edits: (word, control, label, prompt).
struct WordField {
    int word;
    int control;
    const char16_t* label;
    // A string ID used twice: as the text given to the edit when it is made, and as the name of
    // its binding.
    int prompt;
};
// The constructor lays out rows by walking this table. A "Low" entry must be followed directly by
// its Medium and High entries, because the row takes three entries in sequence. Only the first
// one's label is shown, so the other two are left empty.
constexpr WordField kWordFields[] = {
    {0, CFactoryAdvanceDPPDlg::kPowerSerial, u"БлокПит Серно", 533},
    {14, CFactoryAdvanceDPPDlg::kPdbSerial, u"PDB Серно", 534},
    {16, CFactoryAdvanceDPPDlg::kSpeedLow, u"Скорость фильтра", 535},
    {17, CFactoryAdvanceDPPDlg::kSpeedMedium, u"", 536},
    {18, CFactoryAdvanceDPPDlg::kSpeedHigh, u"", 537},
    {22, CFactoryAdvanceDPPDlg::kOffsetLow, u"Смещение фильтра", 538},
    {23, CFactoryAdvanceDPPDlg::kOffsetMedium, u"", 539},
    {24, CFactoryAdvanceDPPDlg::kOffsetHigh, u"", 540},
    {1, CFactoryAdvanceDPPDlg::kTemperatureOffset, u"Темп.Смещение", 541},
    {28, CFactoryAdvanceDPPDlg::kIdleTime, u"Пауза", 542},
};
// The DPP values in drop-downs or edits: (control, DPP parameter, label).
struct DppField {
    // The label names the binding in Declare. The form rows carry captions of their own, so a
    // changed caption has to be changed in both places.
    int control;
    int parameter;
    const char16_t* label;
};
constexpr DppField kDppControls[] = {
    {CFactoryAdvanceDPPDlg::kThreshold, 1, u"Порог"},           {CFactoryAdvanceDPPDlg::kPeakingTimeCombo, 0, u"Время пика"},
    {CFactoryAdvanceDPPDlg::kParameterCombo, 4, u"# Парам."},  {CFactoryAdvanceDPPDlg::kFlatTopCombo, 5, u"FlatTop"},
    {CFactoryAdvanceDPPDlg::kWidthResetCombo, 6, u"СбросШирины"}, {CFactoryAdvanceDPPDlg::kRiseTimeCut, 7, u"RisetimeCut"},
    {CFactoryAdvanceDPPDlg::kFastPeakingTime, 9, u"FFВремяПика"}, {CFactoryAdvanceDPPDlg::kFastFlatTop, 10, u"FFПлоскВерх"},
    {CFactoryAdvanceDPPDlg::kFastWidthCut, 11, u"FastWidthCut"},
};
// The board's controls: enabled only over a block read from the instrument.
constexpr int kBoardCombos[] = {CFactoryAdvanceDPPDlg::kSystemIdCombo, CFactoryAdvanceDPPDlg::kAnodeCombo,
                                CFactoryAdvanceDPPDlg::kTubeTypeCombo, CFactoryAdvanceDPPDlg::kDetectorCombo};


// Selects the entry with the text, adding it at the end when there is none.
void SelectOrAdd(QComboBox* combo, const QString& text) {
    // Looking for the text first means that a second fill with the same unlisted number reuses its
    // row instead of adding a twin.
    int index = combo->findText(text);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

// Takes bits 0 to 2, which FillBoard treats as the detector's maker. For 0x4001 the result is 1.
int CFactoryAdvanceDPPDlg::GetDppWordLowField(std::int16_t word) { return static_cast<std::uint16_t>(word) & 0x7; }
// Takes bits 13 to 15, the detector's kind. The word goes through an unsigned type first, so a
// negative word brings no sign bits into the shift: 0x4001 gives 2 and 0xE001 gives 7.
int CFactoryAdvanceDPPDlg::GetDppWordHighField(std::int16_t word) { return (static_cast<std::uint16_t>(word) >> 13) & 0x7; }

// Replaces bits 0 to 2 and keeps the other thirteen. The value is cut to three bits, so 9 would be
// stored as 1 and cannot spill into the neighbouring bits.
std::int16_t CFactoryAdvanceDPPDlg::SetDppWordLowField(std::int16_t word, int value) {
    return static_cast<std::int16_t>((static_cast<std::uint16_t>(word) & ~0x7u) | (static_cast<unsigned>(value) & 0x7u));
}

// Replaces bits 13 to 15 and keeps bits 0 to 12. Setting 2 in 0x0001 gives 0x4001.
std::int16_t CFactoryAdvanceDPPDlg::SetDppWordHighField(std::int16_t word, int value) {
    return static_cast<std::int16_t>((static_cast<std::uint16_t>(word) & 0x1FFFu) |
                                     ((static_cast<unsigned>(value) & 0x7u) << 13));
}

// Builds the two groups and gives the controls their IDs, then calls Declare last, when the
// controls that the bindings name by ID exist. No instrument value is read here; that happens in
// EnterPage.
CFactoryAdvanceDPPDlg::CFactoryAdvanceDPPDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    // The combos are editable, but NoInsert keeps typed text out of the list. This matters for the
    // board combos, where WriteBoard turns row numbers into codes and an inserted row would shift
    // their meaning.
    auto combo = [this](int id, std::initializer_list<const char*> entries) {
        auto* c = new QComboBox(this);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        plat::gui::SetControlId(c, id);
        for (const char* e : entries) c->addItem(QString::fromUtf8(e));
        c->setFont(SetupFont16());
        return c;
    };
    auto* dpp = new QGroupBox(QStringLiteral("Дополн.DPP установки"), this);
    auto* dppForm = new QFormLayout(dpp);
    dppForm->addRow(QStringLiteral("# Парам."), combo(kParameterCombo, {"0", "7", "16"}));
    dppForm->addRow(QStringLiteral("FlatTop"), combo(kFlatTopCombo, {"2", "4", "16"}));
    dppForm->addRow(QStringLiteral("СбросШирины"), combo(kWidthResetCombo, {"100", "200", "1000"}));
    page::EditRow(dppForm, QStringLiteral("RisetimeCut"), kRiseTimeCut, context_.String(543));
    page::EditRow(dppForm, QStringLiteral("FFВремяПика"), kFastPeakingTime, context_.String(544));
    page::EditRow(dppForm, QStringLiteral("FFПлоскВерх"), kFastFlatTop, context_.String(545));
    page::EditRow(dppForm, QStringLiteral("FastWidthCut"), kFastWidthCut, context_.String(546));
    dppForm->addRow(QStringLiteral("Время пика"), combo(kPeakingTimeCombo, {"2", "3", "4", "5", "12", "15", "16", "19", "24"}));
    page::EditRow(dppForm, QStringLiteral("Порог"), kThreshold, context_.String(547));
    dppForm->addRow(QStringLiteral("Уклон"), combo(kSlopeCombo, {"135", "100", "160", "-120", "-140", "-180"}));
    // The two long labels stand above their fields.
    auto* pileUpLabel = new QLabel(QStringLiteral("Режим налож. интервалов (нс)"), this);
    QLineEdit* pileUp = CreateEditField(this, pileUpLabel->text().toStdU16String());
    plat::gui::SetControlId(pileUp, kPileUp);
    dppForm->addRow(pileUpLabel);
    dppForm->addRow(pileUp);
    auto* backgroundLabel = new QLabel(QStringLiteral("Режим ВычитФона Мин.Энегрия"), this);
    QLineEdit* background = CreateEditField(this, backgroundLabel->text().toStdU16String());
    plat::gui::SetControlId(background, kBackgroundEnergy);
    dppForm->addRow(backgroundLabel);
    dppForm->addRow(background);

    auto* pdb = new QGroupBox(QStringLiteral("Дополн. PDB/PCB установки"), this);
    auto* pdbForm = new QFormLayout(pdb);
    // One fixed row for the listed ID. Row 1 appears when FillBoard meets another ID, and
    // WriteBoard relies on that position.
    pdbForm->addRow(QStringLiteral("ID системы"), combo(kSystemIdCombo, {"K-7300"}));
    // FillBoard searches exactly these six rows, and WriteBoard treats rows up to 5 as symbols. A
    // longer list needs both limits changed.
    pdbForm->addRow(QStringLiteral("Анод трубки"), combo(kAnodeCombo, {"Mo", "Rh", "Pd", "Ag", "Ta", "W"}));
    pdbForm->addRow(QStringLiteral("Тип трубки"), combo(kTubeTypeCombo, {"Moxtek 40KV", "Comet  40KV", "Moxtek 50KV"}));
    // The row encodes two fields: maker 1 or 2 picks the pair, and kind 1 or 2 picks the entry
    // within it. WriteBoard reverses this by row number, so the order is fixed.
    pdbForm->addRow(QStringLiteral("Тип детектора"),
                    combo(kDetectorCombo, {"Amptek PIN", "Amptek SDD", "Moxtek PIN", "Moxtek SDD"}));
    // The three filter triplets share a row each.
    for (std::size_t i = 0; i < std::size(kWordFields);) {
        // The reference stays on the first entry of the row while the inner loop moves i on, so
        // f.label is still the right caption afterwards.
        const WordField& f = kWordFields[i];
        const bool triplet = f.control == kSpeedLow || f.control == kOffsetLow;
        auto* row = new QHBoxLayout;
        // The inner loop also advances i, which is why the outer loop has no step of its own. At
        // index 2 it takes entries 2, 3 and 4, and the next row begins at 5.
        for (std::size_t k = 0; k < (triplet ? 3u : 1u); ++k, ++i) {
            QLineEdit* field = CreateEditField(this, context_.String(kWordFields[i].prompt));
            plat::gui::SetControlId(field, kWordFields[i].control);
            row->addWidget(field);
        }
        pdbForm->addRow(QString::fromUtf16(f.label), row);
    }

    auto* save = factory::MakeButton(this, kSaveButton, QStringLiteral("Сохранить"));
    auto* back = factory::MakeButton(this, kBackButton, QStringLiteral("Назад"));
    QHBoxLayout* buttons = factory::ButtonRow(back, save);
    auto* groups = new QHBoxLayout;
    groups->addWidget(dpp, 1);
    groups->addWidget(pdb, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(groups, 1);
    page->addLayout(buttons);
    m_bUseSetupFonts = false;
    connect(save, &QAbstractButton::clicked, this, [this] { OnSave(); });
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
    });
    Declare();
}

// Ties controls to their values. The sequence carries dependencies: the calculation reload needs
// the DPP values in place, and the board write needs the word edits to have reached block_
// already.
void CFactoryAdvanceDPPDlg::Declare() {
    const PageContext* context = &context_;
    bindings_.Bind(Binding::Double(kSlopeCombo, SettingRef::FieldOf(
                                                    [context](plat::Variant& out) {
                                                        // Without a system there is no slope to show, and
                                                        // the getter reports that by returning false instead
                                                        // of offering a zero.
                                                        if (!context->system) return false;
                                                        out = plat::Variant::FromDouble(context->system->GetEnergySlope());
                                                        return true;
                                                    },
                                                    [context](const plat::Variant& value) {
                                                        double slope = 0.0;
                                                        // The slope is handled as a double on the page and
                                                        // narrowed to float for the system. A missing
                                                        // system, text that does not convert or a refused
                                                        // call makes the setter return false.
                                                        return context->system && SUCCEEDED(FromVariant(value, slope)) &&
                                                               plat::Succeeded(context->system->SetEnergySlope(static_cast<float>(slope)));
                                                    }))
                       .Named(u"Уклон"));
    for (const DppField& f : kDppControls)
        bindings_.Bind(Binding::Double(f.control, factory::DppParameter(context_, f.parameter)).Named(f.label));
    // Typed in ns, stored in s.
    bindings_.Bind(Binding::Double(kPileUp, SettingRef::SystemFloat(keys::SystemFloatPileUpTime))
                       .Scale(1.0e9).Format(u"%.2f").Range(0, 1.0e6).Named(u"Режим налож. интервалов (нс)"));
    bindings_.Bind(Binding::Double(kBackgroundEnergy, SettingRef::SystemFloat(keys::SystemFloatBackgroundEnergy))
                       .Format(u"%.2f").Range(0, 100).Named(u"Режим ВычитФона Мин.Энегрия"));
    // The calculation takes the DPP values written before it.
    CustomBinding reload;
    // This binding has no value of its own and uses its write step to initialise the engine's
    // calculation module again. A missing engine or module is not an error, so the step returns
    // true and does not fail the save.
    reload.write = [context](const QWidget&, const std::vector<bool>&) {
        if (QelEngine* engine = context->Engine())
            if (auto* module = static_cast<CCalculationModule*>(engine->GetCalculationModule())) module->Init(true, false, true);
        return true;
    };
    // No control stands for this step, so no edit could mark it as changed. It therefore asks to
    // be written regardless.
    reload.alwaysWritten = true;
    bindings_.Bind(Binding::Custom(0, std::move(reload)));
    // A word is 16 bits: a number outside 0 to 65535 is refused, not wrapped.
    for (const WordField& f : kWordFields) {
        // A local copy lets the lambdas hold the index by value, as they run long after this loop
        // has ended.
        const int word = f.word;
        bindings_.Bind(Binding::Int(f.control, SettingRef::FieldOf(
                                                   [this, word](plat::Variant& out) {
                                                       // The block stores signed words, but the page shows
                                                       // them unsigned: a stored -1 appears as 65535.
                                                       out = IntVariant(static_cast<std::uint16_t>(block_.words[word]));
                                                       return true;
                                                   },
                                                   [this, word](const plat::Variant& value) {
                                                       int number = 0;
                                                       if (FAILED(FromVariant(value, number))) return false;
                                                       // Changes just the working copy in block_; the
                                                       // instrument sees the number when WriteBoard sends
                                                       // the block. The Range below keeps the value within
                                                       // 16 bits, so 65535 goes back to -1 without loss.
                                                       block_.words[word] = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
                                                       return true;
                                                   }))
                           .Range(0, 0xFFFF).Named(context_.String(f.prompt)));
        bindings_.EnableWhen(f.control, [this] { return read_.has_value(); });
    }
    CustomBinding board;
    // One binding, attached to the system ID combo, serves the four board combos together, since
    // they are filled from and written to the same block.
    board.fill = [this](QWidget&) { FillBoard(block_); };
    board.write = [this](const QWidget&, const std::vector<bool>&) {
        // Its own message says why the board was not written.
        boardWritten_ = WriteBoard();
        // The real outcome travels in boardWritten_, which OnSave adds to its own result.
        return true;
    };
    // A change to a word edit belongs to another binding, yet it must still reach the board, so
    // this step does not wait for a combo to change.
    board.alwaysWritten = true;
    bindings_.Bind(Binding::Custom(kSystemIdCombo, std::move(board)));
    for (int control : kBoardCombos) bindings_.EnableWhen(control, [this] { return read_.has_value(); });
}

QComboBox* CFactoryAdvanceDPPDlg::Combo(int control) const { return plat::gui::FindControl<QComboBox>(this, control); }
QLineEdit* CFactoryAdvanceDPPDlg::Field(int control) const { return plat::gui::FindControl<QLineEdit>(this, control); }

// Asks for the engineer password before it touches the instrument. A refused password or a missing
// system returns false, but a failed board read does not: the page is still filled, with the board
// controls disabled because read_ is empty.
bool CFactoryAdvanceDPPDlg::EnterPage() {
    if (!AskPassword(this, kEngineerPassword)) return false;
    if (!context_.system) return false;
    // Dropped before the new read, so that a failed read cannot leave the block of an earlier
    // visit as the base for a save.
    read_.reset();
    PdbSettingsBlock block;
    QelMeasurementControl* control = context_.MeasurementControl();
    if (control && plat::Succeeded(control->ReadPdbSettings(block))) read_ = block;
    // block_ is the copy being edited and read_ the reference. A default block gives the fill
    // something to show when nothing was read.
    block_ = read_ ? *read_ : PdbSettingsBlock();
    // Comes last because the getters and the enabling conditions look at block_ and read_.
    bindings_.Fill();
    return true;
}

// Shows four words of the block in the combos. A value without a row gets an added row with its
// number, so the user sees what the board holds instead of a wrong listed entry.
void CFactoryAdvanceDPPDlg::FillBoard(const PdbSettingsBlock& block) {
    const auto& w = block.words;
    QComboBox* systemId = Combo(kSystemIdCombo);
    if (w[kSystemIdWord] == kListedSystemId) {
        systemId->setCurrentIndex(0);
    } else {
        // Kept as a number because WriteBoard gets only a row index back and does not parse the
        // formatted text.
        unlistedSystemId_ = w[kSystemIdWord];
        SelectOrAdd(systemId, Q(plat::Format(context_.String(kUnlistedSystemId).c_str(), unlistedSystemId_)));
    }
    QComboBox* anode = Combo(kAnodeCombo);
    const QString symbol = Q(ElementSymbol(w[kAnodeWord], false, false));
    int anodeIndex = -1;
    // An empty symbol is a prefix of any text and would end up selecting the last row, so the
    // search runs only when the word gave a symbol. Word 42 gives "Mo" and row 0.
    for (int i = 0; i < 6 && !symbol.isEmpty(); ++i)
        if (anode->itemText(i).startsWith(symbol)) anodeIndex = i;
    if (anodeIndex >= 0)
        anode->setCurrentIndex(anodeIndex);
    else
        SelectOrAdd(anode, Q(plat::Format(context_.String(kUnlistedAnode).c_str(), static_cast<int>(w[kAnodeWord]))));
    QComboBox* tube = Combo(kTubeTypeCombo);
    const auto listedTube = std::find(std::begin(kTubeTypes), std::end(kTubeTypes), w[kTubeTypeWord]);
    if (listedTube != std::end(kTubeTypes)) {
        // The distance from the start of the table is the row: word 10 is found at position 1 and
        // selects the Comet entry.
        tube->setCurrentIndex(static_cast<int>(listedTube - std::begin(kTubeTypes)));
    } else {
        unlistedTubeType_ = w[kTubeTypeWord];
        SelectOrAdd(tube, Q(plat::Format(context_.String(kUnlistedTubeType).c_str(), unlistedTubeType_)));
    }
    QComboBox* detector = Combo(kDetectorCombo);
    const int maker = GetDppWordLowField(w[kDetectorWord]);
    const int kind = GetDppWordHighField(w[kDetectorWord]);
    // Both fields must be 1 or 2 to have a row. Maker 2 with kind 1 gives (2 - 1) * 2 + 0 = 2, the
    // "Moxtek PIN" entry.
    if ((maker == 1 || maker == 2) && (kind == 1 || kind == 2))
        detector->setCurrentIndex((maker - 1) * 2 + (kind - 1));
    else
        SelectOrAdd(detector, Q(plat::Format(context_.String(kUnlistedDetector).c_str(), static_cast<int>(w[kDetectorWord]))));
}

bool CFactoryAdvanceDPPDlg::OnSave() {
    // Cleared first so that the success of an earlier save cannot count for this one. The return
    // below reads the flag after bindings_.Save(), whose board step sets it.
    boardWritten_ = false;
    return context_.system && bindings_.Save() && boardWritten_;
}

// Lays the four combo choices over block_, which already holds the numbers from the word edits,
// and sends the result together with the block as it was read. Words without a control on this
// page keep the values they were read with.
bool CFactoryAdvanceDPPDlg::WriteBoard() {
    // The board block is built on the block read on entry: without it the board is not written.
    if (!read_) {
        context_.Ask(this, u"Настройки PDB/PCB не прочитаны из прибора. Сохранение невозможно.", u"", plat::gui::MB_OK);
        return false;
    }
    PdbSettingsBlock& block = block_;
    const int systemIndex = Combo(kSystemIdCombo)->currentIndex();
    // Row 1 is the unlisted ID that FillBoard added, so its number comes from unlistedSystemId_.
    // With no row selected, both words stay as they are.
    if (systemIndex == 0 || systemIndex == 1) {
        const auto code = static_cast<std::int16_t>(systemIndex == 0 ? kListedSystemId : unlistedSystemId_);
        block.words[kSystemIdWord] = block.words[kSystemIdCopyWord] = code;
    }
    const int anodeIndex = Combo(kAnodeCombo)->currentIndex();
    // Rows from 6 on were added for unlisted numbers and leave the word as read. For the others
    // the symbol in the text decides: "Rh" stores 45, and a symbol that is not recognised stores
    // -1.
    if (anodeIndex <= 5) {
        const int z = ElementNumberFromSymbol(Combo(kAnodeCombo)->currentText().toStdU16String(), false, true);
        block.words[kAnodeWord] = static_cast<std::int16_t>(z > 0 ? z : -1);
    }
    const int tubeIndex = Combo(kTubeTypeCombo)->currentIndex();
    if (tubeIndex >= 0 && tubeIndex <= 2) block.words[kTubeTypeWord] = static_cast<std::int16_t>(kTubeTypes[tubeIndex]);
    // Row 3 is the first one after the listed types, where FillBoard put the unlisted number.
    if (tubeIndex == 3) block.words[kTubeTypeWord] = static_cast<std::int16_t>(unlistedTubeType_);
    const int detectorIndex = Combo(kDetectorCombo)->currentIndex();
    if (detectorIndex >= 0 && detectorIndex <= 3) {
        // Starts from the present word so that bits 3 to 12 survive. Row 3 sets both fields to 2,
        // which turns 0x0001 into 0x4002.
        std::int16_t word = block.words[kDetectorWord];
        word = SetDppWordLowField(word, detectorIndex < 2 ? 1 : 2);
        word = SetDppWordHighField(word, detectorIndex % 2 == 0 ? 1 : 2);
        block.words[kDetectorWord] = word;
    }
    QelMeasurementControl* control = context_.MeasurementControl();
    // On failure read_ is left alone, so the next attempt is again made against the last block
    // known to be on the board.
    if (!control || plat::Failed(control->WritePdbSettings(block, *read_))) {
        context_.Ask(this, u"Настройки PDB/PCB не записаны в прибор.", u"", plat::gui::MB_OK);
        return false;
    }
    // The system gets its copy only after the instrument has accepted the block, so the two do not
    // drift apart on a failed write.
    if (QelSystem* system = context_.system) system->StorePdbSettings(block);
    // What was written is what a later save builds on.
    read_ = block;
    return true;
}
