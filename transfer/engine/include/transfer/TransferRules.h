// Path rules: which rule of a table an item matches and where the matching rule puts it.
#pragma once
#include "transfer/TransferTypes.h"
#include <string>

namespace transfer {

// What the placeholders "<SourceRoot>", "<DestRoot>" and "<SN>" stand for in a run.
struct TemplateValues {
    std::u16string sourceRoot;
    std::u16string destRoot;
    std::u16string serialNumber;
};

// Replaces the placeholders, and '*' by name when a name is given, in one pass: text put in is
// never read again, so a name or a root can never bring in a placeholder of its own.
std::u16string ExpandTemplate(const std::u16string& text, const TemplateValues& values,
                              const std::u16string* name = nullptr);

// The first rule of the table that matches the path; the catch-all ("*", "*") when none does or
// the table is null.
const TransferRule* FindRule(const TransferRule* table, const std::u16string& path, const TemplateValues& values);

// The rule's destination for an item: "" when the rule leaves it out. False when the
// destination would not fit into a path.
bool BuildDestination(const char16_t* destinationTemplate, const std::u16string& currentDestination,
                      const std::u16string& name, const TemplateValues& values, std::u16string& destination);

// FindRule then BuildDestination. Answers 0 with the destination, 0 with an empty destination
// when the item is left out, or kResultPathTooLong.
int MapPath(const TransferRule* table, const std::u16string& path, const std::u16string& currentDestination,
            const std::u16string& name, const TemplateValues& values, std::u16string& destination);

} // namespace transfer
