// Corrections tab: reading the mode's correction values, filling the controls from the copies
// and writing each user change through at once.
#include "factory/TabCorrections.h"
#include "pages/SettingKeys.h"
#include "pages/PageText.h"
#include "factory/FactoryCalculation.h"
#include "pages/EditField.h"
#include "pages/PageMakers.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QCheckBox>
#include <QComboBox>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {

// Indexes of the mode's stored values; the same numbers are the keys of values_.
constexpr int kUseCorrectionValue = 12, kPileUpValue = 5, kRationalValue = 18;
constexpr int kMgValue = 23, kDeconvolutionValue = 24;
// The pile-up interval is kept in seconds and edited in nanoseconds: 2e-7 shows as 200.
constexpr double kNanoseconds = 1e9;
constexpr const char16_t* kPackagingProperty = u"EnablePackagingDirective";
constexpr const char16_t* kPackagingInit = u"PackagingDirectiveInit";

// The debug switches: check box and system value.
constexpr std::pair<int, int> kSwitches[] = {{CTabCorrections::kCalcLog, keys::SystemCalculationLog},
                                             {CTabCorrections::kPeakLog, keys::SystemPeakLog},
                                             {CTabCorrections::kAllCaptures, keys::SystemAllCaptures}};

} // namespace

// Each entry holds the field id, caption id, label, value index, format and display factor. The
// constructor picks entries by position: 0 to 2 for the peaks, 3 to 6 for the beam corrections, 7
// to 9 for the location and 10 to 11 for pile-up. An entry inserted in between shifts these
// ranges, so the loops must change with it.
const std::vector<CTabCorrections::EditValue>& CTabCorrections::EditValues() {
    static const std::vector<EditValue> edits = {
        {1244, 1249, u"Фактор соотнош.", 8, "%f", 1.0},      {1245, 1250, u"Коэфф. мощности", 9, "%f", 1.0},
        {1246, 1251, u"Мин Энергия", 11, "%f", 1.0},         {kBeamSiW1, 1254, u"Корр.Si-W Луч 1", 21, "%.2f", 1.0},
        {kBeamSiW2, 1255, u"Корр.Si-W Луч 2", 22, "%.2f", 1.0}, {kBeamSMo1, 1256, u"Корр.S-Mo Луч 1", 19, "%.2f", 1.0},
        {kBeamSMo2, 1257, u"Корр.S-Mo Луч 2", 20, "%.2f", 1.0}, {kPeakLocation, 1248, u"Рсполож.Пик", 2, "%.3f", 1.0},
        {1328, 1252, u"Мин.РеалВремя", 4, "%.2f", 1.0},      {1329, 1253, u"Макс. Энергия", 3, "%.2f", 1.0},
        {kPileUpInterval, 1948, u"Налож.Инт.(нс)", 6, "%.0f", kNanoseconds},
        {1411, 1949, u"Мин.Налож.", 7, "%.1f", 1.0},
    };
    return edits;
}

QLineEdit* CTabCorrections::AddEdit(QGridLayout* grid, int row, const EditValue& edit) {
    QLineEdit* field = page::EditRow(grid, row, Q(edit.label), edit.control, edit.label, {}, edit.caption);
    // The row helper returns only the field, so its caption is fetched back from column 0. Both go
    // into controls_ so that they can be enabled together by id.
    controls_[edit.caption] = grid->itemAtPosition(row, 0)->widget();
    controls_[edit.control] = field;
    return field;
}

// Each entry pairs a string id with the number stored as item data. Location type and policy are
// looked up by that data; the other combos work with the position, so their data must stay 0, 1, 2
// in order.
QComboBox* CTabCorrections::AddCombo(QWidget* group, QGridLayout* grid, int row, int control, int caption,
                                     const char16_t* label, const std::vector<std::pair<int, int>>& entries) {
    auto* text = new QLabel(QString::fromStdU16String(label), group);
    plat::gui::SetControlId(text, caption);
    auto* combo = new QComboBox(group);
    plat::gui::SetControlId(combo, control);
    for (const auto& [stringId, data] : entries) combo->addItem(QString::fromStdU16String(context_.String(stringId)), data);
    grid->addWidget(text, row, 0);
    grid->addWidget(combo, row, 1);
    controls_[caption] = text;
    controls_[control] = combo;
    return combo;
}

// Builds the groups, then connects them. The connections fetch their widgets from controls_ by id
// and cast them without a check, so each control must be registered, with the expected type,
// before that part begins.
CTabCorrections::CTabCorrections(const PageContext& context, QWidget* parent)
    : CCalculationTab(kTemplateId, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    const std::vector<EditValue>& edits = EditValues();
    // Two columns of groups, each as tall as its own rows need; on a small screen the tab scrolls
    // up and down rather than squeeze its rows.
    QWidget* content = ScrollingContent();
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    QGroupBox* peaks = page::Tag(new QGroupBox(QStringLiteral("Откл. настр-ки макс-ов"), this), 1985);
    auto* grid = new QGridLayout(peaks);
    AddCombo(peaks, grid, 0, kUseCorrection, 1951, u"Использ. коррекцию", {{548, 0}, {556, 1}, {549, 2}});
    for (int i = 0; i < 3; ++i) AddEdit(grid, i + 1, edits[static_cast<std::size_t>(i)]);
    left->addWidget(peaks);

    QGroupBox* more = page::Tag(new QGroupBox(QStringLiteral("Доп. настройки"), this), 1986);
    grid = new QGridLayout(more);
    // Entries 3 to 6 take rows 0 to 3, and the combo follows in row 4.
    for (int i = 3; i < 7; ++i) AddEdit(grid, i - 3, edits[static_cast<std::size_t>(i)]);
    AddCombo(more, grid, 4, kRational, kRationalCaption, u"Рацион.функция", {{548, 0}, {555, 1}, {549, 2}});
    int row = 5;
    for (auto [id, text] : {std::pair{kDeconvolution, u"ФП инф.свертка"}, std::pair{kMgCorrection, u"Вкл. коррекцию Mg"},
                            std::pair{kPackaging, u"Вкл. Упаковоч. Директиву"}}) {
        QCheckBox* box = page::Tag(new QCheckBox(Q(text), more), id);
        grid->addWidget(box, row++, 0, 1, 2);
        controls_[id] = box;
    }
    left->addWidget(more);
    left->addStretch(1);

    QGroupBox* location = page::Tag(new QGroupBox(QStringLiteral("Настр-ки повтор. Калибр-ки"), this), 1987);
    grid = new QGridLayout(location);
    AddCombo(location, grid, 0, kLocationType, 1950, u"Тип располож.", {{551, 0}, {552, 1}, {775, 6}});
    AddCombo(location, grid, 1, kPolicy, 1952, u"Политика", {{776, 15}, {777, 31}, {778, 0x1000001F}});
    // The two combos hold rows 0 and 1, so entry 7 starts at 7 - 5 = 2.
    for (int i = 7; i < 10; ++i) AddEdit(grid, i - 5, edits[static_cast<std::size_t>(i)]);
    right->addWidget(location);

    QGroupBox* pileUp = page::Tag(new QGroupBox(QStringLiteral("Настр-ки налож."), this), 1989);
    grid = new QGridLayout(pileUp);
    AddCombo(pileUp, grid, 0, kPileUp, 1947, u"Наложение", {{677, 0}, {678, 1}, {679, 2}});
    for (int i = 10; i < 12; ++i) AddEdit(grid, i - 9, edits[static_cast<std::size_t>(i)]);
    right->addWidget(pileUp);

    QGroupBox* debug = page::Tag(new QGroupBox(QStringLiteral("Инд.отладки"), this), 1988);
    auto* column = new QVBoxLayout(debug);
    for (auto [id, text] : {std::pair{kCalcLog, u"Вкл. журнал расчетов"}, std::pair{kPeakLog, u"Отключ. журнал коррекц. макс."},
                            std::pair{kAllCaptures, u"Запис. Все захваты"}}) {
        QCheckBox* box = page::Tag(new QCheckBox(Q(text), debug), id);
        column->addWidget(box);
        controls_[id] = box;
    }
    right->addWidget(debug);
    right->addStretch(1);
    // Runs after the last group is created, because it covers only the groups that exist at this
    // point.
    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        group->layout()->setContentsMargins(6, 2, 6, 2);
        group->layout()->setSpacing(2);
    }

    auto* useCorrection = static_cast<QComboBox*>(controls_[kUseCorrection]);
    useCorrection->setCurrentIndex(1);
    // Plain copies: a lambda cannot capture a structured binding everywhere (clang 14).
    for (const std::pair<int, int>& entry : {std::pair{kUseCorrection, kUseCorrectionValue}, std::pair{kPileUp, kPileUpValue},
                                             std::pair{kRational, kRationalValue}}) {
        const int value = entry.second;
        auto* combo = static_cast<QComboBox*>(controls_[entry.first]);
        // The activated signal comes from the user alone, not from setCurrentIndex, so RefreshPage
        // can set the combos without writing back to the mode. The position itself is stored as
        // the value.
        connect(combo, &QComboBox::activated, this, [this, value](int index) {
            values_[value] = index;
            SetIndexedValueInt(mode_.Get(), value, index);
            Keep();
        });
    }
    connect(static_cast<QComboBox*>(controls_[kLocationType]), &QComboBox::activated, this, [this](int index) {
        // Here the item data counts, not the position: the third type is stored as 6. The policies
        // are likewise numbers such as 15 and 31.
        if (index >= 0) locationType_ = static_cast<QComboBox*>(controls_[kLocationType])->itemData(index).toInt();
        ApplyLocationEnabling();
        WriteLocation();
    });
    connect(static_cast<QComboBox*>(controls_[kPolicy]), &QComboBox::activated, this, [this](int index) {
        if (index >= 0) locationPolicy_ = static_cast<QComboBox*>(controls_[kPolicy])->itemData(index).toInt();
        WriteLocation();
    });
    for (const std::pair<int, int>& entry : {std::pair{kMgCorrection, kMgValue}, std::pair{kDeconvolution, kDeconvolutionValue}}) {
        const int value = entry.second;
        auto* box = static_cast<QCheckBox*>(controls_[entry.first]);
        // The clicked signal, unlike toggled, stays silent when RefreshPage calls setChecked, so
        // filling the tab saves nothing.
        connect(box, &QCheckBox::clicked, this, [this, value](bool on) {
            values_[value] = on ? 1 : 0;
            SetIndexedValueInt(mode_.Get(), value, on ? 1 : 0);
            Keep();
        });
    }
    for (const std::pair<int, int>& entry : kSwitches) {
        const int value = entry.second;
        auto* box = static_cast<QCheckBox*>(controls_[entry.first]);
        // These switches belong to the system, not to the mode, so they are set there and the mode
        // is not saved.
        connect(box, &QCheckBox::clicked, this, [this, value](bool on) {
            systemValues_[value] = on ? 1 : 0;
            if (System()) System()->SetSystemValue(value, on ? 1 : 0);
        });
    }
    // OnPackaging may set several properties; the single Keep afterwards saves them together.
    connect(static_cast<QCheckBox*>(controls_[kPackaging]), &QCheckBox::clicked, this, [this](bool on) {
        OnPackaging(on);
        Keep();
    });
    for (const EditValue& edit : edits) BindEdit(edit);
    ApplySetupFonts();
}

// Binds an edit field to one entry of values_ through a reader and a writer. Both look into the
// map when they are called, so the binding made once in the constructor also serves every mode
// attached later.
void CTabCorrections::BindEdit(const EditValue& edit) {
    const int index = edit.value;
    SettingRef ref = SettingRef::FieldOf(
        [this, index](plat::Variant& out) {
            // Uses find, since operator[] would add an entry for a value the mode does not have;
            // such a value reads as 0.
            const auto it = values_.find(index);
            out = plat::Variant::FromDouble(it == values_.end() ? 0.0 : it->second);
            return true;
        },
        [this, index](const plat::Variant& value) {
            double stored = 0.0;
            // Without a mode, or with input that is no number, the write is refused before the
            // copy or the mode is touched.
            if (!mode_ || FAILED(FromVariant(value, stored))) return false;
            // The copy keeps the full double, while the mode receives it rounded to float.
            values_[index] = stored;
            SetIndexedValueFloat(mode_.Get(), index, static_cast<float>(stored));
            Keep();
            return true;
        });
    const std::string format(edit.format);
    // The format is widened character by character, which is right for plain ASCII such as %.2f.
    bindings_.Bind(Binding::Double(edit.control, std::move(ref))
                       .Scale(edit.shownScale)
                       .Format(std::u16string(format.begin(), format.end()))
                       .Named(edit.label)
                       .WriteAsTyped());
}

// Reads all values of the page's mode into the copies that RefreshPage shows, so it has to run
// before RefreshPage. A null page changes nothing; a page without a calculation or mode leaves
// values_ empty.
void CTabCorrections::AttachCalculation(CFactoryCalculation* page) {
    if (!page) return;
    page_ = page;
    CCalculationModule* calc = page->Calculation();
    mode_ = QelPtr<QelMode>::Share(calc ? calc->GetMode() : nullptr);
    modeId_ = mode_ ? mode_->GetModeId() : 0;
    // Cleared because the reads below depend on the kind of mode: a beam correction of the former
    // mode would otherwise survive in one that has none.
    values_.clear();
    // Read before the exit for a missing mode, since the switches come from the system and are
    // shown without a mode too.
    for (auto [control, value] : kSwitches) systemValues_[value] = System() ? System()->GetSystemValue(value) : 0;
    if (!mode_) return;
    QelMode* mode = mode_.Get();
    for (int value : {8, 9, 11}) values_[value] = GetIndexedValueFloat(mode, value);
    values_[kUseCorrectionValue] = GetIndexedValueIntOrZero(mode, kUseCorrectionValue);
    int type = 0, policy = 0;
    // If the read fails, both are reset, so a half-filled pair is never taken over.
    if (plat::Failed(mode->GetPeakLocationSettings(&type, &policy))) type = policy = 0;
    locationType_ = type;
    locationPolicy_ = policy;
    for (int value : {2, 4, 3}) values_[value] = GetIndexedValueFloat(mode, value);
    values_[kPileUpValue] = GetIndexedValueIntOrZero(mode, kPileUpValue);
    for (int value : {6, 7}) values_[value] = GetIndexedValueFloat(mode, value);
    // For a mode without this function the key stays absent, and the lookup in RefreshPage then
    // yields 0.
    if (HasRationalFunction(modeId_)) values_[kRationalValue] = GetIndexedValueIntOrZero(mode, kRationalValue);
    if (HasBeamCorrections(modeId_)) {
        for (int value : {21, 22, 19, 20}) values_[value] = GetIndexedValueFloat(mode, value);
        // Any stored number other than 0 counts as on and is brought to 1.
        values_[kMgValue] = GetIndexedValueIntOrZero(mode, kMgValue) != 0 ? 1 : 0;
    }
    // A mode without the value separates with the FP model, as the calculation reads it.
    values_[kDeconvolutionValue] = GetIndexedValueInt(mode, kDeconvolutionValue, 1) != 0 ? 1 : 0;
    // Stays off if the mode does not offer the directive.
    packaging_ = false;
    if (mode->GetModeValue(keys::ModePackagingDirective) != 0) GetBoolProperty(mode, kPackagingProperty, packaging_);
}

// Shows the copies in the controls and then decides what the mode allows to be edited. Nothing is
// written to the mode here.
void CTabCorrections::RefreshPage() {
    auto value = [this](int index) {
        auto it = values_.find(index);
        return it == values_.end() ? 0.0 : it->second;
    };
    auto combo = [this](int id) { return static_cast<QComboBox*>(controls_[id]); };
    auto check = [this](int id) { return static_cast<QCheckBox*>(controls_[id]); };
    for (auto [control, id] : kSwitches) check(control)->setChecked(systemValues_[id] != 0);
    // Must run before the beam fields are handled below: it fills every bound field, and the loop
    // then clears those the mode lacks. The other way round they would show zeros.
    bindings_.Fill();
    combo(kUseCorrection)->setCurrentIndex(UseCorrectionEntry(static_cast<int>(value(kUseCorrectionValue))));
    // findData returns -1 for a number the list does not know, which leaves the combo blank
    // instead of showing a wrong choice. Type 6 gives position 2.
    combo(kLocationType)->setCurrentIndex(combo(kLocationType)->findData(locationType_));
    combo(kPolicy)->setCurrentIndex(combo(kPolicy)->findData(locationPolicy_));
    // Has to follow the line that sets the policy, because for type 0 it blanks that combo again.
    ApplyLocationEnabling();
    const int pileUp = static_cast<int>(value(kPileUpValue));
    // The position is the stored value, so one outside the list selects nothing: 2 selects the
    // third entry, 3 leaves the combo blank.
    combo(kPileUp)->setCurrentIndex(pileUp >= 0 && pileUp < combo(kPileUp)->count() ? pileUp : -1);

    const bool rational = HasRationalFunction(modeId_);
    controls_[kRationalCaption]->setEnabled(rational);
    combo(kRational)->setEnabled(rational);
    // A mode without the function shows the first entry, disabled, and not a blank.
    const int rationalEntry = rational ? static_cast<int>(value(kRationalValue)) : 0;
    combo(kRational)->setCurrentIndex(rationalEntry >= 0 && rationalEntry < 3 ? rationalEntry : -1);
    const bool beams = HasBeamCorrections(modeId_);
    for (const EditValue& edit : EditValues()) {
        // Value indexes 19 to 22 are the four beam corrections; the other fields are not tied to
        // the kind of mode.
        if (edit.value < 19 || edit.value > 22) continue;
        auto* field = static_cast<QLineEdit*>(controls_[edit.control]);
        if (!beams) field->clear();
        field->setEnabled(beams);
        controls_[edit.caption]->setEnabled(beams);
    }
    check(kMgCorrection)->setChecked(beams && value(kMgValue) != 0);
    check(kMgCorrection)->setEnabled(beams);
    check(kDeconvolution)->setChecked(value(kDeconvolutionValue) != 0);
    check(kDeconvolution)->setEnabled(true);
    const bool packaging = mode_ && mode_->GetModeValue(keys::ModePackagingDirective) != 0;
    if (packaging) check(kPackaging)->setChecked(packaging_);
    check(kPackaging)->setEnabled(packaging);
}

// Type 0 has no policy, so the combo is blanked and disabled. The peak location can be edited only
// for type 1; type 6 leaves just the policy open. Only the display is cleared: locationPolicy_
// keeps its number, and WriteLocation still passes it on.
void CTabCorrections::ApplyLocationEnabling() {
    auto* policy = static_cast<QComboBox*>(controls_[kPolicy]);
    if (locationType_ == 0) policy->setCurrentIndex(-1);
    policy->setEnabled(locationType_ != 0);
    controls_[kPeakLocation]->setEnabled(locationType_ == 1);
}

// The mode takes type and policy in one call, so a change of either writes both members; each must
// hold a current value beforehand.
void CTabCorrections::WriteLocation() {
    if (mode_) mode_->SetPeakLocationSettings(locationType_, locationPolicy_);
    Keep();
}

// Called after each user change to the mode, so there is no separate apply step and no collected
// changes to lose. Without a mode it does nothing.
void CTabCorrections::Keep() {
    if (mode_) mode_->Save();
}

// Switches the packaging directive if the mode offers it. The first time it is switched on, the
// limits and elements receive starting values; switching it off leaves them and the flag alone.
void CTabCorrections::OnPackaging(bool on) {
    QelMode* mode = mode_.Get();
    if (!mode || mode->GetModeValue(keys::ModePackagingDirective) == 0) return;
    packaging_ = on;
    SetBoolProperty(mode, kPackagingProperty, on);
    if (!on) return;
    // Starts at 0, which means not yet initialised and leads to the starting values being set.
    int initialised = 0;
    GetIntProperty(mode, kPackagingInit, initialised);
    // With the flag set the properties are left alone, so switching off and on again does not
    // overwrite levels changed in the meantime.
    if (initialised != 0) return;
    SetIntProperty(mode, kPackagingInit, 1);
    SetIntProperty(mode, u"PackagingDirectiveActionLevel", 100);
    SetIntProperty(mode, u"PackagingDirectiveNSigmaLOD", 3);
    for (const char16_t* element : {u"PackagingDirectiveCr", u"PackagingDirectiveHg", u"PackagingDirectivePb",
                                    u"PackagingDirectiveCd"})
        SetIntProperty(mode, element, 1);
}

// Enables the groups and the controls that do not depend on the kind of mode. The rational
// function, the beam corrections and the check boxes for Mg, deconvolution and packaging are left
// out, because RefreshPage decides on them. The peak location field is enabled here whatever the
// type; ApplyLocationEnabling narrows that to type 1 when it runs afterwards.
void CTabCorrections::EnableTab() {
    EnableScrollFrames();
    // The groups are not in controls_, so they are found by object name, which must be the id as
    // decimal text. A disabled group would keep its children disabled whatever their own state.
    for (int id : {1985, 1986, 1987, 1988, 1989}) findChild<QWidget*>(QString::number(id))->setEnabled(true);
    for (int id : {1951, 1249, 1250, 1251, 1950, 1952, 1248, 1252, 1253, 1947, 1948, 1949, kUseCorrection, 1244, 1245,
                   1246, kLocationType, kPeakLocation, 1328, 1329, kPileUp, kPileUpInterval, 1411, kCalcLog, kPeakLog,
                   kAllCaptures})
        controls_[id]->setEnabled(true);
}
