// The library loading page.
#include "libraries/LoadLibView.h"
#include "pages/DataRecord.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kOneGrade = 168, kGrades = 169, kCountText = 192, kNone = 193, kOnly = 194, kWarning = 195,
              kSaveQuestion = 202;
constexpr int kAskUpTo = 10;
} // namespace

CLoadLibView::CLoadLibView(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Загрузить биб-ки марок"));
    plat::gui::SetControlId(title, kTitle);
    title->setFont(SetupFont16());
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    const std::pair<int, const char16_t*> presets[] = {
        {kAll, u"Все"}, {kFactory, u"Завод./Биб-ка примесей"}, {kOwn, u"Пользоват."}};
    int row = 0;
    for (const auto& [id, text] : presets) {
        auto* radio = new QRadioButton(QString::fromStdU16String(text));
        plat::gui::SetControlId(radio, id);
        radio->setAutoExclusive(false);
        const int index = row;
        connect(radio, &QAbstractButton::clicked, this, [this, index] { OnPreset(index); });
        grid->addWidget(radio, row++, 0);
    }
    for (int i = 0; i < 4; ++i) {
        auto* button = new CK73Button(this);
        plat::gui::SetControlId(button, kLibraryButtons[i]);
        button->SetCheckStyle(true);
        button->SetIndicatorVisible(true);
        button->setMinimumSize(220, 40);
        connect(button, &QAbstractButton::clicked, this, &CLoadLibView::OnLibrary);
        grid->addWidget(button, i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    count_ = new QLabel;
    plat::gui::SetControlId(count_, kCount);
    layout->addWidget(count_);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    for (const auto& [id, text] : {std::pair{kBack, u"Назад"}, std::pair{kSave, u"Сохранить"}}) {
        auto* button = new CK73Button(this);
        button->setText(QString::fromStdU16String(text));
        plat::gui::SetControlId(button, id);
        button->setFont(SetupFont16());
        button->setMinimumSize(110, 40);
        buttons->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, id == kSave ? &CLoadLibView::OnSave : &CLoadLibView::OnBack);
    }
    layout->addLayout(buttons);
}

void CLoadLibView::LoadLibraryList() {
    selection_ = 0;
    if (QelPtr<QelMode> mode = context_.CurrentMode()) {
        plat::Variant value;
        int index = 0;
        if (SUCCEEDED(mode->GetSectionValue(kSection, kSelectKey, &value)) && SUCCEEDED(VariantToIntOrUInt(index, value)))
            selection_ = index < 0 || index > 3 ? 0 : index;
    }
    entries_.clear();
    if (!list_) {
        if (QelGradeLibraryManager* manager = context_.gradeLibraries) manager->GetGradeLibraryList(list_.Out());
    }
    if (list_) list_->GetEntries(entries_, 0, kAlloyGradeLibraries);
    for (std::size_t i = 0; i < 4; ++i)
        if (auto* button = plat::gui::FindControl<CK73Button>(this, kLibraryButtons[i]))
            button->setText(i < entries_.size() ? QString::fromStdU16String(entries_[i].displayName) : QString());
}

void CLoadLibView::ExchangeLibraryChecks(bool save) {
    for (std::size_t i = 0; i < 4 && i < entries_.size(); ++i) {
        auto* button = plat::gui::FindControl<CK73Button>(this, kLibraryButtons[i]);
        if (!button) continue;
        if (save)
            entries_[i].chosen = button->IsChecked() ? 1 : 0;
        else
            button->SetChecked(entries_[i].chosen != 0);
    }
}

bool CLoadLibView::EnterPage() {
    for (int id : {int(kAll), int(kFactory), int(kOwn), int(kCount), kLibraryButtons[0], kLibraryButtons[1],
                   kLibraryButtons[2], kLibraryButtons[3]})
        if (auto* w = plat::gui::FindControl<QWidget>(this, id)) w->setFont(SetupFont16());
    LoadLibraryList();
    ExchangeLibraryChecks(false);
    ShowPresets();
    UpdateCountText();
    plat::gui::FindControl<QWidget>(this, kSave)->setEnabled(false);
    modified_ = false;
    return true;
}

void CLoadLibView::ShowPresets() {
    const int radios[] = {kAll, kFactory, kOwn};
    for (int i = 0; i < 3; ++i)
        if (auto* radio = plat::gui::FindControl<QAbstractButton>(this, radios[i])) radio->setChecked(i == selection_);
    for (int id : kLibraryButtons)
        if (auto* w = plat::gui::FindControl<QWidget>(this, id)) w->setEnabled(selection_ == 2);
}

void CLoadLibView::SelectLibrarySet(int index) {
    selection_ = index;
    if (index == 2) return;
    for (GradeLibraryEntry& e : entries_) e.chosen = index == 0 || e.IsFactoryLibrary() || e.kind == kTrampLibrary ? 1 : 0;
}

int CLoadLibView::ApplyLibrarySelection() { return list_ ? list_->ApplyChecks(entries_, 1) : 0; }

QString CLoadLibView::Noun(int count) const {
    return QString::fromStdU16String(context_.String(count == 1 ? kOneGrade : kGrades));
}

int CLoadLibView::UpdateCountText() {
    const int count = ApplyLibrarySelection();
    count_->setText(QString::fromStdU16String(
        plat::Format(context_.String(kCountText).c_str(), Noun(count).toStdU16String().c_str(), count)));
    return count;
}

void CLoadLibView::OnPreset(int index) {
    ExchangeLibraryChecks(true);
    SelectLibrarySet(index);
    ShowPresets();
    UpdateCountText();
    plat::gui::FindControl<QWidget>(this, kSave)->setEnabled(true);
    modified_ = true;
    ExchangeLibraryChecks(false);
}

void CLoadLibView::OnLibrary() {
    ExchangeLibraryChecks(true);
    UpdateCountText();
    modified_ = true;
    plat::gui::FindControl<QWidget>(this, kSave)->setEnabled(true);
}

void CLoadLibView::SaveLibrarySettings() {
    QelPtr<QelMode> mode = context_.CurrentMode();
    if (!mode) return;
    // With fewer than four libraries a missing slot is written as not in use.
    for (std::size_t i = 0; i < 4; ++i)
        mode->SetSectionValue(kSection, kKeys[i], plat::Variant::FromInt(i < entries_.size() ? entries_[i].chosen : 0));
    mode->SetSectionValue(kSection, kSelectKey, plat::Variant::FromInt(selection_));
    // Mode writes stay in memory until the mode is saved.
    mode->Save();
}

void CLoadLibView::OnSave() {
    ExchangeLibraryChecks(true);
    const int count = UpdateCountText();
    if (count <= kAskUpTo) {
        const std::u16string quantity =
            count == 0 ? context_.String(kNone) : plat::Format(context_.String(kOnly).c_str(), count);
        const std::u16string text = plat::Format(context_.String(kWarning).c_str(), quantity.c_str(),
                                                 Noun(count).toStdU16String().c_str());
        if (context_.Ask(this, text, {}, plat::gui::MB_YESNO | plat::gui::MB_ICONWARNING) != plat::gui::IDYES) return;
    }
    SaveLibrarySettings();
    if (m_pContainer) m_pContainer->ShowPage(kHubPage, true);
    if (QelEngine* engine = context_.Engine()) {
        DataRecord record;
        record.kind = 16;
        engine->SendRecord(&record);
    }
}

void CLoadLibView::OnBack() {
    if (modified_) {
        ExchangeLibraryChecks(true);
        if (context_.Ask(this, context_.String(kSaveQuestion), {}, plat::gui::MB_YESNO) == plat::gui::IDYES) OnSave();
    }
    if (m_pContainer) m_pContainer->ShowPage(kHubPage, true);
}
