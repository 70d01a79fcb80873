// The search filter page.
#include "results/SearchFilterView.h"
#include "pages/PageText.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include <QComboBox>
#include "pages/PageMakers.h"
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace {
// Profile and section must stay the same as in the code that reads search filters, or what is
// saved on this page would not be found there.
constexpr const char16_t* kProfile = u"user";
constexpr const char16_t* kSection = u"SearchFilter";
constexpr int kAllString = 228;
constexpr int kCalCheckString = 227;

} // namespace

CSearchFilterView::CSearchFilterView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent), defaultStart_(QDate(2007, 1, 1), QTime(0, 0, 0)),
      defaultEnd_(QDate::currentDate(), QTime(23, 59, 59)) {
    auto* title = new QLabel(QStringLiteral("Фильтр поиска"));
    title->setFont(SetupFont18());
    Body()->addWidget(title);

    auto* modeGroup = new QGroupBox(QStringLiteral("Режим"));
    plat::gui::SetControlId(modeGroup, kModeGroup);
    modeGroup->setFont(SetupFont16());
    auto* modeLayout = new QHBoxLayout(modeGroup);
    // Left empty here; the first LoadFilter fills it, as the entries come from the database.
    mode_ = new QComboBox;
    plat::gui::SetControlId(mode_, kModeCombo);
    mode_->setFont(SetupFont16());
    mode_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    modeLayout->addWidget(mode_);
    modeLayout->addStretch(1);
    Body()->addWidget(modeGroup);

    auto* period = new QGroupBox(QStringLiteral("Период"));
    plat::gui::SetControlId(period, kPeriodGroup);
    period->setFont(SetupFont16());
    auto* periodLayout = new QGridLayout(period);
    // Builds one row of label and date picker and returns the picker, so that start and end share
    // the same range and layout.
    const auto picker = [&](int id, const QString& label, int row) {
        auto* text = new QLabel(label);
        text->setFont(SetupFont16());
        QDateEdit* edit = page::DatePicker(id);
        edit->setDateRange(defaultStart_.date(), defaultEnd_.date());
        periodLayout->addWidget(text, row, 0);
        periodLayout->addWidget(edit, row, 1);
        return edit;
    };
    start_ = picker(kStartDate, QStringLiteral("Дата начала"), 0);
    end_ = picker(kEndDate, QStringLiteral("Конечн. дата"), 1);
    periodLayout->setColumnStretch(2, 1);
    Body()->addWidget(period);

    auto* finer = new QGridLayout;
    // Builds one row for a finer filter. The button's indicator shows whether that filter is
    // switched on; LoadFilter and ResetFilter set it.
    const auto config = [&](int id, const QString& label, int row) {
        auto* text = new QLabel(label);
        text->setFont(SetupFont16());
        auto* button = new CK73Button(this);
        button->setText(QStringLiteral("Конфиг..."));
        plat::gui::SetControlId(button, id);
        // Room for the text beside the indicator.
        button->setMinimumSize(QFontMetrics(SetupFont16()).horizontalAdvance(button->text()) + 80, 40);
        button->SetIndicatorVisible(true);
        button->SetIndicatorColors(0x0768d6, 0x0119dc, 0xffffff, 0x83453b);
        finer->addWidget(text, row, 0);
        finer->addWidget(button, row, 1);
        return button;
    };
    testInfo_ = config(kTestInfoConfig, QStringLiteral("Инфострока"), 0);
    element_ = config(kElementConfig, QStringLiteral("Элементный"), 1);
    finer->setColumnStretch(2, 1);
    Body()->addLayout(finer);

    // The numbers are the pages that OpenFinerFilter shows in the container.
    connect(testInfo_, &QAbstractButton::clicked, this, [this]() { OpenFinerFilter(10); });
    connect(element_, &QAbstractButton::clicked, this, [this]() { OpenFinerFilter(9); });
    connect(AddButton(kReset, QStringLiteral("Сброс")), &QAbstractButton::clicked, this,
            &CSearchFilterView::ResetFilter);
    connect(AddButton(kSave, QStringLiteral("Сохранить")), &QAbstractButton::clicked, this,
            &CSearchFilterView::SaveFilter);
}

bool CSearchFilterView::EnterPage() {
    // Each entry reads the stored settings again, so choices made on the page but not saved are
    // replaced.
    LoadFilter();
    return true;
}

void CSearchFilterView::FillModeCombo() {
    // The list is built once for each page object. A second run would add every entry again.
    if (modesFilled_) return;
    modesFilled_ = true;
    // Each entry carries the number that is stored as Mode: 0 for all, 1 for the second fixed
    // entry, then the numbers of the modes found in the results. Saving uses this number and not
    // the place in the list.
    mode_->addItem(Q(Context().String(kAllString)), 0);
    mode_->addItem(Q(Context().String(kCalCheckString)), 1);
    QelSystem* system = Context().system;
    std::vector<ResultModeEntry> modes;
    if (system && system->IsDatabaseReady() && system->GetResultModeList(modes) >= 0)
        for (const ResultModeEntry& m : modes) {
            std::u16string name = m.name;
            if (name.empty() && Context().modeManager) name = Context().modeManager->GetModeName(m.modeId);
            mode_->addItem(Q(name), m.modeId);
        }
    // Maps the stored number back to its place in the list. If a number occurs twice, the later
    // entry wins.
    for (int i = 0; i < mode_->count(); ++i) indexOfMode_[mode_->itemData(i).toInt()] = i;
}

void CSearchFilterView::LoadFilter() {
    // Today as it is now: a program left running past midnight can pick the new day.
    defaultEnd_ = QDateTime(QDate::currentDate(), QTime(23, 59, 59));
    // The range has to be widened before the dates are set below, because a date picker does not
    // take a day outside its range.
    for (QDateEdit* picker : {start_, end_}) picker->setDateRange(defaultStart_.date(), defaultEnd_.date());
    FillModeCombo();
    const QelPtr<QelMode> mode = Context().CurrentMode();
    const int stored = mode ? mode->GetSettingInt(kProfile, kSection, u"Mode", 0) : 0;
    const auto found = indexOfMode_.find(stored);
    // A stored mode that is no longer in the list shows the first entry, which stands for all
    // modes.
    mode_->setCurrentIndex(found != indexOfMode_.end() ? found->second : 0);
    // Missing, empty and malformed texts all give the fallback, as does having no current mode.
    const auto bound = [&](const char16_t* key, const QDateTime& fallback) {
        const QString text = mode ? Q(mode->GetSettingText(kProfile, kSection, key, u"")) : QString();
        const QDateTime t = QDateTime::fromString(text.trimmed(), QLatin1String(kDateForm));
        return text.isEmpty() || !t.isValid() ? fallback : t;
    };
    const QDateTime start = bound(u"StartDate", defaultStart_), end = bound(u"EndDate", defaultEnd_);
    start_->setDate(start.date());
    // The picker shows only the day, so the time is kept beside it. A stored 2024-03-05 08:30:00
    // is shown as 5 March and goes back with 08:30:00 on saving, even if another day is picked.
    startTime_ = start.time();
    end_->setDate(end.date());
    endTime_ = end.time();
    testInfo_->SetChecked(mode && mode->GetSettingInt(kProfile, kSection, u"TestInfoFilter", 0) != 0);
    element_->SetChecked(mode && mode->GetSettingInt(kProfile, kSection, u"ElementFilter", 0) != 0);
}

// Writes the mode, the period and the switches that follow from them. The switches of the two
// finer filters are not touched, and without a current mode nothing is stored.
void CSearchFilterView::SaveFilter() {
    const QelPtr<QelMode> mode = Context().CurrentMode();
    if (!mode) return;
    const int modeValue = mode_->currentData().toInt();
    mode->SetSettingInt(kProfile, kSection, u"Mode", modeValue);
    // A bound on the default day is no bound; any other is kept in the fixed form.
    const auto store = [&](const char16_t* key, const QDate& day, const QTime& time, const QDateTime& fallback) {
        // Only the day is compared, not the time. A period ending today is therefore stored as
        // open and moves along: saved on 5 March and loaded on 6 March, it ends on 6 March.
        const bool open = day == fallback.date();
        const QString text = open ? QString() : QDateTime(day, time).toString(QLatin1String(kDateForm));
        mode->SetSettingText(kProfile, kSection, key, text.toStdU16String().c_str());
        return !open;
    };
    const bool lower = store(u"StartDate", start_->date(), startTime_, defaultStart_);
    // Both bounds are stored before their results are combined. With the calls inside the ||
    // below, a set start would keep the end from being written.
    const bool upper = store(u"EndDate", end_->date(), endTime_, defaultEnd_);
    // The switch follows from the choice: 0 turns the mode filter off, any other number turns it
    // on.
    mode->SetSettingInt(kProfile, kSection, u"ModeFilter", modeValue != 0 ? 1 : 0);
    mode->SetSettingInt(kProfile, kSection, u"DateRangeFilter", lower || upper ? 1 : 0);
    mode->Save();
}

// Puts the page back to all modes and the full period. These reach the settings only with the next
// SaveFilter, while the switches of the two finer filters are stored at once.
void CSearchFilterView::ResetFilter() {
    start_->setDate(defaultStart_.date());
    startTime_ = defaultStart_.time();
    end_->setDate(defaultEnd_.date());
    endTime_ = defaultEnd_.time();
    const auto all = indexOfMode_.find(0);
    mode_->setCurrentIndex(all != indexOfMode_.end() ? all->second : 0);
    if (const QelPtr<QelMode> mode = Context().CurrentMode()) {
        // Only the switches are cleared. The element and info conditions themselves stay in the
        // settings, but ReadSearchFilter skips them while their switch is 0.
        mode->SetSettingInt(kProfile, kSection, u"ElementFilter", 0);
        mode->SetSettingInt(kProfile, kSection, u"TestInfoFilter", 0);
        mode->Save();
    }
    testInfo_->SetChecked(false);
    element_->SetChecked(false);
}

void CSearchFilterView::OpenFinerFilter(int page) {
    // Saved before leaving, because the next entry to this page reads everything from the settings
    // and would lose the choices made so far. Without a container the call ends after saving.
    SaveFilter();
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}
