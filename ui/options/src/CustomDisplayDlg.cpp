// The user display preferences page.
#include "options/CustomDisplayDlg.h"
#include "pages/PageText.h"
#include "pages/VariantConversions.h"
#include "pages/PageMakers.h"
#include "common/Elements.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/ListBoxHelpers.h"
#include "pages/MainDialogLink.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {
constexpr const char16_t* kSection = u"General";
constexpr const char16_t* kProfile = u"User1";
// String ids, not limits: SaveNSigma hands this one and the next to Tell, which looks up the
// warning text.
constexpr int kNSigmaNegative = 720;
constexpr int kNSigmaShowsAll = 2120;
// Compared with the number the user typed. A value from 0 up to but not including 0.05 brings a
// warning and is still stored.
constexpr double kNSigmaShowsAllBelow = 0.05;
// Index passed to GetModeValue for the NSigma shown when the mode has no NSigmaLOD property of its
// own.
constexpr int kModeNSigmaDefault = 36;
constexpr int kModeElementText = 12;
constexpr int kListWidth = 76;
constexpr int kListHeight = 300;
constexpr int kMoveButtonSize = 34;

// The font-size entries in their order and their keys.
const QString kFontSizeKeys[] = {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
// Must stay parallel to kFontSizeKeys, because the combo box index selects from both: entry 1 is
// shown as "Сред." and saved as "Medium".
const QString kFontSizeNames[] = {QStringLiteral("Мал."), QStringLiteral("Сред."), QStringLiteral("Больш.")};

// The symbols that "Сброс" shows in the RoHS modes and in the mining mode.
const char16_t* const kSixElements[] = {u"Pb", u"Hg", u"Cl", u"Br", u"Cd", u"Cr"};
// OnReset matches the whole item text, so "Cl+Br" picks a list item with exactly that name,
// separate from the items Cl and Br.
const char16_t* const kMiningElements[] = {u"Cl", u"Br", u"Cl+Br"};

// Returns an empty string both when there is no system and when the read fails. The callers turn
// that into their default: login screen not bypassed, date format 0, font size "Small".
std::u16string Setting(QelSystem* system, const char16_t* key) {
    std::u16string text;
    if (!system || !system->GetSettingText(kSection, kProfile, key, text)) text.clear();
    return text;
}

// Without a system the value is dropped silently, so the bindings built on this still report
// success.
void Store(QelSystem* system, const char16_t* key, const std::u16string& value) {
    if (system) system->SetSetting(kSection, kProfile, key, value.c_str(), true);
}


CK73Button* SmallButton(int id, const QString& text) {
    auto* button = new CK73Button;
    button->setText(text);
    plat::gui::SetControlId(button, id);
    // The height is fixed while the width may grow to fit the caption: a size hint 41 wide gives
    // 41 by 34, a hint 20 wide gives 34 by 34.
    button->setFixedSize(std::max(kMoveButtonSize, button->sizeHint().width()), kMoveButtonSize);
    return button;
}

// With sorting on, QListWidget keeps its items in text order whatever the order of insertion. With
// it off, the row of an item carries meaning, which is why the shown list must be created
// unsorted.
QListWidget* ElementList(int id, bool sorted) {
    auto* list = new QListWidget;
    plat::gui::SetControlId(list, id);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(sorted);
    list->setMinimumSize(kListWidth, kListHeight);
    return list;
}

bool HasSelection(const QListWidget* list) { return !list->selectedItems().isEmpty(); }
} // namespace

// Builds the controls column by column, wires the signals and declares the bindings, but reads no
// settings. The values arrive when EnterPage calls Load, so nothing here may depend on the current
// mode or on the cached mode flags.
CCustomDisplayDlg::CCustomDisplayDlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* columns = new QHBoxLayout;
    Body()->addLayout(columns);

    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    page::Check(left, kShowGradeComp, QStringLiteral("Показать совпад. Марок"));
    page::Check(left, kShowNominal, QStringLiteral("Показ номинал. химсостав"));
    page::Check(left, kShowLod, QStringLiteral("Обнаруж. + Знач. LOD"));
    page::Check(left, kBypassLogin, QStringLiteral("Пропустить загрузоч. Экран"));
    auto* fields = new QGridLayout;
    left->addLayout(fields);
    fields->addWidget(new QLabel(QStringLiteral("LOD NSigma")), 0, 0);
    fields->addWidget(page::Tag(CreateEditField(this, u"LOD NSigma"), kNSigma), 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Размер шрифта")), 1, 0);
    auto* fontSize = page::Tag(new QComboBox, kFontSize);
    for (const QString& name : kFontSizeNames) fontSize->addItem(name);
    fields->addWidget(fontSize, 1, 1);
    left->addStretch(1);

    auto* middle = new QVBoxLayout;
    columns->addLayout(middle);
    // Radio buttons exclude each other among siblings of one parent. The separate group boxes keep
    // the element order and the date format as two independent choices.
    auto* orderGroup = new QGroupBox(QStringLiteral("Порядок показа эл-ов"));
    auto* orderLayout = new QVBoxLayout(orderGroup);
    order_[0] = page::Radio(orderLayout, kByAtomicNumber, QStringLiteral("По атом. номеру"));
    order_[1] = page::Radio(orderLayout, kByConcentration, QStringLiteral("По концентрации"));
    order_[2] = page::Radio(orderLayout, kCustomOrder, QStringLiteral("Пользоват."));
    middle->addWidget(orderGroup);
    auto* dateGroup = new QGroupBox(QStringLiteral("Формат даты"));
    auto* dateLayout = new QVBoxLayout(dateGroup);
    page::Radio(dateLayout, kDateUs, QStringLiteral("США"));
    page::Radio(dateLayout, kDateEurope, QStringLiteral("Европа"));
    middle->addWidget(dateGroup);
    middle->addStretch(1);

    auto* lists = new QGridLayout;
    columns->addLayout(lists, 1);
    lists->addWidget(new QLabel(QStringLiteral("Скрытые")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Отображен.")), 0, 2);
    // The hidden list is sorted because its order means nothing. The shown list keeps the user's
    // order, which StoreElementLists saves by row number.
    hidden_ = ElementList(kHiddenList, true);
    shown_ = ElementList(kShownList, false);
    lists->addWidget(hidden_, 1, 0);
    lists->addWidget(shown_, 1, 2);
    auto* moves = new QVBoxLayout;
    toShown_ = SmallButton(kToShown, QStringLiteral(">>"));
    toHidden_ = SmallButton(kToHidden, QStringLiteral("<<"));
    moves->addStretch(1);
    moves->addWidget(toShown_);
    moves->addWidget(toHidden_);
    moves->addStretch(1);
    lists->addLayout(moves, 1, 1);
    auto* order = new QVBoxLayout;
    up_ = SmallButton(kUp, QString(QChar(0x25B2)));
    down_ = SmallButton(kDown, QString(QChar(0x25BC)));
    order->addStretch(1);
    order->addWidget(up_);
    order->addWidget(down_);
    order->addStretch(1);
    lists->addLayout(order, 1, 3);
    lists->addWidget(SmallButton(kReset, QStringLiteral("Сброс")), 2, 2);

    ApplySetupFonts();

    auto* save = AddButton(kSaveButton, QStringLiteral("Сохранить"));
    auto* trend = AddButton(kTrendSetup, QStringLiteral("Актуал. настройка"));
    compound_ = AddButton(kCompound, QStringLiteral("Состав"));
    connect(save, &QAbstractButton::clicked, this, &CCustomDisplayDlg::OnSave);
    connect(trend, &QAbstractButton::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(kTrendingSetupPage, true);
    });
    connect(compound_, &QAbstractButton::clicked, this, [this] {
        if (m_pContainer) m_pContainer->ShowPage(kCompoundSetupPage, true);
    });
    // toggled, unlike clicked, also fires when code changes a button, so the rules follow both the
    // user and a refill. A change of choice emits it twice, once for the button going off and once
    // for the one going on, so the rules have to tolerate repeated runs.
    for (QRadioButton* radio : order_) connect(radio, &QAbstractButton::toggled, this, [this] { Bindings().ApplyRules(); });
    connect(hidden_, &QListWidget::itemSelectionChanged, this, &CCustomDisplayDlg::UpdateMoveButtons);
    connect(shown_, &QListWidget::itemSelectionChanged, this, &CCustomDisplayDlg::UpdateMoveButtons);
    connect(toShown_, &QAbstractButton::clicked, this, [this] {
        // The move works on whatever is selected in the source list. The buttons are then
        // recomputed directly, so their state does not rest on the move having raised
        // itemSelectionChanged.
        ListBoxMoveSelectedItems(*hidden_, *shown_);
        UpdateMoveButtons();
    });
    connect(toHidden_, &QAbstractButton::clicked, this, [this] {
        ListBoxMoveSelectedItems(*shown_, *hidden_);
        UpdateMoveButtons();
    });
    connect(up_, &QAbstractButton::clicked, this, [this] { ListBoxMoveSelectionUp(*shown_); });
    connect(down_, &QAbstractButton::clicked, this, [this] { ListBoxMoveSelectionDown(*shown_); });
    // The reset button has no member of its own and is found by its id, so this must come after
    // the button has been created and placed in the layout.
    connect(plat::gui::FindControl<QAbstractButton>(this, kReset), &QAbstractButton::clicked, this,
            &CCustomDisplayDlg::OnReset);
    // The bindings name controls by id, and all of those controls have been created above.
    BindFields();
}

// Ties a check box to a boolean property of the current mode. The mode is fetched anew on each
// read and write, so the binding follows a change of mode. The name is captured as a bare pointer
// and must outlive the binding; the callers pass literals.
SettingRef CCustomDisplayDlg::ModeFlag(const char16_t* name, bool fallback, int box) {
    return SettingRef::FieldOf(
        [this, name, fallback, box](plat::Variant& out) {
            QelPtr<QelMode> mode = Context().CurrentMode();
            // A mode without the grade comparison leaves the boxes as they are.
            bool on = plat::gui::FindControl<QAbstractButton>(this, box)->isChecked();
            if (gradeOffered_ && mode) {
                // The fallback goes in first, so it is what the box shows if the property read
                // leaves the variable alone.
                on = fallback;
                GetBoolProperty(mode.Get(), name, on);
            }
            out = plat::Variant::FromBool(on);
            return true;
        },
        [this, name](const plat::Variant& value) {
            QelPtr<QelMode> mode = Context().CurrentMode();
            bool on = false;
            // Reports success without writing: the box is disabled in such a mode, and its state
            // says nothing about the mode's own property.
            if (!gradeOffered_) return true;
            return mode && SUCCEEDED(FromVariant(value, on)) && SUCCEEDED(SetBoolProperty(mode.Get(), name, on));
        });
}

// Ties a control to one text setting. The show function turns the stored text into the control's
// value, and the store function turns the value back into text. Both are captured by value because
// the returned SettingRef is used long after this call ends. The key is kept as a pointer, so it
// has to be a literal or live as long.
SettingRef CCustomDisplayDlg::Text(const char16_t* key, std::function<void(plat::Variant&, const std::u16string&)> show,
                                   std::function<std::u16string(const plat::Variant&)> store) {
    return SettingRef::FieldOf(
        [this, key, show](plat::Variant& out) {
            show(out, Setting(Context().system, key));
            return true;
        },
        [this, key, store](const plat::Variant& value) {
            Store(Context().system, key, store(value));
            return true;
        });
}

void CCustomDisplayDlg::BindFields() {
    // In the order Save writes them.
    Bind(Binding::Text(kNSigma, SettingRef::FieldOf(
                                    [this](plat::Variant& out) {
                                        QelPtr<QelMode> mode = Context().CurrentMode();
                                        // Starts from the mode's default so that the NSigmaLOD
                                        // property, if it can be read, replaces it. Without a mode
                                        // the field shows 0.0.
                                        double nsigma = mode ? mode->GetModeValue(kModeNSigmaDefault) : 0;
                                        if (mode) GetDoubleProperty(mode.Get(), u"NSigmaLOD", nsigma);
                                        // The field shows one decimal, so a stored 2.96 appears as
                                        // 3.0.
                                        out = plat::Variant::FromString(plat::Format(u"%.1f", nsigma));
                                        return true;
                                    },
                                    [this](const plat::Variant& value) {
                                        std::u16string text;
                                        FromVariant(value, text);
                                        // SaveNSigma reports a refused value to the user itself,
                                        // so this writer has no failure to pass on.
                                        SaveNSigma(Q(text));
                                        return true;
                                    })));
    Bind(Binding::Bool(kShowGradeComp, ModeFlag(u"ShowGradeComp", true, kShowGradeComp)));
    Bind(Binding::Bool(kShowNominal, ModeFlag(u"ShowNominalChemistry", true, kShowNominal)));
    EnableWhen(kShowGradeComp, [this] { return gradeOffered_; });
    // Needs both conditions: the mode must offer the comparison and the grade box must be ticked.
    // Clearing the grade box therefore also locks this one.
    EnableWhen(kShowNominal, [this] { return gradeOffered_ && Value<bool>(kShowGradeComp); });
    // Only 0 (off) and 1 (on) lock the box; any other value, negative ones too, leaves it free.
    Bind(Binding::Bool(kShowLod, SettingRef::FieldOf(
                                     [this](plat::Variant& out) {
                                         // Policy 1 shows the box ticked and policy 0 shows it
                                         // clear, without looking at the mode's property. Only for
                                         // the other policies does the stored ShowLOD decide.
                                         bool on = lodPolicy_ == 1;
                                         if (QelPtr<QelMode> mode = Context().CurrentMode(); mode && LodFree())
                                             GetBoolProperty(mode.Get(), u"ShowLOD", on);
                                         out = plat::Variant::FromBool(on);
                                         return true;
                                     },
                                     [this](const plat::Variant& value) {
                                         QelPtr<QelMode> mode = Context().CurrentMode();
                                         bool on = false;
                                         return mode && SUCCEEDED(FromVariant(value, on)) &&
                                                SUCCEEDED(SetBoolProperty(mode.Get(), u"ShowLOD", on));
                                     })));
    EnableWhen(kShowLod, [this] { return LodFree(); });
    Bind(Binding::Bool(kBypassLogin, Text(
                                         u"BypassLogin",
                                         [](plat::Variant& out, const std::u16string& text) {
                                             // Text that is no number counts as 0, and any other
                                             // number than 0 ticks the box: "2" reads as on, and
                                             // is written as "1" when saved.
                                             long long bypass = 0;
                                             if (!plat::ParseInt(text, bypass, 10)) bypass = 0;
                                             out = plat::Variant::FromBool(bypass != 0);
                                         },
                                         [](const plat::Variant& value) {
                                             bool on = false;
                                             FromVariant(value, on);
                                             return std::u16string(on ? u"1" : u"0");
                                         })));
    Bind(Binding::Choice(kByAtomicNumber, SettingRef::FieldOf(
                                              [this](plat::Variant& out) {
                                                  const int order = Context().system ? Context().system->GetElementOrder() : 0;
                                                  // An order other than 1 or 2 is shown as 0, by
                                                  // atomic number, so a radio button is always
                                                  // selected.
                                                  out = IntVariant(order == 1 || order == 2 ? order : 0);
                                                  return true;
                                              },
                                              [this](const plat::Variant& value) {
                                                  int order = 0;
                                                  FromVariant(value, order);
                                                  return Context().system && SUCCEEDED(Context().system->SetElementOrder(order));
                                              }),
                         {{0, kByAtomicNumber}, {1, kByConcentration}, {2, kCustomOrder}})
             .Fallback(kByAtomicNumber));
    // The choice is addressed by the id of its first button, so the value compared is the order 0,
    // 1 or 2. The arrows appear only for 2, the custom order.
    for (int id : {kUp, kDown}) ShowWhen(id, [this] { return Value<int>(kByAtomicNumber) == 2; });
    Bind(Binding::Choice(kDateUs, Text(
                                      u"DateFormat",
                                      [](plat::Variant& out, const std::u16string& text) {
                                          long long format = 0;
                                          if (!plat::ParseInt(text, format, 10)) format = 0;
                                          out = IntVariant(format == 1 ? 1 : 0);
                                      },
                                      [this](const plat::Variant& value) {
                                          int europe = 0;
                                          FromVariant(value, europe);
                                          // One choice feeds two settings. The pattern is stored
                                          // here, before Text stores the "0" or "1" returned
                                          // below, so DateFormat and DateFormatString stay in
                                          // step. Europe gives "1" with the day first, the US
                                          // gives "0" with the month first.
                                          Store(Context().system, u"DateFormatString", europe ? u"%d/%m/%y" : u"%m/%d/%y");
                                          return std::u16string(europe ? u"1" : u"0");
                                      }),
                         {{0, kDateUs}, {1, kDateEurope}})
             .Fallback(kDateUs));
    // The two lists: the custom element order and the mode's hidden elements.
    CustomBinding lists;
    // The temporary QelPtr lives until the end of this statement, so the raw pointer is good for
    // the call but must not be kept by LoadElementLists.
    lists.fill = [this](QWidget&) { LoadElementLists(Context().CurrentMode().Get()); };
    lists.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        // The empty string after each list marks its end, so moving an element across changes the
        // sequence even if the names keep their order. Shown A, B and hidden C give A, B, "", C,
        // ""; with B hidden it becomes A, "", B, C, "".
        for (QListWidget* list : {shown_, hidden_}) {
            for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text());
            texts.push_back(QString());
        }
        return texts;
    };
    lists.write = [this](const QWidget&, const std::vector<bool>&) {
        StoreElementLists(Context().CurrentMode().Get());
        return true;
    };
    // Save writes the order the list shows, the engine's elements the stored order lacks too.
    lists.alwaysWritten = true;
    // One binding covers both lists, although it is registered under the id of the shown one.
    Bind(Binding::Custom(kShownList, std::move(lists)));
    Bind(Binding::Combo(kFontSize, Text(
                                       u"FontSize",
                                       [this](plat::Variant& out, const std::u16string& text) {
                                           // Keeps the stored text itself, not the entry it maps
                                           // to. An unknown size such as "Huge" selects entry 0,
                                           // yet writing "Small" later still counts as a change
                                           // and triggers the repaint.
                                           lastFontSize_ = text.empty() ? kFontSizeKeys[0] : Q(text);
                                           int entry = 0;
                                           for (int i = 0; i < 3; ++i)
                                               if (lastFontSize_.compare(kFontSizeKeys[i], Qt::CaseInsensitive) == 0) entry = i;
                                           out = IntVariant(entry);
                                       },
                                       [this](const plat::Variant& value) {
                                           int entry = 0;
                                           FromVariant(value, entry);
                                           // The clamp keeps the index within the three keys
                                           // whatever number arrives.
                                           const QString key = kFontSizeKeys[std::clamp(entry, 0, 2)];
                                           if (key.compare(lastFontSize_, Qt::CaseInsensitive) != 0) {
                                               // The new key is not stored yet at this point; Text
                                               // does that after this function returns. The repaint
                                               // is therefore posted to the main window and not
                                               // carried out here.
                                               if (Context().mainDialog)
                                                   plat::gui::PostMessage(Context().mainDialog->Window(), kRepaintPagesMessage);
                                               // Remembering the key keeps a second save of the
                                               // same size from posting another repaint.
                                               lastFontSize_ = key;
                                           }
                                           return U(key);
                                       })));
}

// Refills the page at each entry, so it shows the current mode and settings and not those of the
// last visit.
bool CCustomDisplayDlg::EnterPage() {
    Load();
    return true;
}

// Splits a list in which each symbol is closed by a semicolon. Empty entries are skipped:
// "Pb;;Cd;" gives Pb and Cd. A text that begins with a semicolon yields nothing, and characters
// after the last semicolon are not taken.
std::vector<std::u16string> CCustomDisplayDlg::ModeTextElements(const std::u16string& text) {
    std::vector<std::u16string> items;
    if (!text.empty() && text.front() == u';') return items;
    std::size_t start = 0;
    for (std::size_t at = text.find(u';'); at != std::u16string::npos; at = text.find(u';', start)) {
        if (at > start) items.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return items;
}

// The set both orders the numbers and removes duplicates: Pb, Cl, Cr, Cl become 17, 24, 82 and
// come back as Cl, Cr, Pb. A symbol that yields no positive number is left out, and the names
// returned are those ElementSymbol gives, not the input spelling.
std::vector<std::u16string> CCustomDisplayDlg::SortedByAtomicNumber(const std::vector<std::u16string>& symbols) {
    std::set<int> numbers;
    for (const std::u16string& symbol : symbols)
        if (const int z = ElementNumberFromSymbol(symbol, true, true); z > 0) numbers.insert(z);
    std::vector<std::u16string> sorted;
    for (int z : numbers) sorted.push_back(ElementSymbol(z, true));
    return sorted;
}

bool CCustomDisplayDlg::LodFree() const { return lodPolicy_ != 0 && lodPolicy_ != 1; }

void CCustomDisplayDlg::Load() {
    QelPtr<QelMode> mode = Context().CurrentMode();
    // No mode counts as policy 0, which leaves the LOD box clear and locked.
    lodPolicy_ = mode ? mode->GetModeValue(keys::ModeDetectionLimitDisplay) : 0;
    const int modeId = mode ? mode->GetModeId() : -1;
    sixElementMode_ = modeId == kModeRohs || modeId == kModeRohsPlastic || modeId == kModeRohsElectronics;
    mode19_ = modeId == kModeMining;
    gradeOffered_ = mode && mode->GetModeValue(keys::ModeGradeComparisonSupported) != 0;
    // The readers and the enabling rules use lodPolicy_ and gradeOffered_, so these must be set
    // before the fill. Done the other way round, the fields would show the state of the mode
    // loaded before.
    Bindings().Fill();
    // This button is outside the bindings, so its visibility is set again at each load to match
    // the mode.
    compound_->setVisible(mode && mode->GetModeValue(keys::ModeCompoundDisplaySupported) != 0);
    UpdateMoveButtons();
}

// Without a mode nothing counts as hidden, and the symbol goes to the shown list.
void CCustomDisplayDlg::AddElement(QelMode* mode, const std::u16string& symbol) {
    if (symbol.empty()) return;
    // A symbol always goes to the same list, so one listed by an earlier source stays once.
    AddUniqueListBoxString(mode && mode->IsElementHidden(symbol.c_str()) ? *hidden_ : *shown_,
                           QString::fromStdU16String(symbol));
}

// Gathers symbols from three sources, and their order matters. The stored custom order comes
// first, so its sequence leads the shown list; the engine's elements and those named in the mode's
// text only add what is still lacking. With Fe, Cu stored and Cu, Zn from the engine, the list
// reads Fe, Cu, Zn.
void CCustomDisplayDlg::LoadElementLists(QelMode* mode) {
    hidden_->clear();
    shown_->clear();
    if (QelSystem* system = Context().system) {
        // The map is keyed by position, so walking it gives the symbols in stored order, and gaps
        // between positions do no harm.
        std::map<int, std::u16string> custom;
        system->GetCustomElementOrder(custom);
        for (const auto& [position, symbol] : custom) AddElement(mode, symbol);
    }
    if (QelEngine* engine = Context().Engine()) {
        std::vector<int> lists[2];
        bool listed[2] = {false, false};
        // Both lists are fetched before any element is added, because the second one decides how
        // element 13 is named in either.
        for (int kind : {0, 1}) listed[kind] = SUCCEEDED(engine->GetElementList(kind, lists[kind]));
        // A method that reports no light-element group measures aluminium itself: its results
        // name 13 "Al", and so must the lists, or Al could not be hidden.
        const bool aluminium = !listed[1] || std::find(lists[1].begin(), lists[1].end(), kElementLightElements) == lists[1].end();
        for (int kind : {0, 1})
            if (listed[kind])
                for (int z : lists[kind]) AddElement(mode, ElementSymbol(z, aluminium));
    }
    if (mode)
        for (const std::u16string& symbol : ModeTextElements(mode->GetModeText(kModeElementText))) AddElement(mode, symbol);
}

// Hiding, moving up and moving down act on the selection in the shown list, and showing acts on
// the one in the hidden list. Each button is enabled only while its source list has a selection.
void CCustomDisplayDlg::UpdateMoveButtons() {
    const bool shownSelected = HasSelection(shown_);
    toHidden_->setEnabled(shownSelected);
    up_->setEnabled(shownSelected);
    down_->setEnabled(shownSelected);
    toShown_->setEnabled(HasSelection(hidden_));
}

// In ordinary modes every element becomes shown. In the RoHS and mining modes everything is hidden
// first and only the preset symbols return. Either way the shown list is then rebuilt by atomic
// number. This changes only the widgets; the lists reach the system and the mode when the page is
// saved.
void CCustomDisplayDlg::OnReset() {
    shown_->setUpdatesEnabled(false);
    ListBoxMoveAllItems(*hidden_, *shown_);
    if (sixElementMode_ || mode19_) {
        ListBoxMoveAllItems(*shown_, *hidden_);
        // The move below takes every selected item, so a selection left over from before would
        // bring extra elements along with the preset.
        hidden_->clearSelection();
        auto select = [this](const char16_t* symbol) {
            // Only items already in the list are found, so a preset symbol that this method does
            // not list is passed over, not added.
            for (QListWidgetItem* item : hidden_->findItems(QString::fromStdU16String(symbol), Qt::MatchExactly))
                item->setSelected(true);
        };
        if (sixElementMode_)
            for (const char16_t* symbol : kSixElements) select(symbol);
        if (mode19_)
            for (const char16_t* symbol : kMiningElements) select(symbol);
        ListBoxMoveSelectedItems(*hidden_, *shown_);
    }
    // The names are copied out first because clear deletes the items that hold them.
    std::vector<std::u16string> symbols;
    for (int i = 0; i < shown_->count(); ++i) symbols.push_back(shown_->item(i)->text().toStdU16String());
    shown_->clear();
    for (const std::u16string& symbol : SortedByAtomicNumber(symbols)) AddUniqueListBoxString(*shown_, QString::fromStdU16String(symbol));
    // Painting has been off since the start of the reset, so an early return added above would
    // have to turn it on again.
    shown_->setUpdatesEnabled(true);
    UpdateMoveButtons();
}

void CCustomDisplayDlg::Tell(int stringId) {
    Context().Ask(this, Context().String(stringId), u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
}

void CCustomDisplayDlg::SaveNSigma(const QString& text) {
    // Refused, the value is not stored and the rest of the save still runs.
    QelPtr<QelMode> mode = Context().CurrentMode();
    // Text that cannot be read as a number gives an empty optional, which is refused below with
    // the same message as a negative value.
    const std::optional<double> value = ReadNumber(text);
    if (!mode) return;
    if (!value || *value < 0) {
        Tell(kNSigmaNegative);
        return;
    }
    // A warning only, with no return: 0.03 brings the message and is then stored, while 0.05 is
    // stored without one.
    if (*value < kNSigmaShowsAllBelow) Tell(kNSigmaShowsAll);
    SetFloatProperty(mode.Get(), u"NSigmaLOD", static_cast<float>(*value));
}

// Writes the two lists to different places: the order of the shown elements goes to the system,
// the hidden ones to the current mode. Either part is skipped alone if its target is missing.
void CCustomDisplayDlg::StoreElementLists(QelMode* mode) {
    if (QelSystem* system = Context().system) {
        // The items are added between Begin and Commit, so the order is handed over as a whole.
        // The row serves as the position, the key by which LoadElementLists reads the symbols
        // back.
        system->BeginCustomElementOrder();
        for (int i = 0; i < shown_->count(); ++i) {
            const std::u16string symbol = U(shown_->item(i)->text());
            if (!symbol.empty()) system->AddCustomElementOrderItem(symbol.c_str(), i);
        }
        system->CommitCustomElementOrder();
    }
    if (!mode) return;
    std::u16string hidden;
    for (int i = 0; i < hidden_->count(); ++i)
        if (const QString text = hidden_->item(i)->text(); !text.isEmpty()) hidden += U(text) + u";";
    // Called with an empty string when nothing is hidden, so that elements hidden earlier do not
    // stay in the mode.
    mode->SetHiddenElements(hidden.c_str());
}

void CCustomDisplayDlg::OnSave() {
    // Must run before the mode is saved, since the bindings only set properties on the mode
    // object. Text settings and the element order go to the system during this call and do not
    // depend on the mode's save.
    Bindings().Save();
    // The mode's properties the fields wrote, saved once.
    if (QelPtr<QelMode> mode = Context().CurrentMode()) mode->Save();
}
