// Path rules: which rule of a table an item matches and where the matching rule puts it.
#include "transfer/TransferRules.h"
#include "platform/Text.h"
#include "transfer/AbstractFileOpAdapter.h"

namespace transfer {
namespace {

// Maps one item of a transfer to the place it goes. MapPath has FindRule pick the first row whose
// expanded source fits the item's path, then BuildDestination turns that row's destination into a
// full path. An item that no row fits takes this catch-all and is carried along under its own
// name, so a table has to leave items out explicitly.
const TransferRule kCatchAll{u"*", u"*"};

bool StartsWith(const std::u16string& text, std::size_t at, std::u16string_view token) {
    return text.compare(at, token.size(), token) == 0;
}

std::u16string ParentWithBackslash(const std::u16string& path) {
    const std::size_t cut = path.rfind(u'\\');
    return (cut == std::u16string::npos ? std::u16string() : path.substr(0, cut)) + u'\\';
}

bool Matches(const std::u16string& pattern, const std::u16string& path) {
    if (pattern == u"*") return true;
    if (plat::EqualsNoCase(pattern, path)) return true;
    const std::size_t star = pattern.find(u'*');
    if (star == std::u16string::npos || !PathMatchSpec(path, pattern)) return false;
    // A wildcard rule covers only the items directly in the folder written before the wildcard.
    std::u16string prefix = pattern.substr(0, star);
    // Cuts a partial name off the prefix: C:\P\emp-*.dat gives C:\P\emp- first, then C:\P\, the
    // form ParentWithBackslash returns.
    const std::size_t lastBackslash = pattern.rfind(u'\\');
    if (lastBackslash != std::u16string::npos && lastBackslash < prefix.size())
        prefix = pattern.substr(0, lastBackslash + 1);
    return plat::EqualsNoCase(prefix, ParentWithBackslash(path));
}

} // namespace

// Inserted values are not scanned again for placeholders. A null name leaves '*' in place, so a
// source pattern keeps its wildcard.
std::u16string ExpandTemplate(const std::u16string& text, const TemplateValues& values, const std::u16string* name) {
    static constexpr std::u16string_view kSourceRoot = u"<SourceRoot>", kDestRoot = u"<DestRoot>", kSerial = u"<SN>";
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        if (StartsWith(text, i, kSourceRoot)) {
            out += values.sourceRoot;
            i += kSourceRoot.size();
        } else if (StartsWith(text, i, kDestRoot)) {
            out += values.destRoot;
            i += kDestRoot.size();
        } else if (StartsWith(text, i, kSerial)) {
            out += values.serialNumber;
            i += kSerial.size();
        } else if (name && text[i] == u'*') {
            out += *name;
            ++i;
        } else {
            out += text[i++];
        }
    }
    return out;
}

const TransferRule* FindRule(const TransferRule* table, const std::u16string& path, const TemplateValues& values) {
    if (!table) return &kCatchAll;
    // A null or an empty source ends the table.
    for (const TransferRule* rule = table; rule->source && *rule->source; ++rule) {
        if (Matches(ExpandTemplate(rule->source, values), path)) return rule;
    }
    return &kCatchAll;
}

bool BuildDestination(const char16_t* destinationTemplate, const std::u16string& currentDestination,
                      const std::u16string& name, const TemplateValues& values, std::u16string& destination) {
    destination.clear();
    const std::u16string text = destinationTemplate ? destinationTemplate : u"";
    // Success with an empty destination means that the item is left out.
    if (text.empty()) return true;
    if (text == u"*") return JoinPath(currentDestination, name, destination);
    std::u16string expanded = ExpandTemplate(text, values, &name);
    // The limit counts the terminator, so 259 units still fit and 260 do not.
    if (expanded.size() >= kMaxPath) return false;
    destination = std::move(expanded);
    return true;
}

int MapPath(const TransferRule* table, const std::u16string& path, const std::u16string& currentDestination,
            const std::u16string& name, const TemplateValues& values, std::u16string& destination) {
    const TransferRule* rule = FindRule(table, path, values);
    if (!BuildDestination(rule->destination, currentDestination, name, values, destination)) {
        destination.clear();
        return kResultPathTooLong;
    }
    return 0;
}

} // namespace transfer
