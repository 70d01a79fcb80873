// Fill, check, write, revert and rules of a page's bindings.
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/SettingStore.h"
#include "pages/StringIds.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

using plat::Variant;

// receiver_ is the context object of the signal connections. They end when it is destroyed with
// the set, so the lambdas, which hold this, cannot run afterwards. The set must stay at the same
// address while it lives.
BindingSet::BindingSet(QWidget& page, SettingStore& store, const PageContext& context)
    : page_(page), store_(store), context_(context), receiver_(std::make_unique<QObject>()) {}

BindingSet::~BindingSet() = default;

// bindings_, filled_ and shownText_ run in parallel, one entry per binding. The lambdas keep the
// index rather than a reference, because a later Bind can move the vector's elements. Controls
// must already exist, since they are looked up and connected here.
void BindingSet::Bind(Binding binding) {
    const std::size_t index = bindings_.size();
    bindings_.push_back(std::move(binding));
    filled_.emplace_back();
    shownText_.emplace_back();
    const Binding& b = bindings_.back();
    for (QWidget* control : b.Controls(page_)) {
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QObject::connect(edit, &QLineEdit::textChanged, receiver_.get(), [this, index] {
                // Text set by Show also raises textChanged; showing_ keeps it from being taken for
                // typing.
                if (showing_) return;
                if (bindings_[index].AsTyped()) OnTyped(index);
                ApplyRules();
            });
            // Qt also emits this when the field merely loses the focus, so OnChanged has to check
            // whether the text really changed.
            QObject::connect(edit, &QLineEdit::editingFinished, receiver_.get(), [this, index] { OnChanged(index); });
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // activated and clicked come from user actions, not from setCurrentIndex or
            // setChecked, so filling the page does not raise them.
            QObject::connect(combo, &QComboBox::activated, receiver_.get(), [this, index] { OnChanged(index); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QObject::connect(button, &QAbstractButton::clicked, receiver_.get(), [this, index, button] {
                // Clears the other buttons of the group first, so that OnChanged finds just the
                // clicked one checked.
                if (bindings_[index].type() == Binding::Type::Radio)
                    bindings_[index].SelectRadio(page_, plat::gui::ControlId(button));
                OnChanged(index);
            });
        }
    }
}

// False means no stored value, and the caller then shows the default. Field references are read
// directly, other kinds through the store.
bool BindingSet::Read(const Binding& binding, Variant& out) {
    if (binding.CustomControl()) return false;
    if (binding.Ref().kind() == SettingRef::Field) return binding.Ref().Get(out);
    return store_.Read(binding.Ref(), out);
}

plat::HRESULT BindingSet::Write(const Binding& binding, const Variant& value) {
    if (binding.Ref().kind() == SettingRef::Field) return binding.Ref().Set(value) ? plat::S_OK : plat::E_FAIL;
    return store_.Write(binding.Ref(), value);
}

// Reads and shows each binding, then remembers two things: the stored value, which Revert goes
// back to, and the displayed text, against which later edits are detected.
void BindingSet::Fill() {
    store_.Begin();
    showing_ = true;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        Variant stored;
        if (Read(bindings_[i], stored))
            filled_[i] = stored;
        else
            filled_[i].reset();
        // A custom binding reads where its values live itself: it always has what it shows.
        if (bindings_[i].CustomControl()) filled_[i] = Variant::FromBool(true);
        bindings_[i].Show(page_, filled_[i] ? &*filled_[i] : nullptr);
        // Taken after Show, because the comparison needs the text as formatted, not the stored
        // value.
        shownText_[i] = ShownNow(i);
    }
    showing_ = false;
    // The values just read are the new starting point, so earlier immediate writes are no longer
    // Revert's concern.
    changedAtOnce_.clear();
    writtenAtOnce_.clear();
    ApplyRules();
}

// Check boxes, radio buttons and combo boxes give an empty list, as do custom bindings without a
// texts function.
std::vector<QString> BindingSet::ShownNow(std::size_t index) const {
    const Binding& b = bindings_[index];
    if (const CustomBinding* custom = b.CustomControl()) return custom->texts ? custom->texts(page_) : std::vector<QString>();
    if (b.IsEdit()) return {b.EditText(page_)};
    return {};
}

// One flag for each text displayed now; a text with no earlier counterpart counts as changed.
// Shown "1", "2" and now "1", "3", "4" gives false, true, true.
std::vector<bool> BindingSet::Changed(std::size_t index) const {
    const std::vector<QString> now = ShownNow(index);
    const std::vector<QString>& shown = shownText_[index];
    std::vector<bool> changed(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) changed[i] = i >= shown.size() || now[i] != shown[i];
    return changed;
}

bool BindingSet::Unedited(std::size_t index) const {
    const Binding& b = bindings_[index];
    if (!(b.IsEdit() || b.CustomControl()) || !filled_[index]) return false;
    if (b.CustomControl() && b.CustomControl()->alwaysWritten) return false;
    // A slider bound as a whole number has no text to compare: it is always taken.
    if (!b.CustomControl() && !b.EditControl(page_)) return false;
    return !ItemsChanged(index);
}

bool BindingSet::ItemsChanged(std::size_t index) const {
    // A custom control that lost or gained items was edited, whatever their texts.
    if (ShownNow(index).size() != shownText_[index].size()) return true;
    const std::vector<bool> changed = Changed(index);
    return std::find(changed.begin(), changed.end(), true) != changed.end();
}

// Makes the present text the new baseline, so that it no longer counts as an edit.
void BindingSet::Shown(int id) {
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].Id() == id) shownText_[i] = ShownNow(i);
}

// The first binding with the ID decides; an unknown ID counts as not edited.
bool BindingSet::Edited(int id) const {
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].Id() == id) return ItemsChanged(i);
    return false;
}

// Sends a change to a custom control down the same path as the signals connected in Bind. Other
// kinds of binding are ignored here.
void BindingSet::ControlChanged(int id) {
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].Id() == id && bindings_[i].CustomControl()) OnChanged(i);
}

void BindingSet::Warn(const std::u16string& text) {
    context_.Ask(&page_, text, {}, plat::gui::MB_ICONWARNING);
}

// Gives one slot per binding, so that Save can match them by index; an empty slot means nothing to
// write. The first error ends the pass with nullopt before anything has been written.
std::optional<std::vector<std::optional<Variant>>> BindingSet::Collect() {
    std::vector<std::optional<Variant>> values;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const Binding& b = bindings_[i];
        if (b.Ref().ReadOnly() || Unedited(i)) {
            values.emplace_back();
            continue;
        }
        Binding::Taken taken;
        if (const CustomBinding* custom = b.CustomControl()) {
            if (custom->check) taken.error = custom->check(page_, Changed(i));
            // Only a marker that this binding takes part in the save; the custom write function
            // reads the controls itself.
            taken.value = Variant::FromBool(true);
        } else {
            taken = b.Take(page_, context_);
        }
        if (!taken.error.empty()) {
            const std::vector<QWidget*> controls = b.Controls(page_);
            // The focus moves before the message appears, so the user comes back to the refused
            // field.
            if (!controls.empty()) controls.front()->setFocus();
            Warn(taken.error);
            return std::nullopt;
        }
        values.push_back(std::move(taken.value));
    }
    return values;
}

bool BindingSet::Check() { return Collect().has_value(); }

// Works in two passes: everything is checked first, then written, so a refused field stops the
// save before the first write. A failed write does not stop the ones after it.
bool BindingSet::Save() {
    std::optional<std::vector<std::optional<Variant>>> collected = Collect();
    if (!collected) return false;
    std::vector<std::optional<Variant>>& values = *collected;
    store_.Begin();
    bool failed = false;
    bool modeWritten = false;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!values[i]) continue;
        if (const CustomBinding* custom = bindings_[i].CustomControl()) {
            if (custom->write && !custom->write(page_, Changed(i))) {
                failed = true;
                continue;
            }
            modeWritten = modeWritten || custom->inMode;
        } else {
            if (FAILED(Write(bindings_[i], *values[i]))) {
                // filled_ and shownText_ keep their old contents, so an edited field still counts
                // as edited and the next Save tries it again.
                failed = true;
                continue;
            }
            modeWritten = modeWritten || bindings_[i].Ref().InMode();
            // The written value becomes the one Revert shows.
            filled_[i] = *values[i];
        }
        shownText_[i] = ShownNow(i);
    }
    // The mode is saved once after the loop, and only if at least one binding that lives in it was
    // written.
    if (modeWritten && FAILED(store_.SaveMode())) failed = true;
    changedAtOnce_.clear();
    if (failed) Warn(context_.String(strid::SaveFailed));
    return !failed;
}

// Shows the remembered values again, then writes them back for the bindings in changedAtOnce_.
// Bindings not written at once only need their controls reset.
void BindingSet::Revert() {
    showing_ = true;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        bindings_[i].Show(page_, filled_[i] ? &*filled_[i] : nullptr);
        shownText_[i] = ShownNow(i);
    }
    showing_ = false;
    if (!changedAtOnce_.empty()) {
        store_.Begin();
        bool modeWritten = false;
        for (std::size_t i : changedAtOnce_) {
            if (!filled_[i] || FAILED(Write(bindings_[i], *filled_[i]))) continue;
            modeWritten = modeWritten || bindings_[i].Ref().InMode();
        }
        if (modeWritten) store_.SaveMode();
        changedAtOnce_.clear();
        writtenAtOnce_.clear();
    }
    ApplyRules();
}

// Runs at the end of an edit or on a choice. Only bindings marked for writing at once touch the
// store here; the rest wait for Save. The rules are applied in both cases, since they may depend
// on the new state.
void BindingSet::OnChanged(std::size_t index) {
    if (showing_) return;
    const Binding& b = bindings_[index];
    if (b.CustomControl()) {
        if (b.AtOnce() && (b.CustomControl()->alwaysWritten || ItemsChanged(index))) WriteCustomNow(index);
    } else if (b.AtOnce() && !b.Ref().ReadOnly() && !Unedited(index)) {
        Binding::Taken taken = b.Take(page_, context_);
        if (!taken.error.empty()) {
            Warn(taken.error);
            // What the store holds now: the last value written at once, else the fill's.
            const auto written = writtenAtOnce_.find(index);
            // For example, the fill read 5 and 7 was then written at once: a refused text puts 7
            // back, not 5.
            const Variant* shown = written != writtenAtOnce_.end() ? &written->second : filled_[index] ? &*filled_[index] : nullptr;
            showing_ = true;
            b.Show(page_, shown);
            showing_ = false;
            shownText_[index] = ShownNow(index);
        } else if (taken.value) {
            // The baseline moves only on success. After a failed write the text still counts as
            // edited, so Save tries again.
            if (WriteAtOnceNow(index, *taken.value))
                shownText_[index] = ShownNow(index);
            else
                Warn(context_.String(strid::SaveFailed));
        }
    }
    ApplyRules();
}

bool BindingSet::WriteAtOnceNow(std::size_t index, const Variant& value) {
    const Binding& b = bindings_[index];
    store_.Begin();
    if (FAILED(Write(b, value)) || (b.Ref().InMode() && FAILED(store_.SaveMode()))) return false;
    // changedAtOnce_ tells Revert which bindings to write back; writtenAtOnce_ holds the value
    // that OnChanged shows again after a refused text.
    changedAtOnce_.insert(index);
    writtenAtOnce_[index] = value;
    return true;
}

void BindingSet::WriteCustomNow(std::size_t index) {
    const CustomBinding& custom = *bindings_[index].CustomControl();
    const std::vector<bool> changed = Changed(index);
    const std::u16string error = custom.check ? custom.check(page_, changed) : std::u16string();
    bool written = error.empty();
    if (written) {
        store_.Begin();
        // A binding without a write function counts as written. The mode is saved only after the
        // write succeeded.
        written = (!custom.write || custom.write(page_, changed)) && (!custom.inMode || SUCCEEDED(store_.SaveMode()));
        if (!written) Warn(context_.String(strid::SaveFailed));
    } else {
        Warn(error);
    }
    // Refused or not stored: the control shows what the store holds.
    if (!written && custom.fill) {
        showing_ = true;
        custom.fill(page_);
        showing_ = false;
    }
    // Renewed in either case, because the control now shows either the accepted texts or the
    // refilled ones.
    shownText_[index] = ShownNow(index);
}

// Writes after each keystroke that leaves an acceptable text: typing 12 writes 1, then 12.
// shownText_ is left alone, so the end of the edit still sees a change and goes through OnChanged.
void BindingSet::OnTyped(std::size_t index) {
    if (showing_) return;
    const Binding& b = bindings_[index];
    if (b.Ref().ReadOnly()) return;
    // A text not (yet) accepted waits for the end of the edit, which says why.
    const Binding::Taken taken = b.Take(page_, context_);
    if (taken.error.empty() && taken.value && !WriteAtOnceNow(index, *taken.value)) Warn(context_.String(strid::SaveFailed));
}

void BindingSet::EnableWhen(int id, Rule rule) { rules_.push_back({id, true, std::move(rule)}); }
void BindingSet::ShowWhen(int id, Rule rule) { rules_.push_back({id, false, std::move(rule)}); }
// Lower numbers have more rights: with maxLevel 1, levels 0 and 1 pass and 2 does not. The level
// is asked each time the rules are applied, so a new login shows at the next ApplyRules.
void BindingSet::EnableForLevel(int id, int maxLevel) {
    EnableWhen(id, [this, maxLevel] { return context_.LoginLevel() <= maxLevel; });
}
void BindingSet::ShowForLevel(int id, int maxLevel) {
    ShowWhen(id, [this, maxLevel] { return context_.LoginLevel() <= maxLevel; });
}

// Gathers the final state of each control first and sets it once at the end, so a control with
// several rules does not flicker between them.
void BindingSet::ApplyRules() {
    // A control with several rules of one kind needs all of them to hold.
    std::vector<std::pair<QWidget*, bool>> enable, show;
    auto merge = [](std::vector<std::pair<QWidget*, bool>>& list, QWidget* w, bool on) {
        for (auto& [control, state] : list)
            if (control == w) {
                state = state && on;
                return;
            }
        list.emplace_back(w, on);
    };
    for (const RuleEntry& r : rules_) {
        std::vector<QWidget*> controls;
        // A rule on a binding's ID covers all its controls, such as a whole radio group. An ID
        // without a binding is looked up on the page below.
        for (const Binding& b : bindings_)
            if (b.Id() == r.id) controls = b.Controls(page_);
        if (controls.empty())
            if (auto* w = plat::gui::FindControl<QWidget>(&page_, r.id)) controls.push_back(w);
        const bool on = r.rule();
        for (QWidget* w : controls) merge(r.enable ? enable : show, w, on);
    }
    for (auto& [w, on] : enable) w->setEnabled(on);
    for (auto& [w, on] : show) w->setVisible(on);
}

// Gives what the control would store now, not what is stored. The result is empty if the text is
// refused, nothing is selected or the binding is custom; no message is shown.
Variant BindingSet::Current(int id) const {
    for (const Binding& b : bindings_)
        if (b.Id() == id) {
            Binding::Taken taken = b.Take(page_, context_);
            return taken.value ? *taken.value : Variant();
        }
    return Variant();
}
