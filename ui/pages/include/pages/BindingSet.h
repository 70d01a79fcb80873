// The bindings of one page: fills every control from the store (never writing), checks every
// field before anything is written (the first bad one gets its message and nothing is stored),
// writes them all and saves the mode once, and puts back what was there at the last fill. A field
// whose text the user left as the fill showed it is not written: a stored 12.7 shown as "12", or
// 1.23456 shown as "1.235", keeps its value; so does each item of a custom binding. Rules
// enable or show controls by the bound values and by the login level.
#pragma once
#include "pages/Binding.h"
#include "pages/VariantConversions.h"
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QWidget;
class SettingStore;
struct PageContext;

class BindingSet {
public:
    // The controls live on page; messages go over it through the context's prompter.
    BindingSet(QWidget& page, SettingStore& store, const PageContext& context);
    ~BindingSet();

    // Adds a binding; its controls must exist by now (their changes run the rules and the
    // at-once writes).
    void Bind(Binding binding);

    // Shows every stored value (a missing one as its binding's default) and runs the rules.
    void Fill();
    // Checks, then writes every binding; false (with its message shown) when a field is refused
    // or a write fails. A refused field leaves the store untouched.
    bool Save();
    // Only the check of Save: false, with the first refused field's message, writing nothing.
    bool Check();
    // Shows the values of the last fill again and writes back what at-once bindings changed.
    void Revert();
    // A custom binding's control that its page filled anew (another list of records shown, or
    // its records written): what it shows now counts as stored, for Edited and the next Save.
    void Shown(int id);
    // Whether the items of the custom binding with the id differ from those last stored or shown.
    bool Edited(int id) const;
    // The page changed the items of the custom binding with the id (a cell typed, a choice
    // clicked, a list mover pressed): one written at once is checked and its changed items
    // written now, a refused one shows its message and its stored values again; then the rules.
    void ControlChanged(int id);

    using Rule = std::function<bool()>;
    void EnableWhen(int id, Rule rule);
    void ShowWhen(int id, Rule rule);
    // Enabled or shown only for a login level up to maxLevel (0 factory, 1 admin, 2 user).
    void EnableForLevel(int id, int maxLevel);
    void ShowForLevel(int id, int maxLevel);
    // Runs every rule; the set runs them after a fill and after each change of a bound control.
    void ApplyRules();

    // What a bound control holds now (empty when nothing is chosen or the text is no number).
    plat::Variant Current(int id) const;
    template <typename T> T Value(int id, T fallback = T{}) const {
        T value = fallback;
        const plat::Variant v = Current(id);
        if (v.vt != plat::VT_EMPTY) FromVariant(v, value);
        return value;
    }

    const std::vector<Binding>& Bindings() const { return bindings_; }

private:
    struct RuleEntry {
        int id;
        bool enable;  // false: show
        Rule rule;
    };
    bool Read(const Binding& binding, plat::Variant& out);
    // What Save would write, per binding (none: left alone); nothing when a field is refused.
    std::optional<std::vector<std::optional<plat::Variant>>> Collect();
    plat::HRESULT Write(const Binding& binding, const plat::Variant& value);
    void OnChanged(std::size_t index);
    // A keystroke in an edit written as typed: its value is written when the text is accepted.
    void OnTyped(std::size_t index);
    // Writes an at-once binding's value (and saves the mode for a mode value); false when it failed.
    bool WriteAtOnceNow(std::size_t index, const plat::Variant& value);
    // The check and write of an at-once custom binding whose items changed.
    void WriteCustomNow(std::size_t index);
    void Warn(const std::u16string& text);

    QWidget& page_;
    SettingStore& store_;
    const PageContext& context_;
    std::vector<Binding> bindings_;
    // What the last fill found, per binding (none: the store had no value).
    std::vector<std::optional<plat::Variant>> filled_;
    // The text each edit showed after the last fill or save; a custom binding's items' texts.
    std::vector<std::vector<QString>> shownText_;
    std::vector<QString> ShownNow(std::size_t index) const;
    // Per item: its text differs from the last fill's or save's.
    std::vector<bool> Changed(std::size_t index) const;
    bool Unedited(std::size_t index) const;
    // The items lost, gained or changed since the last fill, save or Shown.
    bool ItemsChanged(std::size_t index) const;
    // At-once bindings written since the last fill, and what each was last written (a refused
    // edit shows that again).
    std::set<std::size_t> changedAtOnce_;
    std::map<std::size_t, plat::Variant> writtenAtOnce_;
    std::vector<RuleEntry> rules_;
    bool showing_ = false;
    // The controls' signals reach the set only while it lives (a page's controls outlive it).
    std::unique_ptr<QObject> receiver_;
};
