// The restricted-substance option page and its limit and cutoff tables.
#include "options/RoHSWEEEOption.h"
#include "pages/PageMakers.h"
#include "pages/PageText.h"
#include "pages/StringIds.h"
#include "pages/VariantConversions.h"
#include "calc/CalculationModule.h"
#include "common/Elements.h"
#include "pages/EditField.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
constexpr int kNSigmaPrompt = 630;
constexpr int kPassWord = 422;
constexpr int kFailWord = 423;
constexpr int kCutoffWord = 570;
constexpr int kPassColumn = 623;
constexpr int kFailColumn = 624;
// A lower login level permits more: the cutoffs can be edited at kLevelFactory alone, the user
// limits at levels below kLevelUser.
constexpr int kLevelFactory = 0;
constexpr int kLevelUser = 2;
constexpr const char16_t* kTestEndGroupName = u"user1";
constexpr const char16_t* kTestEndKey = u"TestEndSetting";

// The position in the combo box is passed on as the rule number, so the order here must match the
// numbering of the classification's rules.
const char* const kRuleNames[] = {"General", "Alloy_Sum", "PVC_Cutoff", "Br_Plastics_Cutoff",
                                  "High_Br_Plastics_Cutoff", "Mixed_Cutoff"};
// As with the rules, the combo index is the table number. Reordering these names would show and
// store another table under a name.
const char* const kLimitNames[] = {"IEC_Alloy", "IEC_Plastics", "IEC_Mixed", "User_Alloy", "User_Plastics", "User_Mixed"};
const int kBeamIds[] = {CRoHSWEEEOption::kBeam1, CRoHSWEEEOption::kBeam2, CRoHSWEEEOption::kBeam3,
                        CRoHSWEEEOption::kBeam4};

using page::Tag;

// The cast is unchecked, so this may be used only on groups whose layout really is a QBoxLayout.
QBoxLayout* BoxOf(QGroupBox* group) { return static_cast<QBoxLayout*>(group->layout()); }

QTreeWidget* ReportList(int id) {
    auto* list = Tag(new QTreeWidget, id);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    return list;
}

// A level above 0 as a decimal integer, else empty.
QString Level(int value) { return value > 0 ? QString::number(value) : QString(); }
} // namespace

// Packs the sample type and the four boxes into one number: 0 to 5 for automatic, 6 to 8 for
// polymer, 9 to 11 for alloy. BeamsOf is the reverse and gives back the same number for each of
// the twelve, so the two must be changed together.
int CRoHSWEEEOption::SettingOf(int sampleRadio, const std::array<bool, 4>& b) {
    switch (sampleRadio) {
    case kAuto:
        // Automatic needs the first beam and at least one of the second and fourth. Any other
        // choice, such as beams 1 and 3 alone, falls back to 0, which means all four beams.
        if (!b[0] || (!b[1] && !b[3])) return 0;
        if (b[1] && b[2] && !b[3]) return 1;
        if (b[1] && !b[2] && b[3]) return 2;
        if (b[1] && !b[2] && !b[3]) return 3;
        if (!b[1] && b[2] && b[3]) return 4;
        if (!b[1] && !b[2] && b[3]) return 5;
        return 0;
    // Both boxes and no box give the same setting, 8, so a polymer is never left without a beam.
    // The alloy line does likewise with 11.
    case kPolymer: return b[0] && !b[2] ? 6 : !b[0] && b[2] ? 7 : 8;
    case kAlloy: return b[1] && !b[3] ? 9 : !b[1] && b[3] ? 10 : 11;
    default: return 0;
    }
}

std::array<bool, 4> CRoHSWEEEOption::BeamsOf(int setting) {
    // B1 to B4 per setting, as bits from B1 down.
    static const int kBits[12] = {0b1111, 0b1110, 0b1101, 0b1100, 0b1011, 0b1001,
                                  0b1000, 0b0010, 0b1010, 0b0100, 0b0001, 0b0101};
    // A number outside 0 to 11 counts as 0, all beams on. Setting 4 is 0b1011: bits 8, 2 and 1 are
    // set, so beams 1, 3 and 4 are on and beam 2 is off.
    const int bits = setting >= 0 && setting < 12 ? kBits[setting] : kBits[0];
    return {(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
}

// Controls come first and bindings last, because the bindings and rules name their controls by id
// and some capture the member pointers set here. Tables and combo boxes stay empty until
// RefreshPage.
CRoHSWEEEOption::CRoHSWEEEOption(const PageContext& context, QWidget* parent)
    : COptionPage(context, kDialogId, parent) {
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    Body()->addLayout(columns);

    // The sample type sits in the wide frame, or in the narrow one beside the beams in mode 29.
    auto* sampleRow = new QHBoxLayout;
    wideGroup_ = page::Group(nullptr, kWideSampleGroup, QStringLiteral("Классификация"), Qt::Horizontal);
    narrowGroup_ = page::Group(nullptr, kNarrowSampleGroup, QStringLiteral("Классификация"));
    const std::pair<int, QString> samples[] = {
        {kAuto, QStringLiteral("Авто")}, {kAlloy, QStringLiteral("Сплав")}, {kPolymer, QStringLiteral("Полимер")}};
    // The radios are created in the wide frame. ShowSampleTypeAndBeams moves these same three
    // widgets to the narrow frame when needed, so their ids and connections stay valid.
    for (const auto& [id, text] : samples) {
        QRadioButton* radio = page::Radio(wideGroup_, id, text);
        // The clicked signal comes from the user and not from setChecked, so filling the page
        // stores nothing. OnSampleType runs first to settle setting_ and the boxes, and the change
        // is reported after that, when the controls show the final value.
        connect(radio, &QRadioButton::clicked, this, [this, id = id] {
            OnSampleType(id);
            Bindings().ControlChanged(kWideSampleGroup);
        });
    }
    beamGroup_ = page::Group(nullptr, kBeamGroup, QStringLiteral("Активир. лучи"));
    const QString beamTexts[] = {QStringLiteral("Полимер Выс.-1"), QStringLiteral("Сплав Выс.-2"),
                                 QStringLiteral("Полимер Низ.-3"), QStringLiteral("Сплав Низ.-4")};
    for (int b = 0; b < 4; ++b)
        connect(page::Check(beamGroup_, kBeamIds[b], beamTexts[b]), &QCheckBox::clicked, this, [this] {
            // A beam box reports under the sample group's id because radios and boxes form a
            // single stored number. OnBeam corrects an impossible combination before the binding
            // reads the boxes.
            OnBeam();
            Bindings().ControlChanged(kWideSampleGroup);
        });
    sampleRow->addWidget(wideGroup_);
    sampleRow->addWidget(narrowGroup_);
    sampleRow->addWidget(beamGroup_);
    left->addLayout(sampleRow);

    QGroupBox* limits = page::Group(nullptr, kLimitGroup, QStringLiteral("Пороговый уровень"));
    auto* limitGrid = new QGridLayout;
    BoxOf(limits)->addLayout(limitGrid);
    // Both radios are made without a layout and then placed in the grid inside the same group.
    // Sharing that parent is what makes them exclude each other.
    QRadioButton* iec = page::Radio(static_cast<QBoxLayout*>(nullptr), kIec, QStringLiteral("Директивы IEC"));
    QRadioButton* user = page::Radio(static_cast<QBoxLayout*>(nullptr), kUser, QStringLiteral("Пользоват."));
    limitGrid->addWidget(iec, 0, 0);
    limitGrid->addWidget(user, 0, 1);
    limitGrid->addWidget(Tag(new QLabel(QStringLiteral("nSigma польз.:")), kNSigmaLabel), 1, 0);
    nSigma_ = CreateEditField(nullptr, Context().String(kNSigmaPrompt));
    plat::gui::SetControlId(nSigma_, kNSigma);
    limitGrid->addWidget(nSigma_, 1, 1);
    left->addWidget(limits);

    QGroupBox* testEnd = page::Group(nullptr, kTestEndGroup, QStringLiteral("Заверш. анализа"));
    const std::pair<int, QString> endChoices[] = {{kMaxTime, QStringLiteral("Макс. время")},
                                                  {kThreshold, QStringLiteral("Пороговый уровень")},
                                                  {kClassification, QStringLiteral("Классификация")}};
    for (const auto& [id, text] : endChoices) page::Radio(testEnd, id, text);
    left->addWidget(testEnd);
    left->addStretch(1);

    right->addWidget(Tag(new QLabel(QStringLiteral("Допуск классификации")), kCutoffLabel));
    cutoffCombo_ = Tag(new QComboBox, kCutoffCombo);
    right->addWidget(cutoffCombo_);
    cutoffList_ = ReportList(kCutoffList);
    right->addWidget(cutoffList_, 1);
    right->addWidget(Tag(new QLabel(QStringLiteral("Допуск порог. уровня")), kLimitLabel));
    limitCombo_ = Tag(new QComboBox, kLimitCombo);
    right->addWidget(limitCombo_);
    limitList_ = ReportList(kLimitList);
    right->addWidget(limitList_, 1);
    // Another table shown is what is stored now; a typed cell is checked and written at once.
    connect(cutoffCombo_, &QComboBox::activated, this, [this] {
        FillClassificationTable();
        Bindings().Shown(kCutoffList);
    });
    connect(limitCombo_, &QComboBox::activated, this, [this] {
        FillScreeningTable();
        Bindings().Shown(kLimitList);
    });
    // LimitPrompt decides per cell: nullopt stands for a cell that may not be edited, a text is
    // the prompt. A typed text is reported as a change of the whole list, and the binding works
    // out which cells differ.
    new ListCellEditor(
        limitList_, [this](ListCell cell) { return LimitPrompt(cell); },
        [this](ListCell, const std::u16string&) { Bindings().ControlChanged(kLimitList); }, this);
    new ListCellEditor(
        cutoffList_, [this](ListCell cell) { return CutoffPrompt(cell); },
        [this](ListCell, const std::u16string&) { Bindings().ControlChanged(kCutoffList); }, this);
    BindChoices();
    BindSampleTypeAndBeams();
    BindTables();
}

void CRoHSWEEEOption::BindChoices() {
    // The limit source of the module's screening copy (once the copy was fetched), stored at once.
    Bind(Binding::Choice(kLimitGroup, SettingRef::FieldOf(
                                          [this](plat::Variant& out) {
                                              if (!fetched_) return false;
                                              out = IntVariant(screening_.GetUseIEC() ? 1 : 0);
                                              return true;
                                          },
                                          [this](const plat::Variant& value) {
                                              int iec = 0;
                                              if (FAILED(FromVariant(value, iec))) return false;
                                              OnLimits(iec != 0);
                                              return true;
                                          }),
                         {{1, kIec}, {0, kUser}})
             .WriteAtOnce());
    // Without the module's copy a click would hand it defaults over the user's tables.
    EnableWhen(kLimitGroup, [this] { return fetched_; });
    // The user's nSigma of the copy, stored when its edit is finished: typing leaves the field
    // with the focus, the keyboard sets the whole text while the field has none.
    Bind(Binding::Double(kNSigma, SettingRef::FieldOf(
                                      [this](plat::Variant& out) {
                                          if (!fetched_) return false;
                                          out = plat::Variant::FromDouble(screening_.GetUserNSigma());
                                          return true;
                                      },
                                      [this](const plat::Variant& value) {
                                          double nsigma = 0.0;
                                          if (!fetched_ || FAILED(FromVariant(value, nsigma))) return false;
                                          // The comparison is made in float, the type that is
                                          // stored: 2.1 as a double differs from 2.1f, so without
                                          // the cast an unchanged value would look new. An equal
                                          // value counts as written without saving the file.
                                          if (static_cast<float>(nsigma) == screening_.GetUserNSigma()) return true;
                                          screening_.SetUserNSigma(static_cast<float>(nsigma));
                                          StoreScreening();
                                          return true;
                                      }))
             .Format(u"%.2f")
             .WriteAtOnce());
    connect(nSigma_, &QLineEdit::textChanged, this, [this] {
        if (!nSigma_->hasFocus()) emit nSigma_->editingFinished();
    });
    // The field can be edited only with the user's own limits chosen, which is value 0 of the
    // group. The default 1 stands for the IEC choice.
    EnableWhen(kNSigma, [this] { return fetched_ && Value<int>(kLimitGroup, 1) == 0; });
    // How a test ends: the mode's group setting, stored at once.
    Bind(Binding::Choice(kTestEndGroup, SettingRef::FieldOf(
                                            [this](plat::Variant& out) {
                                                QelPtr<QelMode> current = Context().CurrentMode();
                                                // Starts as 1, the value of kMaxTime, in case no
                                                // setting is read.
                                                int end = 1;
                                                GetGroupSettingInt(current.Get(), kTestEndGroupName, kTestEndKey, end);
                                                out = IntVariant(end);
                                                return true;
                                            },
                                            [this](const plat::Variant& value) {
                                                QelPtr<QelMode> current = Context().CurrentMode();
                                                int end = 0;
                                                if (!current || FAILED(FromVariant(value, end))) return false;
                                                SetGroupSettingInt(current.Get(), kTestEndGroupName, kTestEndKey, end);
                                                return SUCCEEDED(current->Save());
                                            }),
                         {{1, kMaxTime}, {3, kThreshold}, {6, kClassification}})
             .Fallback(kClassification)
             .WriteAtOnce());
    // Mode 29 chooses the sample type in the narrow frame beside the beams.
    ShowWhen(kNarrowSampleGroup, [this] { return mode29_; });
    ShowWhen(kBeamGroup, [this] { return mode29_; });
    ShowWhen(kWideSampleGroup, [this] { return !mode29_; });
    // The rule reads setting_ each time it is evaluated, so code that changes setting_ has to
    // apply the rules again. ShowSampleTypeAndBeams does that.
    for (int b = 0; b < 4; ++b) EnableWhen(kBeamIds[b], [this, b] { return BeamEnabled(setting_, b); });
    Bindings().ApplyRules();
}

// The order matters: titles, then mode and module data, then Fill, whose callbacks read mode_,
// mode29_, fetched_ and the combo indices set before it.
void CRoHSWEEEOption::RefreshPage() {
    // Names and headers are added on the first call only; otherwise each refresh would append the
    // combo entries again.
    if (!prepared_) {
        prepared_ = true;
        for (const char* name : kRuleNames) cutoffCombo_->addItem(QString::fromLatin1(name));
        for (const char* name : kLimitNames) limitCombo_->addItem(QString::fromLatin1(name));
        cutoffList_->setHeaderLabels({QStringLiteral("El"), QStringLiteral("Cutoff")});
        cutoffList_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // The long level titles take two lines in their narrow columns.
        auto twoLines = [](QString title) {
            // Breaks at the last space: "Upper pass level" becomes "Upper pass" over "level". A
            // title without a space, or with its only space in front, stays on one line.
            const int space = title.lastIndexOf(QLatin1Char(' '));
            if (space > 0) title[space] = QLatin1Char('\n');
            return title;
        };
        limitList_->setHeaderLabels({QStringLiteral("El"), twoLines(Q(Context().String(kPassColumn))),
                                     twoLines(Q(Context().String(kFailColumn)))});
        for (int c = 1; c < 3; ++c) limitList_->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ApplyColumnWidths();

    QelPtr<QelMode> current = Context().CurrentMode();
    // Without a current mode the id is 0, which leads to the layout with the wide frame.
    modeId_ = current ? current->GetModeId() : 0;
    mode29_ = modeId_ == 29;
    mode_ = ModeOf(Context(), modeId_);

    CCalculationModule* calc = CalculationModule();
    if (Context().TestAllowed() && calc) {
        // The page edits what it holds here and hands it back through the module's setters. In the
        // other branch screening_ keeps its old content, so fetched_ must be tested before it is
        // used.
        classification_ = calc->GetRoHSWEEEClassification();
        screening_ = calc->GetRoHSWEEEScreening();
        fetched_ = true;
        cutoffCombo_->setCurrentIndex(0);
        limitCombo_->setCurrentIndex(0);
    } else {
        classification_ = nullptr;
        fetched_ = false;
    }
    Bindings().Fill();
}

void CRoHSWEEEOption::resizeEvent(QResizeEvent* event) {
    COptionPage::resizeEvent(event);
    ApplyColumnWidths();
}

void CRoHSWEEEOption::ApplyColumnWidths() {
    // The symbol column takes a fifth of the width (room for two letters at least); the value
    // columns share the rest.
    const int symbol = fontMetrics().horizontalAdvance(QStringLiteral("Wm")) + 16;
    for (QTreeWidget* list : {limitList_, cutoffList_}) {
        // The floor of 120 keeps the arithmetic sensible for a list that is still very narrow. At
        // a width of 400 the symbol column comes to 60 in the limit list and 190 in the cutoff
        // list, unless two wide letters need more.
        const int w = std::max(list->viewport()->width(), 120);
        const bool limits = list == limitList_;
        // Stretching the last section would give it all the spare width. Off, the columns in
        // Stretch mode divide the space evenly.
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
        list->setColumnWidth(0, std::max(limits ? w / 5 - 20 : w / 2 - 10, symbol));
        for (int c = 1; c < list->columnCount(); ++c) list->header()->setSectionResizeMode(c, QHeaderView::Stretch);
    }
}

// Makes the controls agree with setting_ and writes nothing to the mode. The radios are moved
// first, so that all three share one parent and exclude each other when they are checked.
void CRoHSWEEEOption::ShowSampleTypeAndBeams() {
    auto radio = [this](int id) { return Find<QRadioButton>(id); };
    QGroupBox* shown = mode29_ ? narrowGroup_ : wideGroup_;
    for (int id : {kAuto, kAlloy, kPolymer}) {
        if (radio(id)->parentWidget() == shown) continue;
        shown->layout()->addWidget(radio(id));
        radio(id)->show();  // a moved widget starts hidden
    }
    // The frames and the beams' enable states are the page's rules.
    Bindings().ApplyRules();
    if (!mode29_) {
        // Outside mode 29 the stored number has a simpler meaning: 1 is polymer, 2 is alloy and
        // anything else shows as automatic. The beam boxes are hidden then and left alone.
        const int chosen = setting_ == 1 ? kPolymer : setting_ == 2 ? kAlloy : kAuto;
        for (int id : {kAuto, kAlloy, kPolymer}) radio(id)->setChecked(id == chosen);
        return;
    }
    if (setting_ < 0 || setting_ > 11) setting_ = 0;
    beams_ = BeamsOf(setting_);
    const int chosen = setting_ <= 5 ? kAuto : setting_ <= 8 ? kPolymer : kAlloy;
    // Qt ignores an attempt to uncheck the checked radio of an exclusive group; it is checking the
    // chosen one that clears the other. The clicked signal is not emitted, so no write follows.
    for (int id : {kAuto, kAlloy, kPolymer}) radio(id)->setChecked(id == chosen);
    for (int b = 0; b < 4; ++b) Find<QCheckBox>(kBeamIds[b])->setChecked(beams_[b]);
}

// Tells whether a box may be clicked, not whether its beam is on; beam counts from 0. Settings 1
// and 3 have the fourth beam off, so the second is locked on; 4 and 5 lock the fourth for the same
// reason. Automatic thus keeps one of the two. With setting 3, the third and fourth boxes can be
// clicked.
bool CRoHSWEEEOption::BeamEnabled(int setting, int beam) {
    if (setting < 0 || setting > 11) setting = 0;
    // Automatic: the first beam always measures, the second and fourth unless the setting fixes
    // them; a polymer measures on beams 1 and 3, an alloy on 2 and 4.
    if (setting <= 5)
        return beam == 2 || (beam == 1 && setting != 1 && setting != 3) || (beam == 3 && setting != 4 && setting != 5);
    if (setting <= 8) return beam == 0 || beam == 2;
    return beam == 1 || beam == 3;
}

void CRoHSWEEEOption::ReadSampleTypeAndBeams() { setting_ = ShownSetting(); }

// Reads the controls without changing setting_, so the binding can call it at any time to learn
// the shown value.
int CRoHSWEEEOption::ShownSetting() const {
    int chosen = 0;
    for (int id : {kAuto, kPolymer, kAlloy})
        if (Find<QRadioButton>(id)->isChecked()) chosen = id;
    // The same number means different things by mode: 2 is alloy here, but automatic with beams 1,
    // 2 and 4 in mode 29. A value must therefore be read and written under the same mode29_.
    if (!mode29_) return chosen == kPolymer ? 1 : chosen == kAlloy ? 2 : 0;
    std::array<bool, 4> beams{};
    for (int b = 0; b < 4; ++b) beams[b] = Find<QCheckBox>(kBeamIds[b])->isChecked();
    return SettingOf(chosen, beams);
}

// Without mode settings nothing is stored and the result is false. Setting the option and saving
// are two steps, and the result is that of the save.
bool CRoHSWEEEOption::StoreOptionSetting() {
    if (!mode_) return false;
    SetRoHSOptionSetting(mode_.Get(), setting_);
    return SUCCEEDED(mode_->Save());
}

// Changing to another type starts with its fullest setting: 8 for polymer, 11 for alloy, 0 for
// automatic. A click on the type already in force reads the boxes again and so keeps the user's
// beams.
void CRoHSWEEEOption::OnSampleType(int radio) {
    switch (radio) {
    case kPolymer:
        // On a change of type the boxes still show the former type's beams and must not be read.
        // From setting 3, beams 1 and 2, reading them as polymer would give 6, beam 1 alone, where
        // 8 is wanted.
        if (!mode29_) setting_ = 1;
        else if (setting_ < 6 || setting_ > 8) setting_ = 8;
        else ReadSampleTypeAndBeams();
        break;
    case kAlloy:
        if (!mode29_) setting_ = 2;
        else if (setting_ > 8) ReadSampleTypeAndBeams();
        else setting_ = 11;
        break;
    default:
        if (mode29_ && setting_ < 6) ReadSampleTypeAndBeams();
        else setting_ = 0;
        break;
    }
    ShowSampleTypeAndBeams();
}

// Reading and then showing makes the boxes snap to a valid combination. If a polymer has beam 1
// alone, setting 6, and that box is cleared, the result is 8 and both beams 1 and 3 appear
// checked.
void CRoHSWEEEOption::OnBeam() {
    ReadSampleTypeAndBeams();
    ShowSampleTypeAndBeams();
}

// Hands the module the whole screening copy, not just the changed part, and then saves. The test
// of fetched_ keeps a default-made copy from replacing the module's tables.
bool CRoHSWEEEOption::StoreScreening() {
    CCalculationModule* calc = CalculationModule();
    if (!calc || !fetched_) return false;
    calc->SetRoHSWEEEScreening(screening_);
    return calc->SaveFile();
}

void CRoHSWEEEOption::OnLimits(bool iec) {
    if (!fetched_) return;
    screening_.SetUseIEC(iec);
    StoreScreening();
}

void CRoHSWEEEOption::FillScreeningTable() {
    const int table = limitCombo_->currentIndex();
    // The index is -1 while the combo box is empty. shownLimits_ then keeps its value, which
    // LimitPrompt and the table's write go by.
    if (table < 0) return;
    shownLimits_ = table;
    limitsReadOnly_ = !CCalcRCRoHSWEEEScreening::IsUserTable(table);
    // An empty user table is started from the IEC limits of the same material; subtracting
    // kUserAlloy gives the number counted from 0 that IecLimits takes. This fills the page's copy
    // alone and reaches the module with the next StoreScreening.
    if (!limitsReadOnly_ && screening_.GetTable(table).empty())
        screening_.SetTable(table, CCalcRCRoHSWEEEScreening::IecLimits(table - CCalcRCRoHSWEEEScreening::kUserAlloy));
    if (Context().LoginLevel() >= kLevelUser) limitsReadOnly_ = true;
    limitList_->clear();
    // Rows follow the order of the table's entries, and the write step finds a row's element by
    // that position. Sorting or filtering the rows would break the link.
    for (const auto& [symbol, levels] : screening_.GetTable(table)) {
        // The pair is shown in reverse: second, the pass level, goes to column 1 and first, the
        // fail level, to column 2. The write step makes the same swap.
        auto* row = new QTreeWidgetItem(limitList_, {QString::fromStdString(symbol), Level(levels.second), Level(levels.first)});
        row->setTextAlignment(0, Qt::AlignCenter);
        for (int c = 1; c < 3; ++c) row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The empty last row takes a new element. LimitPrompt knows it by its empty symbol and the
    // write step by being last, so it must stay at the end and be left out of a read-only table.
    if (!limitsReadOnly_) new QTreeWidgetItem(limitList_, QStringList{QString(), QString(), QString()});
}

void CRoHSWEEEOption::FillClassificationTable() {
    const int rule = cutoffCombo_->currentIndex();
    if (rule < 0 || !classification_) return;
    shownRule_ = rule;
    // Works on rule_, which also holds what the cells do not show. The write step changes the
    // edited entries in it and stores the rest as it stands.
    rule_ = classification_->GetRule(rule);
    CCalculationModule* calc = CalculationModule();
    // The alloy sum rule also lists elements from the first beam's region table, with 0 as their
    // value. emplace leaves an existing entry alone, so stored values are kept.
    if (rule == CCalcRCRoHSWEEEClassification::kAlloySum && calc && !calc->GetBeamConfig().empty())
        for (const std::string& element : calc->GetBeamConfig().front().GetRegionTable().GetRegionElEnergyOrder())
            rule_.emplace(element, std::make_pair(0.0, 0.0));
    cutoffList_->headerItem()->setText(1, rule == CCalcRCRoHSWEEEClassification::kAlloySum ? QStringLiteral("Enable?")
                                                                                           : QStringLiteral("Cutoff"));
    cutoffsReadOnly_ = Context().LoginLevel() != kLevelFactory;
    cutoffList_->clear();
    for (const auto& [name, values] : rule_) {
        // Shown without decimals: 12.4 appears as "12". An unedited cell is not read back, so
        // rule_ still holds 12.4 when another row is stored.
        auto* row = new QTreeWidgetItem(cutoffList_, {QString::fromStdString(name), Q(plat::Format(u"%.0lf", values.first))});
        row->setTextAlignment(0, Qt::AlignCenter);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Returns nullopt for a cell that may not be edited, otherwise the prompt for it. In the row for a
// new element just the symbol can be typed; the levels become editable after the symbol has made a
// row of its own.
std::optional<std::u16string> CRoHSWEEEOption::LimitPrompt(ListCell cell) const {
    if (!fetched_ || limitsReadOnly_ || shownLimits_ < 0) return std::nullopt;
    const std::u16string symbol = limitList_->topLevelItem(cell.row)->text(0).toStdU16String();
    if (symbol.empty()) {  // the row for a new element
        if (cell.column != 0) return std::nullopt;
        return std::u16string(u"New Element");
    }
    if (cell.column == 0) return symbol;
    return CellPrompt(symbol, Context().String(cell.column == 1 ? kPassWord : kFailWord));
}

// Column 0 is refused because element names are fixed here: the write step uses them as keys into
// rule_.
std::optional<std::u16string> CRoHSWEEEOption::CutoffPrompt(ListCell cell) const {
    if (!classification_ || cutoffsReadOnly_ || shownRule_ < 0 || cell.column < 1) return std::nullopt;
    return CellPrompt(cutoffList_->topLevelItem(cell.row)->text(0).toStdU16String(), Context().String(kCutoffWord));
}

void CRoHSWEEEOption::BindSampleTypeAndBeams() {
    // The radios and the beam boxes are one value of the mode; a click has set what they show.
    CustomBinding sample;
    // The setting is read from the mode before anything is shown, since the display and the beam
    // rules both work from setting_.
    sample.fill = [this](QWidget&) {
        setting_ = GetRoHSOptionSetting(mode_.Get());
        ShowSampleTypeAndBeams();
    };
    // The whole group counts as one text, the setting's number, so radios and boxes are compared
    // and written together.
    sample.texts = [this](const QWidget&) { return std::vector<QString>{QString::number(ShownSetting())}; };
    sample.write = [this](const QWidget&, const std::vector<bool>&) {
        setting_ = ShownSetting();
        return StoreOptionSetting();
    };
    // Every click stores what is shown, also over a stored value the radios cannot show.
    sample.alwaysWritten = true;
    Bind(Binding::Custom(kWideSampleGroup, std::move(sample)).WriteAtOnce());
}

// Lists the cells row by row, so index i is row times columns plus column. The check and write
// callbacks undo this by division and must use the list's real column count.
std::vector<QString> CRoHSWEEEOption::CellTexts(const QTreeWidget* list) {
    std::vector<QString> texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        for (int c = 0; c < list->columnCount(); ++c) texts.push_back(list->topLevelItem(r)->text(c));
    return texts;
}

std::u16string CRoHSWEEEOption::LevelName(int row, int column) const {
    return CellPrompt(U(limitList_->topLevelItem(row)->text(0)), Context().String(column == 1 ? kPassWord : kFailWord));
}

void CRoHSWEEEOption::BindTables() {
    constexpr int kLimitColumns = 3;
    CustomBinding limits;
    limits.fill = [this](QWidget&) {
        // Without the module's copy the table keeps what it shows.
        if (fetched_) FillScreeningTable();
    };
    limits.texts = [this](const QWidget&) { return CellTexts(limitList_); };
    // A typed level is a whole number or empty (no level).
    limits.check = [this](const QWidget&, const std::vector<bool>& changed) {
        for (std::size_t i = 0; i < changed.size(); ++i) {
            // With three columns, index 7 is row 2, column 1: 7 / 3 is 2 and the remainder is 1.
            const int row = static_cast<int>(i) / kLimitColumns, column = static_cast<int>(i) % kLimitColumns;
            const QString text = limitList_->topLevelItem(row)->text(column);
            if (changed[i] && column > 0 && !text.trimmed().isEmpty() && !ReadNumber(text, true)) {
                const std::u16string format = Context().String(strid::NotAnInteger);
                return plat::Format(format.c_str(), LevelName(row, column).c_str());
            }
        }
        return std::u16string();
    };
    limits.write = [this](const QWidget&, const std::vector<bool>& changed) {
        if (!fetched_ || shownLimits_ < 0) return false;
        // The stored table stays untouched while its copy changes. Row numbers refer to it, so an
        // element added to the copy during the loop cannot shift them.
        const RoHSLimitTable stored = screening_.GetTable(shownLimits_);
        RoHSLimitTable table = stored;
        const int rows = limitList_->topLevelItemCount();
        // -1 matches no row, so a read-only table has no place for a new element.
        const int newRow = limitsReadOnly_ ? -1 : rows - 1;
        // Removals wait until the loop is over: a changed level in the same row would otherwise
        // bring the element back through table[element].
        std::vector<std::string> removed;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (!changed[i]) continue;
            const int row = static_cast<int>(i) / kLimitColumns, column = static_cast<int>(i) % kLimitColumns;
            const std::u16string typed = plat::Trim(U(limitList_->topLevelItem(row)->text(column)));
            if (row == newRow) {
                // A known element not in the table yet becomes a row; anything else is ignored.
                const int z = column == 0 ? ElementNumberFromSymbol(typed, false, true) : 0;
                // Numbers 1 to 98 are accepted. The key is rebuilt from the element number rather
                // than taken from the typed text, so one element cannot enter under two spellings.
                const std::string symbol = z > 0 && z < 99 ? plat::ToUtf8(ElementSymbol(z, true, true)) : std::string();
                if (!symbol.empty() && !table.count(symbol))
                    table[symbol] = {CCalcRCRoHSWEEEScreening::kUnset, CCalcRCRoHSWEEEScreening::kUnset};
                continue;
            }
            if (row >= static_cast<int>(stored.size())) continue;
            // The row's element is the stored entry in its place (the cell shows the typed text).
            const std::string element = std::next(stored.begin(), row)->first;
            if (column == 0) {
                // Only emptying the symbol changes it: the element goes.
                if (typed.empty()) removed.push_back(element);
                continue;
            }
            // Dereferencing the number relies on the check callback having accepted the text
            // first. An empty cell becomes kUnset, which clears that level.
            const int value = typed.empty() ? CCalcRCRoHSWEEEScreening::kUnset
                                            : static_cast<int>(*ReadNumber(Q(typed), true));
            auto& levels = table[element];
            (column == 1 ? levels.second : levels.first) = value;
        }
        for (const std::string& element : removed) table.erase(element);
        bool written = true;
        // If nothing really changed, for instance after an unknown symbol was typed, the file is
        // not saved and the result is still true.
        if (table != stored) {
            screening_.SetTable(shownLimits_, std::move(table));
            written = StoreScreening();
        }
        // Refilling discards symbols typed over existing ones, shows a new element in its sorted
        // place and adds a fresh empty row below.
        FillScreeningTable();
        return written;
    };
    Bind(Binding::Custom(kLimitList, std::move(limits)).WriteAtOnce());

    CustomBinding cutoffs;
    cutoffs.fill = [this](QWidget&) {
        if (classification_) FillClassificationTable();
    };
    cutoffs.texts = [this](const QWidget&) { return CellTexts(cutoffList_); };
    cutoffs.check = [this](const QWidget&, const std::vector<bool>& changed) {
        // Two columns per row put the values at the odd indices, so the loop starts at 1 and steps
        // by 2. Index 5 is the value in row 2.
        for (std::size_t i = 1; i < changed.size(); i += 2) {
            const QTreeWidgetItem* row = cutoffList_->topLevelItem(static_cast<int>(i / 2));
            if (changed[i] && !ReadNumber(row->text(1))) {
                NumberRule rule;
                rule.name = CellPrompt(U(row->text(0)), Context().String(kCutoffWord));
                return NumberMessage(rule, Context());
            }
        }
        return std::u16string();
    };
    // An edit writes the whole rule shown, the elements the page completed included.
    cutoffs.write = [this](const QWidget&, const std::vector<bool>& changed) {
        CCalculationModule* calc = CalculationModule();
        if (!classification_ || shownRule_ < 0 || !calc) return false;
        for (std::size_t i = 1; i < changed.size(); i += 2) {
            const QTreeWidgetItem* row = cutoffList_->topLevelItem(static_cast<int>(i / 2));
            // An edited entry gets the typed value and 0.0 as its second value; the others keep
            // both. The number can be dereferenced because the check has already refused a text
            // that is none.
            if (changed[i]) rule_[plat::ToUtf8(U(row->text(0)))] = {*ReadNumber(row->text(1)), 0.0};
        }
        // The rule goes into the classification first and the classification then goes to the
        // module, since SaveFile is called on the module.
        classification_->SetRule(shownRule_, rule_);
        calc->SetRoHSWEEEClassificationCutoff(*classification_);
        return calc->SaveFile();
    };
    Bind(Binding::Custom(kCutoffList, std::move(cutoffs)).WriteAtOnce());
}
