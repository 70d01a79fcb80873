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
constexpr int kLevelFactory = 0;
constexpr int kLevelUser = 2;
constexpr const char16_t* kTestEndGroupName = u"user1";
constexpr const char16_t* kTestEndKey = u"TestEndSetting";

const char* const kRuleNames[] = {"General", "Alloy_Sum", "PVC_Cutoff", "Br_Plastics_Cutoff",
                                  "High_Br_Plastics_Cutoff", "Mixed_Cutoff"};
const char* const kLimitNames[] = {"IEC_Alloy", "IEC_Plastics", "IEC_Mixed", "User_Alloy", "User_Plastics", "User_Mixed"};
const int kBeamIds[] = {CRoHSWEEEOption::kBeam1, CRoHSWEEEOption::kBeam2, CRoHSWEEEOption::kBeam3,
                        CRoHSWEEEOption::kBeam4};

using page::Tag;

QRadioButton* Radio(int id, const QString& text) { return page::Radio(static_cast<QBoxLayout*>(nullptr), id, text); }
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

int CRoHSWEEEOption::SettingOf(int sampleRadio, const std::array<bool, 4>& b) {
    switch (sampleRadio) {
    case kAuto:
        if (!b[0] || (!b[1] && !b[3])) return 0;
        if (b[1] && b[2] && !b[3]) return 1;
        if (b[1] && !b[2] && b[3]) return 2;
        if (b[1] && !b[2] && !b[3]) return 3;
        if (!b[1] && b[2] && b[3]) return 4;
        if (!b[1] && !b[2] && b[3]) return 5;
        return 0;
    case kPolymer: return b[0] && !b[2] ? 6 : !b[0] && b[2] ? 7 : 8;
    case kAlloy: return b[1] && !b[3] ? 9 : !b[1] && b[3] ? 10 : 11;
    default: return 0;
    }
}

std::array<bool, 4> CRoHSWEEEOption::BeamsOf(int setting) {
    // B1 to B4 per setting, as bits from B1 down.
    static const int kBits[12] = {0b1111, 0b1110, 0b1101, 0b1100, 0b1011, 0b1001,
                                  0b1000, 0b0010, 0b1010, 0b0100, 0b0001, 0b0101};
    const int bits = setting >= 0 && setting < 12 ? kBits[setting] : kBits[0];
    return {(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
}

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
    for (const auto& [id, text] : samples) {
        QRadioButton* radio = Radio(id, text);
        wideGroup_->layout()->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, id = id] { OnSampleType(id); });
    }
    beamGroup_ = page::Group(nullptr, kBeamGroup, QStringLiteral("Активир. лучи"));
    QBoxLayout* beams = BoxOf(beamGroup_);
    const QString beamTexts[] = {QStringLiteral("Полимер Выс.-1"), QStringLiteral("Сплав Выс.-2"),
                                 QStringLiteral("Полимер Низ.-3"), QStringLiteral("Сплав Низ.-4")};
    for (int b = 0; b < 4; ++b) {
        auto* box = Tag(new QCheckBox(beamTexts[b]), kBeamIds[b]);
        beams->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &CRoHSWEEEOption::OnBeam);
    }
    sampleRow->addWidget(wideGroup_);
    sampleRow->addWidget(narrowGroup_);
    sampleRow->addWidget(beamGroup_);
    left->addLayout(sampleRow);

    QGroupBox* limits = page::Group(nullptr, kLimitGroup, QStringLiteral("Пороговый уровень"));
    auto* limitGrid = new QGridLayout;
    BoxOf(limits)->addLayout(limitGrid);
    QRadioButton* iec = Radio(kIec, QStringLiteral("Директивы IEC"));
    QRadioButton* user = Radio(kUser, QStringLiteral("Пользоват."));
    limitGrid->addWidget(iec, 0, 0);
    limitGrid->addWidget(user, 0, 1);
    limitGrid->addWidget(Tag(new QLabel(QStringLiteral("nSigma польз.:")), kNSigmaLabel), 1, 0);
    nSigma_ = CreateEditField(nullptr, Context().String(kNSigmaPrompt));
    plat::gui::SetControlId(nSigma_, kNSigma);
    limitGrid->addWidget(nSigma_, 1, 1);
    left->addWidget(limits);

    QGroupBox* testEnd = page::Group(nullptr, kTestEndGroup, QStringLiteral("Заверш. анализа"));
    QBoxLayout* ends = BoxOf(testEnd);
    const std::tuple<int, QString, int> endChoices[] = {{kMaxTime, QStringLiteral("Макс. время"), 1},
                                                        {kThreshold, QStringLiteral("Пороговый уровень"), 3},
                                                        {kClassification, QStringLiteral("Классификация"), 6}};
    for (const auto& [id, text, value] : endChoices) {
        QRadioButton* radio = Radio(id, text);
        ends->addWidget(radio);
    }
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
    connect(cutoffCombo_, &QComboBox::activated, this, &CRoHSWEEEOption::FillClassificationTable);
    connect(limitCombo_, &QComboBox::activated, this, &CRoHSWEEEOption::FillScreeningTable);
    new ListCellEditor(
        limitList_, [this](ListCell cell) { return LimitPrompt(cell); },
        [this](ListCell cell, const std::u16string& text) { LimitEdited(cell, text); }, this);
    new ListCellEditor(
        cutoffList_, [this](ListCell cell) { return CutoffPrompt(cell); },
        [this](ListCell cell, const std::u16string& text) { CutoffEdited(cell, text); }, this);
    BindChoices();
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
    EnableWhen(kNSigma, [this] { return fetched_ && Value<int>(kLimitGroup, 1) == 0; });
    // How a test ends: the mode's group setting, stored at once.
    Bind(Binding::Choice(kTestEndGroup, SettingRef::FieldOf(
                                            [this](plat::Variant& out) {
                                                QelPtr<QelMode> current = Context().CurrentMode();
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
    for (int b = 0; b < 4; ++b) EnableWhen(kBeamIds[b], [this, b] { return BeamEnabled(setting_, b); });
    Bindings().ApplyRules();
}

void CRoHSWEEEOption::RefreshPage() {
    if (!prepared_) {
        prepared_ = true;
        for (const char* name : kRuleNames) cutoffCombo_->addItem(QString::fromLatin1(name));
        for (const char* name : kLimitNames) limitCombo_->addItem(QString::fromLatin1(name));
        cutoffList_->setHeaderLabels({QStringLiteral("El"), QStringLiteral("Cutoff")});
        cutoffList_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // The long level titles take two lines in their narrow columns.
        auto twoLines = [](QString title) {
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
    modeId_ = current ? current->GetModeId() : 0;
    mode29_ = modeId_ == 29;
    mode_ = ModeOf(Context(), modeId_);
    setting_ = GetRoHSOptionSetting(mode_.Get());
    ShowSampleTypeAndBeams();

    CCalculationModule* calc = CalculationModule();
    if (Context().TestAllowed() && calc) {
        classification_ = calc->GetRoHSWEEEClassification();
        screening_ = calc->GetRoHSWEEEScreening();
        fetched_ = true;
        cutoffCombo_->setCurrentIndex(0);
        limitCombo_->setCurrentIndex(0);
        FillClassificationTable();
        FillScreeningTable();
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
        const int w = std::max(list->viewport()->width(), 120);
        const bool limits = list == limitList_;
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
        list->setColumnWidth(0, std::max(limits ? w / 5 - 20 : w / 2 - 10, symbol));
        for (int c = 1; c < list->columnCount(); ++c) list->header()->setSectionResizeMode(c, QHeaderView::Stretch);
    }
}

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
        const int chosen = setting_ == 1 ? kPolymer : setting_ == 2 ? kAlloy : kAuto;
        for (int id : {kAuto, kAlloy, kPolymer}) radio(id)->setChecked(id == chosen);
        return;
    }
    if (setting_ < 0 || setting_ > 11) setting_ = 0;
    beams_ = BeamsOf(setting_);
    const int chosen = setting_ <= 5 ? kAuto : setting_ <= 8 ? kPolymer : kAlloy;
    for (int id : {kAuto, kAlloy, kPolymer}) radio(id)->setChecked(id == chosen);
    for (int b = 0; b < 4; ++b) Find<QCheckBox>(kBeamIds[b])->setChecked(beams_[b]);
}

bool CRoHSWEEEOption::BeamEnabled(int setting, int beam) {
    if (setting < 0 || setting > 11) setting = 0;
    // Automatic: the first beam always measures, the second and fourth unless the setting fixes
    // them; a polymer measures on beams 1 and 3, an alloy on 2 and 4.
    if (setting <= 5)
        return beam == 2 || (beam == 1 && setting != 1 && setting != 3) || (beam == 3 && setting != 4 && setting != 5);
    if (setting <= 8) return beam == 0 || beam == 2;
    return beam == 1 || beam == 3;
}

void CRoHSWEEEOption::ReadSampleTypeAndBeams() {
    for (int b = 0; b < 4; ++b) beams_[b] = Find<QCheckBox>(kBeamIds[b])->isChecked();
    int chosen = 0;
    for (int id : {kAuto, kPolymer, kAlloy})
        if (Find<QRadioButton>(id)->isChecked()) chosen = id;
    setting_ = SettingOf(chosen, beams_);
}

void CRoHSWEEEOption::StoreOptionSetting() {
    if (!mode_) return;
    SetRoHSOptionSetting(mode_.Get(), setting_);
    mode_->Save();
}

void CRoHSWEEEOption::OnSampleType(int radio) {
    switch (radio) {
    case kPolymer:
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
    StoreOptionSetting();
    ShowSampleTypeAndBeams();
}

void CRoHSWEEEOption::OnBeam() {
    ReadSampleTypeAndBeams();
    StoreOptionSetting();
    ShowSampleTypeAndBeams();
}

void CRoHSWEEEOption::StoreScreening() {
    CCalculationModule* calc = CalculationModule();
    if (!calc || !fetched_) return;
    calc->SetRoHSWEEEScreening(screening_);
    calc->SaveFile();
}

void CRoHSWEEEOption::OnLimits(bool iec) {
    if (!fetched_) return;
    screening_.SetUseIEC(iec);
    StoreScreening();
}

void CRoHSWEEEOption::Refuse(int stringId, const std::u16string& what) {
    std::u16string text = Context().String(stringId);
    if (text.find(u"%s") != std::u16string::npos) text = plat::Format(text.c_str(), what.c_str());
    Warn(text);
}

void CRoHSWEEEOption::FillScreeningTable() {
    const int table = limitCombo_->currentIndex();
    if (table < 0) return;
    shownLimits_ = table;
    limitsReadOnly_ = !CCalcRCRoHSWEEEScreening::IsUserTable(table);
    if (!limitsReadOnly_ && screening_.GetTable(table).empty())
        screening_.SetTable(table, CCalcRCRoHSWEEEScreening::IecLimits(table - CCalcRCRoHSWEEEScreening::kUserAlloy));
    if (Context().LoginLevel() >= kLevelUser) limitsReadOnly_ = true;
    limitList_->clear();
    for (const auto& [symbol, levels] : screening_.GetTable(table)) {
        auto* row = new QTreeWidgetItem(limitList_, {QString::fromStdString(symbol), Level(levels.second), Level(levels.first)});
        row->setTextAlignment(0, Qt::AlignCenter);
        for (int c = 1; c < 3; ++c) row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!limitsReadOnly_) new QTreeWidgetItem(limitList_, QStringList{QString(), QString(), QString()});
}

void CRoHSWEEEOption::FillClassificationTable() {
    const int rule = cutoffCombo_->currentIndex();
    if (rule < 0 || !classification_) return;
    shownRule_ = rule;
    rule_ = classification_->GetRule(rule);
    CCalculationModule* calc = CalculationModule();
    if (rule == CCalcRCRoHSWEEEClassification::kAlloySum && calc && !calc->GetBeamConfig().empty())
        for (const std::string& element : calc->GetBeamConfig().front().GetRegionTable().GetRegionElEnergyOrder())
            rule_.emplace(element, std::make_pair(0.0, 0.0));
    cutoffList_->headerItem()->setText(1, rule == CCalcRCRoHSWEEEClassification::kAlloySum ? QStringLiteral("Enable?")
                                                                                           : QStringLiteral("Cutoff"));
    cutoffsReadOnly_ = Context().LoginLevel() != kLevelFactory;
    cutoffList_->clear();
    for (const auto& [name, values] : rule_) {
        auto* row = new QTreeWidgetItem(cutoffList_, {QString::fromStdString(name), Q(plat::Format(u"%.0lf", values.first))});
        row->setTextAlignment(0, Qt::AlignCenter);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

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

void CRoHSWEEEOption::LimitEdited(ListCell cell, const std::u16string& typed) {
    RoHSLimitTable table = screening_.GetTable(shownLimits_);
    QTreeWidgetItem* row = limitList_->topLevelItem(cell.row);
    const bool newRow = cell.row == limitList_->topLevelItemCount() - 1;
    const std::string symbol = plat::ToUtf8(plat::Trim(typed));
    if (cell.column == 0 && newRow) {
        const int z = ElementNumberFromSymbol(plat::Trim(typed), false, true);
        const std::string standard = z > 0 && z < 99 ? plat::ToUtf8(ElementSymbol(z, true, true)) : std::string();
        if (standard.empty() || table.count(standard)) {
            FillScreeningTable();  // ignored: the row goes back to empty
            return;
        }
        table[standard] = {CCalcRCRoHSWEEEScreening::kUnset, CCalcRCRoHSWEEEScreening::kUnset};
    } else if (cell.column == 0) {
        if (!symbol.empty()) {
            FillScreeningTable();  // only emptying the symbol changes it
            return;
        }
        // The cell shows the typed text now; the row's element is the table's entry in that place.
        if (cell.row >= static_cast<int>(table.size())) return;
        table.erase(std::next(table.begin(), cell.row));
    } else {
        const std::string element = plat::ToUtf8(row->text(0).toStdU16String());
        int value = CCalcRCRoHSWEEEScreening::kUnset;
        if (!plat::Trim(typed).empty() && !ReadWholeNumber(Q(typed), value)) {
            const std::u16string what = CellPrompt(row->text(0).toStdU16String(),
                                                   Context().String(cell.column == 1 ? kPassWord : kFailWord));
            FillScreeningTable();  // the typed text goes; the row is rebuilt
            Refuse(strid::NotAnInteger, what);
            return;
        }
        auto& levels = table[element];
        (cell.column == 1 ? levels.second : levels.first) = value;
    }
    screening_.SetTable(shownLimits_, std::move(table));
    FillScreeningTable();
    StoreScreening();
}

std::optional<std::u16string> CRoHSWEEEOption::CutoffPrompt(ListCell cell) const {
    if (!classification_ || cutoffsReadOnly_ || shownRule_ < 0 || cell.column < 1) return std::nullopt;
    return CellPrompt(cutoffList_->topLevelItem(cell.row)->text(0).toStdU16String(), Context().String(kCutoffWord));
}

void CRoHSWEEEOption::CutoffEdited(ListCell cell, const std::u16string& typed) {
    const std::string name = plat::ToUtf8(cutoffList_->topLevelItem(cell.row)->text(0).toStdU16String());
    const std::optional<double> value = ReadNumber(Q(typed));
    if (!value) {
        cutoffList_->topLevelItem(cell.row)->setText(1, Q(plat::Format(u"%.0lf", rule_[name].first)));
        Refuse(strid::EnterNumber, {});
        return;
    }
    rule_[name] = {*value, 0.0};
    classification_->SetRule(shownRule_, rule_);
    CCalculationModule* calc = CalculationModule();
    if (!calc) return;
    calc->SetRoHSWEEEClassificationCutoff(*classification_);
    calc->SaveFile();
}
