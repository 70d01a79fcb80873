// The user display preferences page.
#include "options/CustomDisplayDlg.h"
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
constexpr int kNSigmaNegative = 720;
constexpr int kNSigmaShowsAll = 2120;
constexpr double kNSigmaShowsAllBelow = 0.05;
constexpr int kModeNSigmaDefault = 36;
constexpr int kModeElementText = 12;
constexpr int kListWidth = 76;
constexpr int kListHeight = 300;
constexpr int kMoveButtonSize = 34;

// The font-size entries in their order and their keys.
const QString kFontSizeKeys[] = {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
const QString kFontSizeNames[] = {QStringLiteral("Мал."), QStringLiteral("Сред."), QStringLiteral("Больш.")};

// The symbols that "Сброс" shows in the RoHS modes and in the mining mode.
const char16_t* const kSixElements[] = {u"Pb", u"Hg", u"Cl", u"Br", u"Cd", u"Cr"};
const char16_t* const kMiningElements[] = {u"Cl", u"Br", u"Cl+Br"};

std::u16string Setting(QelSystem* system, const char16_t* key) {
    std::u16string text;
    if (!system || !system->GetSettingText(kSection, kProfile, key, text)) text.clear();
    return text;
}

void Store(QelSystem* system, const char16_t* key, const std::u16string& value) {
    if (system) system->SetSetting(kSection, kProfile, key, value.c_str(), true);
}

QCheckBox* CheckBox(int id, const QString& text) {
    auto* box = new QCheckBox(text);
    plat::gui::SetControlId(box, id);
    return box;
}

QRadioButton* Radio(int id, const QString& text, QVBoxLayout* layout) {
    auto* radio = new QRadioButton(text);
    plat::gui::SetControlId(radio, id);
    layout->addWidget(radio);
    return radio;
}

CK73Button* SmallButton(int id, const QString& text) {
    auto* button = new CK73Button;
    button->setText(text);
    plat::gui::SetControlId(button, id);
    button->setFixedSize(std::max(kMoveButtonSize, button->sizeHint().width()), kMoveButtonSize);
    return button;
}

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

CCustomDisplayDlg::CCustomDisplayDlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* columns = new QHBoxLayout;
    Body()->addLayout(columns);

    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    gradeComp_ = CheckBox(kShowGradeComp, QStringLiteral("Показать совпад. Марок"));
    nominal_ = CheckBox(kShowNominal, QStringLiteral("Показ номинал. химсостав"));
    lod_ = CheckBox(kShowLod, QStringLiteral("Обнаруж. + Знач. LOD"));
    bypass_ = CheckBox(kBypassLogin, QStringLiteral("Пропустить загрузоч. Экран"));
    for (QCheckBox* box : {gradeComp_, nominal_, lod_, bypass_}) left->addWidget(box);
    auto* fields = new QGridLayout;
    left->addLayout(fields);
    fields->addWidget(new QLabel(QStringLiteral("LOD NSigma")), 0, 0);
    nsigma_ = CreateEditField(this, u"LOD NSigma");
    plat::gui::SetControlId(nsigma_, kNSigma);
    fields->addWidget(nsigma_, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Размер шрифта")), 1, 0);
    fontSize_ = new QComboBox;
    plat::gui::SetControlId(fontSize_, kFontSize);
    for (const QString& name : kFontSizeNames) fontSize_->addItem(name);
    fields->addWidget(fontSize_, 1, 1);
    left->addStretch(1);

    auto* middle = new QVBoxLayout;
    columns->addLayout(middle);
    auto* orderGroup = new QGroupBox(QStringLiteral("Порядок показа эл-ов"));
    auto* orderLayout = new QVBoxLayout(orderGroup);
    order_[0] = Radio(kByAtomicNumber, QStringLiteral("По атом. номеру"), orderLayout);
    order_[1] = Radio(kByConcentration, QStringLiteral("По концентрации"), orderLayout);
    order_[2] = Radio(kCustomOrder, QStringLiteral("Пользоват."), orderLayout);
    middle->addWidget(orderGroup);
    auto* dateGroup = new QGroupBox(QStringLiteral("Формат даты"));
    auto* dateLayout = new QVBoxLayout(dateGroup);
    date_[0] = Radio(kDateUs, QStringLiteral("США"), dateLayout);
    date_[1] = Radio(kDateEurope, QStringLiteral("Европа"), dateLayout);
    middle->addWidget(dateGroup);
    middle->addStretch(1);

    auto* lists = new QGridLayout;
    columns->addLayout(lists, 1);
    lists->addWidget(new QLabel(QStringLiteral("Скрытые")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Отображен.")), 0, 2);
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
    connect(gradeComp_, &QAbstractButton::clicked, this, [this] { nominal_->setEnabled(gradeComp_->isChecked()); });
    for (QRadioButton* radio : order_) connect(radio, &QAbstractButton::toggled, this, [this] { ShowOrderButtons(); });
    connect(hidden_, &QListWidget::itemSelectionChanged, this, &CCustomDisplayDlg::UpdateMoveButtons);
    connect(shown_, &QListWidget::itemSelectionChanged, this, &CCustomDisplayDlg::UpdateMoveButtons);
    connect(toShown_, &QAbstractButton::clicked, this, [this] {
        ListBoxMoveSelectedItems(*hidden_, *shown_);
        UpdateMoveButtons();
    });
    connect(toHidden_, &QAbstractButton::clicked, this, [this] {
        ListBoxMoveSelectedItems(*shown_, *hidden_);
        UpdateMoveButtons();
    });
    connect(up_, &QAbstractButton::clicked, this, [this] { ListBoxMoveSelectionUp(*shown_); });
    connect(down_, &QAbstractButton::clicked, this, [this] { ListBoxMoveSelectionDown(*shown_); });
    connect(plat::gui::FindControl<QAbstractButton>(this, kReset), &QAbstractButton::clicked, this,
            &CCustomDisplayDlg::OnReset);
}

bool CCustomDisplayDlg::EnterPage() {
    Load();
    return true;
}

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

std::vector<std::u16string> CCustomDisplayDlg::SortedByAtomicNumber(const std::vector<std::u16string>& symbols) {
    std::set<int> numbers;
    for (const std::u16string& symbol : symbols)
        if (const int z = ElementNumberFromSymbol(symbol, true, true); z > 0) numbers.insert(z);
    std::vector<std::u16string> sorted;
    for (int z : numbers) sorted.push_back(ElementSymbol(z, true));
    return sorted;
}

void CCustomDisplayDlg::Load() {
    QelSystem* system = Context().system;
    QelPtr<QelMode> mode = Context().CurrentMode();

    const int lodPolicy = mode ? mode->GetModeValue(keys::ModeDetectionLimitDisplay) : 0;
    bool showLod = false;
    if (mode) GetBoolProperty(mode.Get(), u"ShowLOD", showLod);
    // Only 0 (off) and 1 (on) lock the box; any other value, negative ones too, leaves it free.
    const bool locked = lodPolicy == 0 || lodPolicy == 1;
    lod_->setChecked(locked ? lodPolicy == 1 : showLod);
    lod_->setEnabled(!locked);

    long long bypass = 0;
    const std::u16string bypassText = Setting(system, u"BypassLogin");
    if (!plat::ParseInt(bypassText, bypass, 10)) bypass = 0;
    bypass_->setChecked(bypass != 0);

    std::u16string fontSize = Setting(system, u"FontSize");
    if (fontSize.empty()) fontSize = u"Small";
    lastFontSize_ = QString::fromStdU16String(fontSize);
    int entry = 0;
    for (int i = 0; i < 3; ++i)
        if (lastFontSize_.compare(kFontSizeKeys[i], Qt::CaseInsensitive) == 0) entry = i;
    fontSize_->setCurrentIndex(entry);

    const int order = system ? system->GetElementOrder() : 0;
    order_[order == 1 || order == 2 ? order : 0]->setChecked(true);
    ShowOrderButtons();

    long long dateFormat = 0;
    if (!plat::ParseInt(Setting(system, u"DateFormat"), dateFormat, 10)) dateFormat = 0;
    date_[dateFormat == 1 ? 1 : 0]->setChecked(true);

    LoadElementLists(mode.Get());

    double nsigma = mode ? mode->GetModeValue(kModeNSigmaDefault) : 0;
    if (mode) GetDoubleProperty(mode.Get(), u"NSigmaLOD", nsigma);
    nsigmaShown_ = QString::fromStdU16String(plat::Format(u"%.1f", nsigma));
    nsigma_->setText(nsigmaShown_);

    const int modeId = mode ? mode->GetModeId() : -1;
    sixElementMode_ = modeId == kModeRohs || modeId == kModeRohsPlastic || modeId == kModeRohsElectronics;
    mode19_ = modeId == kModeMining;
    gradeOffered_ = mode && mode->GetModeValue(keys::ModeGradeComparisonSupported) != 0;
    if (gradeOffered_) {
        bool grade = true, nominal = true;
        GetBoolProperty(mode.Get(), u"ShowGradeComp", grade);
        GetBoolProperty(mode.Get(), u"ShowNominalChemistry", nominal);
        gradeComp_->setChecked(grade);
        nominal_->setChecked(nominal);
    }
    gradeComp_->setEnabled(gradeOffered_);
    nominal_->setEnabled(gradeOffered_ && gradeComp_->isChecked());
    compound_->setVisible(mode && mode->GetModeValue(keys::ModeCompoundDisplaySupported) != 0);
    UpdateMoveButtons();
}

void CCustomDisplayDlg::AddElement(QelMode* mode, const std::u16string& symbol) {
    if (symbol.empty()) return;
    // A symbol always goes to the same list, so one listed by an earlier source stays once.
    AddUniqueListBoxString(mode && mode->IsElementHidden(symbol.c_str()) ? *hidden_ : *shown_,
                           QString::fromStdU16String(symbol));
}

void CCustomDisplayDlg::LoadElementLists(QelMode* mode) {
    hidden_->clear();
    shown_->clear();
    if (QelSystem* system = Context().system) {
        std::map<int, std::u16string> custom;
        system->GetCustomElementOrder(custom);
        for (const auto& [position, symbol] : custom) AddElement(mode, symbol);
    }
    if (QelEngine* engine = Context().Engine()) {
        for (int kind : {0, 1}) {
            std::vector<int> elements;
            if (FAILED(engine->GetElementList(kind, elements))) continue;
            for (int z : elements) AddElement(mode, ElementSymbol(z));
        }
    }
    if (mode)
        for (const std::u16string& symbol : ModeTextElements(mode->GetModeText(kModeElementText))) AddElement(mode, symbol);
}

void CCustomDisplayDlg::UpdateMoveButtons() {
    const bool shownSelected = HasSelection(shown_);
    toHidden_->setEnabled(shownSelected);
    up_->setEnabled(shownSelected);
    down_->setEnabled(shownSelected);
    toShown_->setEnabled(HasSelection(hidden_));
}

void CCustomDisplayDlg::ShowOrderButtons() {
    const bool custom = order_[2]->isChecked();
    up_->setVisible(custom);
    down_->setVisible(custom);
}

void CCustomDisplayDlg::OnReset() {
    shown_->setUpdatesEnabled(false);
    ListBoxMoveAllItems(*hidden_, *shown_);
    if (sixElementMode_ || mode19_) {
        ListBoxMoveAllItems(*shown_, *hidden_);
        hidden_->clearSelection();
        auto select = [this](const char16_t* symbol) {
            for (QListWidgetItem* item : hidden_->findItems(QString::fromStdU16String(symbol), Qt::MatchExactly))
                item->setSelected(true);
        };
        if (sixElementMode_)
            for (const char16_t* symbol : kSixElements) select(symbol);
        if (mode19_)
            for (const char16_t* symbol : kMiningElements) select(symbol);
        ListBoxMoveSelectedItems(*hidden_, *shown_);
    }
    std::vector<std::u16string> symbols;
    for (int i = 0; i < shown_->count(); ++i) symbols.push_back(shown_->item(i)->text().toStdU16String());
    shown_->clear();
    for (const std::u16string& symbol : SortedByAtomicNumber(symbols)) AddUniqueListBoxString(*shown_, QString::fromStdU16String(symbol));
    shown_->setUpdatesEnabled(true);
    UpdateMoveButtons();
}

void CCustomDisplayDlg::Tell(int stringId) {
    Context().Ask(this, Context().String(stringId), u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
}

void CCustomDisplayDlg::SaveNSigma(QelMode* mode) {
    // A value left as shown keeps what is stored (the field shows it rounded to one decimal).
    const QString text = nsigma_->text();
    if (text == nsigmaShown_) return;
    double value = 0.0;
    if (!plat::ParseDouble(text.toStdU16String(), value) || !std::isfinite(value) || value < 0) {
        Tell(kNSigmaNegative);
        return;
    }
    if (value < kNSigmaShowsAllBelow) Tell(kNSigmaShowsAll);
    SetFloatProperty(mode, u"NSigmaLOD", static_cast<float>(value));
    nsigmaShown_ = text;
}

void CCustomDisplayDlg::OnSave() {
    QelSystem* system = Context().system;
    QelPtr<QelMode> mode = Context().CurrentMode();
    if (mode) {
        SaveNSigma(mode.Get());
        // A mode without the grade comparison shows another mode's states in the two boxes.
        if (gradeOffered_) {
            nominal_->setEnabled(gradeComp_->isChecked());
            SetBoolProperty(mode.Get(), u"ShowGradeComp", gradeComp_->isChecked());
            SetBoolProperty(mode.Get(), u"ShowNominalChemistry", nominal_->isChecked());
        }
        SetBoolProperty(mode.Get(), u"ShowLOD", lod_->isChecked());
    }
    Store(system, u"BypassLogin", bypass_->isChecked() ? u"1" : u"0");
    const int order = order_[1]->isChecked() ? 1 : order_[2]->isChecked() ? 2 : 0;
    const bool europe = date_[1]->isChecked();
    if (system) system->SetElementOrder(order);
    Store(system, u"DateFormat", europe ? u"1" : u"0");
    Store(system, u"DateFormatString", europe ? u"%d/%m/%y" : u"%m/%d/%y");
    if (system) {
        system->BeginCustomElementOrder();
        for (int i = 0; i < shown_->count(); ++i) {
            const std::u16string symbol = shown_->item(i)->text().toStdU16String();
            if (!symbol.empty()) system->AddCustomElementOrderItem(symbol.c_str(), i);
        }
        system->CommitCustomElementOrder();
    }
    if (mode) {
        std::u16string hidden;
        for (int i = 0; i < hidden_->count(); ++i)
            if (const QString text = hidden_->item(i)->text(); !text.isEmpty()) hidden += text.toStdU16String() + u";";
        mode->SetHiddenElements(hidden.c_str());
        mode->Save();
    }
    const QString fontSize = kFontSizeKeys[std::clamp(fontSize_->currentIndex(), 0, 2)];
    Store(system, u"FontSize", fontSize.toStdU16String());
    if (fontSize.compare(lastFontSize_, Qt::CaseInsensitive) != 0) {
        if (Context().mainDialog) plat::gui::PostMessage(Context().mainDialog->Window(), kRepaintPagesMessage);
        lastFontSize_ = fontSize;
    }
}
