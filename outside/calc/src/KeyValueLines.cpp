/*
 * Reads a text as key=value lines, one pair per call, skipping empty lines and those that begin
 * with '#', and stops for good at the first line without '='.
 */
#include "calc/KeyValueLines.h"

CKeyValueLines::CKeyValueLines(const std::string& text) : in_(text) {}

bool CKeyValueLines::Next(std::string& key, std::string& value) {
    std::string line;
    while (!bad_ && std::getline(in_, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            bad_ = true;
            break;
        }
        key = line.substr(0, eq);
        // Only the first '=' splits, so a=b=c gives the value b=c.
        value = line.substr(eq + 1);
        return true;
    }
    return false;
}
