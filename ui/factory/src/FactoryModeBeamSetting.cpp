// Mode activation and beam settings: the rows are built once from the modes' beams and shown ten
// at a time; the values are read from the system service at each entry and written by Save.
#include "factory/FactoryModeBeamSetting.h"
#include "factory/CalculationSettingsModes.h"
#include "factory/FactoryFields.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "pages/PageText.h"
#include "pages/SettingKeys.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

constexpr int kCheckMode = 1;
constexpr int kThirdBeamOwnCheckMode = 11;
// The check mode's four values lie in a row from here, in the order of Parameter: voltage 4,
// current 5, filter 6, background 7.
constexpr int kFirstInstrumentParameter = 4;
constexpr int kVoltagePrompt = 613;
constexpr int kCurrentPrompt = 614;
constexpr int kBackgroundPrompt = 615;
constexpr int kRowHeight = 30;
// The values serve both as array indexes and as the parameter numbers passed to the system, so
// they cannot be reordered freely.
enum Parameter { kVoltage = 0, kCurrent = 1, kFilter = 2, kBackground = 3 };
// What the tube and the background value accept: kV, µA, counts.
constexpr std::pair<double, double> kVoltageRange{0.0, 50.0};
constexpr std::pair<double, double> kCurrentRange{0.0, 200.0};
constexpr std::pair<double, double> kBackgroundRange{0.0, 1.0e6};
// "Луч"
constexpr int kBeamHeading = 106;
// The order must match the headings in the constructor and the cells listed in KeepColumns.
enum Column { kCheckColumn, kNameColumn, kBeamColumn, kVoltageColumn, kCurrentColumn, kFilterColumn, kBackgroundColumn };


} // namespace

// Sorts a row into the kinds Show tells apart. Beam 2 of a mode with only a third beam gets its
// own check in mode 11, but in mode 5 it has no flag and follows the row above. Beam 3 has its own
// check whenever the mode has a third beam.
CFactoryModeBeamSetting::RowFlags CFactoryModeBeamSetting::FlagsOf(int modeId, int beam, bool smartBeam,
                                                                   bool thirdBeam) {
    RowFlags flags;
    flags.firstBeam = beam == 1;
    flags.pairedFirstBeam = beam == 1 && (smartBeam || thirdBeam);
    flags.ownCheck = (beam == 2 && smartBeam) || (beam == 2 && modeId == kThirdBeamOwnCheckMode && thirdBeam) ||
                     (beam == 3 && thirdBeam);
    return flags;
}

// Gives the on-state to store for a row. Beam 2 of a SmartBeam mode uses its own check, otherwise
// that of beam 1; mode 11 decides this by the third beam instead. A beam above 3 repeats the state
// of the row before it, so rows must be handled in order.
bool CFactoryModeBeamSetting::SavedState(int modeId, int beam, bool smartBeam, bool thirdBeam, bool firstCheck,
                                         bool ownCheck, bool previousState) {
    switch (beam) {
    case 1: return firstCheck;
    case 2:
        if (modeId == kThirdBeamOwnCheckMode) return thirdBeam ? ownCheck : firstCheck;
        return smartBeam ? ownCheck : firstCheck;
    case 3: return thirdBeam ? ownCheck : firstCheck;
    default: return previousState;
    }
}

// The platform sets the first number and the filter count the last: embedded with eight filters
// gives 0 to 7, neither gives 1 to 5.
std::vector<int> CFactoryModeBeamSetting::FilterNumbers(bool embedded, bool eightFilters) {
    std::vector<int> numbers;
    for (int n = embedded ? 0 : 1; n <= (eightFilters ? 7 : 5); ++n) numbers.push_back(n);
    return numbers;
}

// SmartBeam is tested first, so beam 3 of a mode that has both is named as SmartBeam. Beam 1
// carries the plain caption.
std::u16string CFactoryModeBeamSetting::RowName(const std::u16string& caption, int beam, bool smartBeam,
                                                bool thirdBeam) {
    if (beam > 1 && smartBeam) return caption + u" - SmartBeam";
    if (beam == 3 && thirdBeam) return caption + u" - 3rd Beam";
    return caption;
}

CFactoryModeBeamSetting::CFactoryModeBeamSetting(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    auto* page = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    grid_->setVerticalSpacing(2);
    grid_->setHorizontalSpacing(6);
    const char16_t* headings[] = {u"Вкл?", u"Режим", u"Луч", u"Напряжение", u"Ток", u"Фильтр", u"Фон"};
    for (int column = 0; column < 7; ++column) {
        auto* heading = new QLabel(Q(headings[column]), this);
        heading->setFont(SetupFont16());
        grid_->addWidget(heading, 0, column);
    }
    grid_->setColumnStretch(kNameColumn, 1);
    page->addLayout(grid_);
    page->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](int id, const char16_t* text, const std::function<void()>& slot) {
        auto* b = new CK73Button(this);
        b->setText(Q(text));
        plat::gui::SetControlId(b, id);
        connect(b, &QAbstractButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(kSaveButton, u"Сохранить", [this] { OnSave(); });
    button(kNextButton, u"Далее", [this] { OnNext(); });
    buttons->addStretch(1);
    button(kBackButton, u"Назад", [this] { OnBack(); });
    page->addLayout(buttons);
    m_bUseSetupFonts = false;
    // No rows exist yet. The binding's functions go through rows_ when they are called, so they
    // can be set up before BuildRows has run.
    Declare();
}

// One custom binding stands for all rows. Its texts, check and write functions share one layout of
// three numbers per row, and a change to that layout must be made in all three.
void CFactoryModeBeamSetting::Declare() {
    CustomBinding beams;
    beams.fill = [this](QWidget&) { Load(); };
    beams.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        // This order fixes the index into the changed flags as 3 * row + field: the current of row
        // 2 is entry 3 * 2 + 1 = 7. The filter is not among them.
        for (const Row& row : rows_)
            for (const QLineEdit* edit : {row.voltage, row.current, row.background}) texts.push_back(edit->text());
        return texts;
    };
    // The first refused number is named with its mode and beam, and its page of rows is shown.
    beams.check = [this](const QWidget&, const std::vector<bool>& changed) {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const Row& row = rows_[r];
            const std::u16string name =
                U(row.name->text()) + plat::Format(u", %s %i", context_.String(kBeamHeading).c_str(), row.beam);
            const std::pair<QLineEdit*, std::pair<double, double>> fields[] = {
                {row.voltage, kVoltageRange}, {row.current, kCurrentRange}, {row.background, kBackgroundRange}};
            for (std::size_t f = 0; f < std::size(fields); ++f) {
                // Only edited numbers are checked, so a stored value outside the range does not
                // block saving the other rows.
                if (!changed[3 * r + f]) continue;
                const NumberField read = ReadField(fields[f].first->text(), NumberRule{false, fields[f].second, u"%.7g", name}, context_);
                if (read.value) continue;
                // With ten rows a page, row 13 is on page 1. Show must come before setFocus,
                // because a hidden field cannot take the focus.
                page_ = static_cast<int>(r) / kRowsPerPage;
                Show();
                fields[f].first->setFocus();
                fields[f].first->selectAll();
                return read.error;
            }
        }
        // An empty text means that nothing was refused.
        return std::u16string();
    };
    beams.write = [this](const QWidget&, const std::vector<bool>& changed) { return WriteBeams(changed); };
    // The on-checks and filters are what the rows show: written on every save.
    beams.alwaysWritten = true;
    bindings_.Bind(Binding::Custom(0, std::move(beams)));
}

QelSystem* CFactoryModeBeamSetting::System() const { return context_.system; }

int CFactoryModeBeamSetting::RowOf(int modeId, int beam) const {
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[static_cast<std::size_t>(i)].modeId == modeId && rows_[static_cast<std::size_t>(i)].beam == beam)
            return i;
    return -1;
}

// Adds the beams of a mode in rising order from 1. Show and WriteBeams carry the state of beam 1
// on to the rows after it, so this order must be kept.
void CFactoryModeBeamSetting::BuildRows() {
    QelSystem* system = System();
    for (int modeId : CalculationSettingsModes) {
        // A mode the mode manager does not know has no rows.
        const QelPtr<QelMode> mode = context_.Mode(modeId);
        if (!mode) continue;
        const bool smartBeam = mode->HasSmartBeam();
        const bool thirdBeam = mode->HasThirdBeam();
        // Capped at kMaxBeams; a mode with a value of 0 gets no rows.
        const int beams = std::min(mode->GetModeValue(keys::ModeBeamRows), kMaxBeams);
        for (int beam = 1; beam <= beams; ++beam) {
            Row row;
            row.modeId = modeId;
            row.beam = beam;
            row.smartBeam = smartBeam;
            row.thirdBeam = thirdBeam;
            row.flags = FlagsOf(modeId, beam, smartBeam, thirdBeam);
            // The service is asked for the on-state only here. Afterwards WriteBeams keeps the
            // member up to date, and Load does not read it again.
            row.remembered = system && system->IsBeamEnabled(modeId, beam);
            AddRow(row);
        }
    }
    // Stops later entries from adding a second set of widgets.
    built_ = true;
}

void CFactoryModeBeamSetting::AddRow(Row row) {
    const int index = RowCount();
    const int line = index % kRowsPerPage + 1;
    QelSystemControl* control = context_.systemControl;
    const bool embedded = control && control->IsEmbeddedPlatform();
    const bool eightFilters = control && control->HasEightFilters();

    row.check = new CK73Button(this);
    row.check->SetCheckStyle(true);
    row.check->SetIndicatorVisible(true);
    row.check->SetChecked(row.remembered);
    plat::gui::SetControlId(row.check, kFirstCheckId + index);
    // A click can show or hide the fields of this row and of the mode's later beams, so all rows
    // are worked out again.
    connect(row.check, &QAbstractButton::clicked, this, [this] { Show(); });
    auto label = [this](int id) {
        auto* l = new QLabel(this);
        l->setFont(SetupFont16());
        plat::gui::SetControlId(l, id);
        return l;
    };
    // Control ids are spaced by the number of such controls per row: row 2 has statics at offsets
    // 4 and 5 and edits at 6, 7 and 8.
    row.name = label(kFirstStaticId + 2 * index);
    row.number = label(kFirstStaticId + 2 * index + 1);
    auto edit = [this](int id, int prompt) {
        QLineEdit* e = CreateEditField(this, context_.String(prompt));
        e->setFont(SetupFont16());
        plat::gui::SetControlId(e, id);
        e->setFixedHeight(kRowHeight - 2);
        e->setMinimumWidth(70);
        return e;
    };
    row.voltage = edit(kFirstEditId + 3 * index, kVoltagePrompt);
    row.current = edit(kFirstEditId + 3 * index + 1, kCurrentPrompt);
    row.background = edit(kFirstEditId + 3 * index + 2, kBackgroundPrompt);
    row.filter = new QComboBox(this);
    row.filter->setFont(SetupFont16());
    plat::gui::SetControlId(row.filter, kFirstFilterId + index);
    // The item text is the filter number itself: Load finds the item by it and WriteBeams reads
    // the number back from it.
    for (int n : FilterNumbers(embedded, eightFilters)) row.filter->addItem(Q(plat::Format(u"%1i", n)));
    row.check->setFixedHeight(kRowHeight - 2);

    grid_->addWidget(row.check, line, kCheckColumn);
    grid_->addWidget(row.name, line, kNameColumn);
    grid_->addWidget(row.number, line, kBeamColumn);
    grid_->addWidget(row.voltage, line, kVoltageColumn);
    grid_->addWidget(row.current, line, kCurrentColumn);
    grid_->addWidget(row.filter, line, kFilterColumn);
    grid_->addWidget(row.background, line, kBackgroundColumn);
    grid_->setRowMinimumHeight(line, kRowHeight);
    // The row holds plain pointers; the widgets belong to the page, so copies of the row are
    // harmless to them.
    rows_.push_back(row);
}

// The order matters: the rows must exist before they are filled, and the texts must be in place
// before KeepColumns measures them. Show comes last and picks what is visible on the first page.
bool CFactoryModeBeamSetting::EnterPage() {
    if (!built_) BuildRows();
    page_ = 0;
    bindings_.Fill();
    KeepColumns();
    Show();
    return true;
}

void CFactoryModeBeamSetting::KeepColumns() {
    // The grid sizes its columns by the widgets shown: each column but the names' takes the
    // width its widest widget of any page needs, and the names' column the rest, so the columns
    // stand where they stood on every page.
    std::array<int, 7> widths{};
    for (int column = 0; column < grid_->columnCount(); ++column)
        if (QLayoutItem* heading = grid_->itemAtPosition(0, column); heading && heading->widget())
            widths[std::size_t(column)] = heading->widget()->minimumSizeHint().width();
    auto cellsOf = [](const Row& row) {
        return std::array<QWidget*, 7>{row.check, row.name, row.number, row.voltage, row.current, row.filter, row.background};
    };
    // All rows are measured before any width is fixed, including those of hidden pages. On later
    // entries minimumWidth() returns the width fixed last time, so a column can grow but does not
    // shrink.
    for (const Row& row : rows_) {
        const std::array<QWidget*, 7> cells = cellsOf(row);
        for (std::size_t c = 0; c < cells.size(); ++c)
            widths[c] = std::max({widths[c], cells[c]->minimumSizeHint().width(), cells[c]->minimumWidth()});
    }
    // Fixed widths too: the fields would otherwise grow into the room of a page whose fields are
    // hidden.
    for (const Row& row : rows_) {
        const std::array<QWidget*, 7> cells = cellsOf(row);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (static_cast<int>(c) != kNameColumn) cells[c]->setFixedWidth(widths[c]);
    }
    // Holds the column open even when all its fields on the current page are hidden.
    for (std::size_t c = 0; c < widths.size(); ++c)
        if (static_cast<int>(c) != kNameColumn) grid_->setColumnMinimumWidth(static_cast<int>(c), widths[c]);
}

// Puts the stored values into all rows, not just those of the current page. Without a system
// service the rows stay as they are.
void CFactoryModeBeamSetting::Load() {
    QelSystem* system = System();
    if (!system) return;
    for (Row& row : rows_) {
        const QelPtr<QelMode> mode = context_.Mode(row.modeId);
        const std::u16string caption = mode ? mode->GetCaption() : u"";
        row.name->setText(Q(RowName(caption, row.beam, row.smartBeam, row.thirdBeam)));
        row.number->setText(Q(plat::Format(u"%i", row.beam)));
        std::u16string texts[4];
        // The check mode's texts come ready-made from the instrument parameters, which are the
        // same for any beam row; other modes have their beam parameters formatted here.
        if (row.modeId == kCheckMode) {
            for (int p = kVoltage; p <= kBackground; ++p)
                system->GetInstrumentParameterText(texts[p], kFirstInstrumentParameter + p);
        } else {
            texts[kVoltage] = plat::Format(u"%.1f", system->GetBeamParameter(row.modeId, row.beam, kVoltage));
            texts[kCurrent] = plat::Format(u"%.1f", system->GetBeamParameter(row.modeId, row.beam, kCurrent));
            // The stored float is cut to a whole number so that the text matches an item: 3.0
            // becomes "3".
            texts[kFilter] =
                plat::Format(u"%1i", static_cast<int>(system->GetBeamParameter(row.modeId, row.beam, kFilter)));
            texts[kBackground] = plat::Format(u"%.0f", system->GetBeamParameter(row.modeId, row.beam, kBackground));
        }
        row.voltage->setText(Q(texts[kVoltage]));
        row.current->setText(Q(texts[kCurrent]));
        row.background->setText(Q(texts[kBackground]));
        int selection = -1;
        // The empty text is excluded because every item starts with it, which would pick the first
        // filter. Without a match nothing is selected, and WriteBeams then leaves the filter
        // alone.
        for (int i = 0; i < row.filter->count() && selection < 0; ++i)
            if (!texts[kFilter].empty() && row.filter->itemText(i).startsWith(Q(texts[kFilter]))) selection = i;
        row.filter->setCurrentIndex(selection);
        // Returns the check to the last known state, so a first-beam change that was not saved is
        // dropped when the page is entered again.
        if (row.flags.firstBeam) row.check->SetChecked(row.remembered);
    }
}

// Goes through all rows, even those off the page, because state and paired pass from a mode's
// first beam to its later ones and a page may begin in the middle of a mode.
void CFactoryModeBeamSetting::Show() {
    bool state = false;
    bool paired = false;
    for (int i = 0; i < RowCount(); ++i) {
        Row& row = rows_[static_cast<std::size_t>(i)];
        const bool onPage = i / kRowsPerPage == page_;
        bool checkShown = false;
        if (row.flags.firstBeam) {
            checkShown = true;
            state = row.check->IsChecked();
            if (row.flags.pairedFirstBeam) paired = state;
        } else if (row.flags.ownCheck) {
            // Fields here follow the first beam's check, not the row's own: with beam 1 on, the
            // check and the values both appear; with it off, both are hidden. A row with neither
            // flag keeps the state of the row above.
            state = paired;
            checkShown = paired;
        }
        row.check->setVisible(onPage && checkShown);
        row.name->setVisible(onPage);
        row.number->setVisible(onPage);
        for (QWidget* value : {static_cast<QWidget*>(row.voltage), static_cast<QWidget*>(row.current),
                               static_cast<QWidget*>(row.filter), static_cast<QWidget*>(row.background)})
            value->setVisible(onPage && state);
    }
}

// The result tells OnNext whether it may move on; a refused number or a failed write gives false.
bool CFactoryModeBeamSetting::OnSave() {
    if (!System() || !bindings_.Save()) return false;
    // The rows show what is stored now, and a later save compares with that.
    const int page = page_;
    bindings_.Fill();
    page_ = page;
    Show();
    return true;
}

bool CFactoryModeBeamSetting::WriteBeams(const std::vector<bool>& changed) {
    QelSystem* system = System();
    if (!system) return false;
    bool written = true;
    // Notes a failure without stopping, so the remaining values are still written and the result
    // is false if any call failed.
    auto wrote = [&written](plat::HRESULT hr) { written = written && plat::Succeeded(hr); };
    bool firstCheck = false;
    bool previous = false;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        // Holds for the later beams of the same mode, until the next row with beam 1 replaces it.
        if (row.beam == 1) firstCheck = row.check->IsChecked();
        const bool state = SavedState(row.modeId, row.beam, row.smartBeam, row.thirdBeam, firstCheck,
                                      row.check->IsChecked(), previous);
        // Done once per mode, from its first row, and before any of its beams is switched.
        if (row.beam == 1) wrote(state ? system->ActivateMode(row.modeId) : system->DeactivateMode(row.modeId));
        wrote(state ? system->EnableBeam(row.modeId, row.beam) : system->DisableBeam(row.modeId, row.beam));
        // A number left as shown keeps its stored value (the page shows it rounded); the filter
        // chosen is written whenever there is one.
        std::optional<double> values[4];
        // Indexed by Parameter; the null entry stands for the filter, which has no edit field.
        const QLineEdit* edits[] = {row.voltage, row.current, nullptr, row.background};
        // The background is number 3 in Parameter but third in the changed flags, hence the 2: for
        // row 4 it is entry 3 * 4 + 2 = 14.
        for (int p = kVoltage; p <= kBackground; ++p)
            if (edits[p] && changed[3 * r + (p == kBackground ? 2 : std::size_t(p))]) values[p] = ReadNumber(edits[p]->text());
        if (row.filter->currentIndex() >= 0) values[kFilter] = ReadNumber(row.filter->currentText());
        for (int p = kVoltage; p <= kBackground; ++p) {
            if (!values[p]) continue;
            const auto value = static_cast<float>(*values[p]);
            wrote(system->SetBeamParameter(row.modeId, row.beam, p, value));
            // Load reads this mode from the instrument parameters, so without this second write
            // the page would show the old values again after a save. A current goes to parameter 4
            // + 1 = 5.
            if (row.modeId == kCheckMode) wrote(system->SetInstrumentParameter(kFirstInstrumentParameter + p, value));
        }
        row.remembered = state;
        previous = state;
    }
    return written;
}

// Saves before turning the page and stays put if that fails. After the last page it starts again
// at page 0.
void CFactoryModeBeamSetting::OnNext() {
    if (!OnSave()) return;
    page_ = page_ + 1 < PageCount() ? page_ + 1 : 0;
    Show();
}

// Leaves without saving; edits since the last save are overwritten by the fill at the next entry.
void CFactoryModeBeamSetting::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
}
