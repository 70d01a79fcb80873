// The system service's result-display settings: the element order and the compound registry.
#include "SystemService.h"
#include "common/Elements.h"
#include "platform/Text.h"
#include <sqlite3.h>

namespace {
// Holds how results are displayed: the element order as settings, the compounds as a table in the
// settings database, and the suppressed sum prompts only in memory. A custom order is built in
// steps, Begin, then Add for each element, then Commit, with pendingOrder_ carrying the draft
// between calls. Compounds are looked up in the table first and calculated from the formula when
// no row is found.
constexpr const char16_t* kUserStore = u"user";
constexpr const char16_t* kMiscSection = u"MiscSettings";

} // namespace

plat::HRESULT SystemService::SetElementOrder(int order) {
    // Only 1 and 2 are kept; another number, such as 7, is stored as 0.
    return SetSettingInt(kUserStore, kMiscSection, u"ElementOrderMode", order == 1 || order == 2 ? order : 0);
}

plat::HRESULT SystemService::BeginCustomElementOrder() {
    std::lock_guard lock(mutex_);
    // Starts an empty draft and discards one that was begun but not committed.
    pendingOrder_.emplace();
    return plat::S_OK;
}

plat::HRESULT SystemService::AddCustomElementOrderItem(const char16_t* symbol, int position) {
    // Stored in the usual spelling, so a text with separators or of no element never reaches the order.
    const int z = symbol ? ElementNumberFromSymbol(symbol, true, true) : -1;
    const std::u16string known = z > 0 ? ElementSymbol(z, true) : std::u16string();
    // A null symbol ends up here too: it gives -1, hence an empty spelling.
    if (known.empty() || position < 0) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // Begin has to come first. Adding to a position already taken replaces the symbol there.
    if (!pendingOrder_) return plat::E_UNEXPECTED;
    (*pendingOrder_)[position] = known;
    return plat::S_OK;
}

plat::HRESULT SystemService::CommitCustomElementOrder() {
    std::u16string text;
    {
        std::lock_guard lock(mutex_);
        if (!pendingOrder_) return plat::E_UNEXPECTED;
        // Only the symbols are written, not their positions: Cr at 2 and Fe at 5 become "Cr,Fe".
        for (const auto& [position, symbol] : *pendingOrder_) text += (text.empty() ? u"" : u",") + symbol;
        // The draft is gone before the setting is stored, so after a failed store the order must
        // be built again from Begin.
        pendingOrder_.reset();
    }
    // One value: a reader sees the old order or the new one, never a mixture.
    return SetSetting(kMiscSection, kUserStore, u"ElementOrder", text.c_str(), true);
}

// Call with mutex_ held. Each user of the table calls this first, as it creates the table on first
// use.
bool SystemService::EnsureCompoundsLocked() {
    if (!EnsureOpenLocked()) return false;
    // Formulas are told apart by letter case (CoO is not COO).
    return settings_.Exec("CREATE TABLE IF NOT EXISTS Compounds(Formula TEXT PRIMARY KEY, Element INTEGER NOT NULL,"
                         " Factor REAL NOT NULL)");
}

// An element without compounds gives S_OK and an empty map; E_FAIL is kept for database trouble.
plat::HRESULT SystemService::GetElementCompounds(int element, std::map<std::u16string, double>& out) {
    out.clear();
    std::lock_guard lock(mutex_);
    if (!EnsureCompoundsLocked()) return plat::E_FAIL;
    auto st = settings_.Prepare("SELECT Formula, Factor FROM Compounds WHERE Element = ?1");
    if (!st) return plat::E_FAIL;
    st.Bind(1, static_cast<long long>(element));
    while (st.Step() == SQLITE_ROW) out.emplace(st.Text(0), st.Double(1));
    return plat::S_OK;
}

plat::HRESULT SystemService::GetCompoundFactor(const char16_t* formula, double* factor, int) {
    if (!formula || !factor) return plat::E_POINTER;
    {
        std::lock_guard lock(mutex_);
        // When the database cannot be opened, the method does not fail but goes on to the
        // calculation. S_OK therefore marks a registered factor and S_FALSE a calculated one.
        if (EnsureCompoundsLocked()) {
            auto st = settings_.Prepare("SELECT Factor FROM Compounds WHERE Formula = ?1");
            if (st && st.Bind(1, formula).Step() == SQLITE_ROW) {
                *factor = st.Double(0);
                return plat::S_OK;
            }
        }
    }
    // A formula that is not registered still has its factor.
    double computed = 0.0;
    if (!CalculateCompoundFactor(formula, computed)) return plat::E_INVALIDARG;
    *factor = computed;
    return plat::S_FALSE;
}

plat::HRESULT SystemService::AddCompound(const char16_t* formula) {
    if (!formula) return plat::E_POINTER;
    ElementCountMap counts;
    int first = 0, firstCount = 0;
    double factor = 0.0;
    if (!ParseFormula(formula, counts, first, firstCount) || !CalculateCompoundFactor(formula, factor))
        return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!EnsureCompoundsLocked()) return plat::E_FAIL;
    // A formula already present keeps its row and factor, and adding it again still returns S_OK.
    // The element number taken from ParseFormula is what GetElementCompounds searches by.
    auto st = settings_.Prepare("INSERT OR IGNORE INTO Compounds(Formula, Element, Factor) VALUES(?1, ?2, ?3)");
    if (!st) return plat::E_FAIL;
    st.Bind(1, formula).Bind(2, static_cast<long long>(first)).BindDouble(3, factor);
    return st.Run() ? plat::S_OK : plat::E_FAIL;
}

bool SystemService::GetSuppressSumPrompt(int modeId) {
    std::lock_guard lock(mutex_);
    // Uses find so that asking about a mode adds no entry; a mode never set reads as false.
    auto it = suppressSumPrompt_.find(modeId);
    return it != suppressSumPrompt_.end() && it->second;
}

void SystemService::SetSuppressSumPrompt(int modeId, bool suppress) {
    std::lock_guard lock(mutex_);
    suppressSumPrompt_[modeId] = suppress;
}
