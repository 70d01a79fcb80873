// Test-information field setup page.
#include "results/TestInfoSetup.h"
#include "pages/PageText.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "results/PromptEdit.h"
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr const char16_t* kSection = u"res_test_info";
constexpr const char16_t* kColumnSection = u"file_export_customizations_col_order";
// Fields 1..16 own export columns 39..54.
constexpr int kFirstColumn = 38;

std::u16string Key(const char16_t* format, int n, int k = 0) { return plat::Format(format, n, k); }
std::u16string ColumnKey(int n) { return Key(u"Col%d_Name", n + kFirstColumn); }

} // namespace

CTestInfoSetup::CTestInfoSetup(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    setFocusPolicy(Qt::StrongFocus);
    const QFont font = PageFont(16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(4);
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, kUsedButtons[i]);
        b->SetCheckStyle(true);
        b->setText(QString::number(i + 1));
        b->setMinimumSize(54, 36);
        buttons->addWidget(b, i / 4, i % 4);
        used_[i] = b;
        connect(b, &QAbstractButton::clicked, this, [this, i]() { ToggleField(i, true); });
    }
    auto* left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addStretch(1);
    columns->addLayout(left);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(6);
    const auto label = [&](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        if (id) plat::gui::SetControlId(l, id);
        l->setFont(font);
        return l;
    };
    fieldLabel_ = label(0, QStringLiteral("Инфострока"));
    fields_ = new QComboBox(this);
    plat::gui::SetControlId(fields_, kFieldCombo);
    typeLabel_ = label(0, QStringLiteral("Тип"));
    types_ = new QComboBox(this);
    plat::gui::SetControlId(types_, kTypeCombo);
    for (const auto& [id, type] : {std::pair{205, 0}, std::pair{203, 1}, std::pair{464, 3}})
        types_->addItem(Q(context_.String(id)), type);
    nameLabel_ = label(kNameLabel, QStringLiteral("Имя"));
    name_ = new CPromptEdit(this);
    plat::gui::SetControlId(name_, kNameEdit);
    name_->SetPrompt(nameLabel_->text().toStdU16String());
    entryLabel_ = label(kEntryLabel, QStringLiteral("Данные для добавл."));
    entry_ = new CPromptEdit(this);
    plat::gui::SetControlId(entry_, kEntryEdit);
    entry_->SetPrompt(entryLabel_->text().toStdU16String());
    step_ = new CPromptEdit(this);
    plat::gui::SetControlId(step_, kStepEdit);
    step_->SetPrompt(context_.String(822));
    step_->hide();
    add_ = new CK73Button(this);
    plat::gui::SetControlId(add_, kAddButton);
    add_->setText(QStringLiteral("Добавить"));
    delete_ = new CK73Button(this);
    plat::gui::SetControlId(delete_, kDeleteButton);
    delete_->setText(QStringLiteral("Удалить"));
    listLabel_ = label(kListLabel, QStringLiteral("Данные"));
    entries_ = new QListWidget(this);
    plat::gui::SetControlId(entries_, kEntryList);
    entries_->setSortingEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{fields_, types_, name_, entry_, step_, entries_, add_, delete_})
        w->setFont(font);
    for (CK73Button* b : {add_, delete_}) b->setMinimumHeight(34);

    form->addWidget(fieldLabel_, 0, 0);
    form->addWidget(fields_, 0, 1, 1, 2);
    form->addWidget(typeLabel_, 1, 0);
    form->addWidget(types_, 1, 1, 1, 2);
    form->addWidget(nameLabel_, 2, 0);
    form->addWidget(name_, 2, 1, 1, 2);
    form->addWidget(entryLabel_, 3, 0);
    form->addWidget(entry_, 3, 1, 1, 2);
    form->addWidget(step_, 3, 1, 1, 2);
    form->addWidget(add_, 4, 1);
    form->addWidget(delete_, 4, 2);
    form->addWidget(listLabel_, 5, 0, Qt::AlignTop);
    form->addWidget(entries_, 5, 1, 1, 2);
    form->setRowStretch(5, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(2, 1);
    columns->addLayout(form, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    back_ = new CK73Button(this);
    plat::gui::SetControlId(back_, kBackButton);
    back_->setText(QStringLiteral("Назад"));
    back_->setMinimumSize(110, 36);
    bottom->addWidget(back_);
    layout->addLayout(bottom);
    // Never shown: the page's focus rests on it.
    save_ = new CK73Button(this);
    plat::gui::SetControlId(save_, kSaveButton);
    save_->setText(QStringLiteral("Сохранить"));
    save_->hide();

    connect(fields_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        SaveField(shownField_);
        LoadSelectedField();
    });
    connect(types_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnTypeChanged(); });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString&) { StoreLabel(); });
    connect(entry_, &QLineEdit::textChanged, this, [this](const QString&) { UpdateButtons(); });
    connect(entries_, &QListWidget::currentRowChanged, this, [this](int) { UpdateButtons(); });
    connect(step_, &QLineEdit::editingFinished, this, [this]() {
        if (SelectedField() >= 0) StoreStep(SelectedField());
    });
    connect(add_, &QAbstractButton::clicked, this, [this]() { OnAdd(); });
    connect(delete_, &QAbstractButton::clicked, this, [this]() { OnDelete(); });
    connect(back_, &QAbstractButton::clicked, this, [this]() {
        if (m_pContainer) m_pContainer->ShowPage(kEntryPage, true);
    });
    connect(save_, &QAbstractButton::clicked, this, [this]() { OnHiddenSave(); });
    LoadSelectedField();
}

std::u16string CTestInfoSetup::FieldLabel(int index) { return plat::Format(u"Test Label %2d", index + 1); }

int CTestInfoSetup::SelectedField() const {
    return fields_->currentIndex() < 0 ? -1 : fields_->currentData().toInt();
}

int CTestInfoSetup::SelectedType() const {
    return types_->currentIndex() < 0 ? -1 : types_->currentData().toInt();
}

void CTestInfoSetup::TakeMode() {
    mode_ = context_.CurrentMode();
    modeId_ = mode_ ? mode_->GetModeId() : -1;
}

void CTestInfoSetup::RefreshPage() { TakeMode(); }

int CTestInfoSetup::ReadInt(const std::u16string& key, int fallback) {
    plat::Variant v = plat::Variant::FromInt(fallback);
    if (!mode_ || FAILED(mode_->GetSectionValue(kSection, key.c_str(), &v)) || v.vt != plat::VT_I4) return fallback;
    return v.lVal;
}

std::u16string CTestInfoSetup::ReadText(const std::u16string& key) {
    plat::Variant v = plat::Variant::FromString(u"");
    if (!mode_ || FAILED(mode_->GetSectionValue(kSection, key.c_str(), &v)) || v.vt != plat::VT_BSTR) return {};
    return std::u16string(plat::BstrView(v.bstrVal));
}

void CTestInfoSetup::WriteSection(int n, const char16_t* format, plat::Variant value, int k) {
    if (mode_) mode_->SetSectionValue(kSection, Key(format, n, k).c_str(), std::move(value));
}

void CTestInfoSetup::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    TakeMode();
    // Showing reads the definitions only: nothing is written until the user changes something.
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        used_[i]->SetChecked(ReadInt(Key(u"Used%d", i + 1), 0) != 0);
        ToggleField(i, false, false);
    }
}

void CTestInfoSetup::hideEvent(QHideEvent* event) {
    CSetupBaseFormView::hideEvent(event);
    TakeMode();
}

void CTestInfoSetup::focusInEvent(QFocusEvent* event) {
    CSetupBaseFormView::focusInEvent(event);
    save_->setFocus();
}

void CTestInfoSetup::ToggleField(int index, bool saveWhenOff, bool store) {
    if (index < 0 || index >= kTestInfoFieldCount) return;
    const bool on = used_[index]->IsChecked();
    const QString label = Q(FieldLabel(index));
    int removedAt = -1;
    if (on) {
        int at = fields_->findText(label);
        if (at < 0) {
            at = 0;
            while (at < fields_->count() && fields_->itemText(at) < label) ++at;
            fields_->insertItem(at, label, index);
        }
        fields_->setCurrentIndex(at);
    } else if (const int at = fields_->findText(label); at >= 0) {
        fields_->removeItem(at);
        removedAt = at;
    }
    if (store && saveWhenOff && !on) SaveField(index);
    if (fields_->currentIndex() < 0 && fields_->count() > 0)
        fields_->setCurrentIndex(removedAt < 0 || removedAt == fields_->count() ? 0 : removedAt);
    LoadSelectedField();
    if (store && on) SaveField(index);
}

void CTestInfoSetup::LoadSelectedField() {
    const int index = SelectedField();
    shownField_ = index;
    entries_->clear();
    entry_->clear();
    if (index < 0) {
        name_->clear();
        types_->setCurrentIndex(0);
        step_->setText(QStringLiteral("1"));
        ShowTypeControls();
        UpdateButtons();
        return;
    }
    const int n = index + 1;
    const int type = ReadInt(Key(u"Type%d", n), 0);
    types_->setCurrentIndex(types_->findData(type));
    name_->setText(Q(ReadText(Key(u"Name%d", n))));
    if (type == kTestInfoList) {
        const int total = ReadInt(Key(u"Data%d_Total", n), 0);
        for (int k = 1; k <= total; ++k) entries_->addItem(Q(ReadText(Key(u"Data%d_Sub%d", n, k))));
        // The preselected entry stays selected, so a save keeps it.
        const QList<QListWidgetItem*> preselected = entries_->findItems(Q(ReadText(Key(u"Data%d", n))), Qt::MatchExactly);
        if (!preselected.isEmpty()) entries_->setCurrentItem(preselected.front());
    } else if (type == 0 || type == 2 || type == kTestInfoAutoIncrement) {
        const int step = mode_ ? mode_->GetAutoIncrementStep(index) : 0;
        step_->setText(QString::number(step == 0 ? 1 : step));
    }
    // The type shown is the stored one: loading stores nothing, so a type the combo does not
    // offer (2) survives.
    ShowTypeControls();
    UpdateButtons();
}

void CTestInfoSetup::OnTypeChanged() {
    const int index = SelectedField();
    if (index >= 0) {
        WriteSection(index + 1, u"Type%d", plat::Variant::FromInt(SelectedType()));
        if (mode_) mode_->Save();
    }
    ShowTypeControls();
}

void CTestInfoSetup::ShowTypeControls() {
    const int type = SelectedType();
    ShowListControls(type == kTestInfoList);
    if (type == kTestInfoAutoIncrement) {
        step_->show();
        entryLabel_->show();
        entryLabel_->setText(Q(context_.String(822)));
    } else {
        entryLabel_->setText(Q(context_.String(821)));
        step_->hide();
    }
}

void CTestInfoSetup::ShowListControls(bool show) {
    for (QWidget* w : std::initializer_list<QWidget*>{entry_, entries_, add_, delete_, entryLabel_, listLabel_})
        w->setVisible(show);
}

void CTestInfoSetup::UpdateButtons() {
    add_->setEnabled(!entry_->text().trimmed().isEmpty());
    delete_->setEnabled(entries_->currentRow() >= 0);
}

void CTestInfoSetup::StoreLabel() {
    const int index = SelectedField();
    if (index < 0 || !mode_) return;
    const std::u16string label = name_->text().toStdU16String();
    WriteSection(index + 1, u"Name%d", plat::Variant::FromString(label));
    // The export column is named after the label as it is typed.
    mode_->SetSectionValue(kColumnSection, ColumnKey(index + 1).c_str(), plat::Variant::FromString(label));
    mode_->Save();
}

void CTestInfoSetup::StoreStep(int index) {
    long long step = 0;
    if (!plat::ParseInt(plat::Trim(step_->text().toStdU16String()), step) || step < INT32_MIN || step > INT32_MAX)
        step = 0;
    if (step == 0) {
        step = 1;
        step_->setText(QStringLiteral("1"));
    }
    if (!mode_) return;
    mode_->SetAutoIncrementStep(index, static_cast<int>(step));
    mode_->Save();
}

void CTestInfoSetup::SaveField(int index) {
    if (!mode_) return;
    const int first = index < 0 ? 0 : index, last = index < 0 ? kTestInfoFieldCount - 1 : index;
    for (int i = first; i <= last && i < kTestInfoFieldCount; ++i) {
        const int n = i + 1;
        if (!used_[i]->IsChecked()) {
            WriteSection(n, u"Used%d", plat::Variant::FromInt(0));
            continue;
        }
        if (QelSystem* system = context_.system) {
            const int total = ReadInt(Key(u"Data%d_Total", n), 0);
            for (const char16_t* format : {u"Used%d", u"Data%d_Total"}) system->DeleteSetting(u"user", kSection, Key(format, n).c_str());
            for (int k = 1; k <= total; ++k) system->DeleteSetting(u"user", kSection, Key(u"Data%d_Sub%d", n, k).c_str());
            for (const char16_t* format : {u"Data%d", u"Name%d", u"Type%d"}) system->DeleteSetting(u"user", kSection, Key(format, n).c_str());
            system->DeleteSetting(u"user", kColumnSection, ColumnKey(n).c_str());
        }
        const int type = SelectedType();
        const std::u16string label = name_->text().toStdU16String();
        // A type the combo does not offer is left as stored.
        if (type < 0) continue;
        WriteSection(n, u"Used%d", plat::Variant::FromInt(1));
        WriteSection(n, u"Type%d", plat::Variant::FromInt(type));
        WriteSection(n, u"Name%d", plat::Variant::FromString(label));
        mode_->SetSectionValue(kColumnSection, ColumnKey(n).c_str(), plat::Variant::FromString(label));
        if (type == kTestInfoAutoIncrement) StoreStep(i);
        if (type == kTestInfoList) {
            WriteSection(n, u"Data%d_Total", plat::Variant::FromInt(entries_->count()));
            for (int k = 0; k < entries_->count(); ++k)
                WriteSection(n, u"Data%d_Sub%d", plat::Variant::FromString(entries_->item(k)->text().toStdU16String()), k + 1);
            const QListWidgetItem* chosen = entries_->currentItem() ? entries_->currentItem() : entries_->item(0);
            WriteSection(n, u"Data%d", plat::Variant::FromString(chosen ? chosen->text().toStdU16String() : std::u16string()));
        }
    }
    mode_->Save();
}

void CTestInfoSetup::OnAdd() {
    const QString text = entry_->text();
    if (!text.isEmpty()) {
        auto* item = new QListWidgetItem(text);
        entries_->addItem(item);
        entries_->setCurrentItem(item);
    }
    SaveField(SelectedField());
    entry_->clear();
    UpdateButtons();
}

void CTestInfoSetup::OnDelete() {
    const int row = entries_->currentRow();
    if (row >= 0) {
        delete entries_->takeItem(row);
        if (entries_->count() > 0) entries_->setCurrentRow(std::min(row, entries_->count() - 1));
    }
    SaveField(SelectedField());
    UpdateButtons();
}

void CTestInfoSetup::OnHiddenSave() {
    if (!mode_) return;
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        const int n = i + 1;
        const bool on = used_[i]->IsChecked();
        mode_->SetSettingInt(u"user", kSection, Key(u"Used%d", n).c_str(), on ? 1 : 0);
        mode_->SetSettingInt(u"user", kSection, Key(u"Type%d", n).c_str(), 0);
        mode_->SetSettingText(u"user", kSection, Key(u"Name%d", n).c_str(), u"");
        if (!on) mode_->SetSettingText(u"user", kSection, Key(u"Data%d", n).c_str(), u"");
    }
}
