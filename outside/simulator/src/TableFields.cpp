// Field splitting of the shipped text tables.
#include "simulator/TableFields.h"
#include <cctype>
#include <sstream>

namespace sim {

std::string TrimField(const std::string& s) {
    std::size_t b = 0, e = s.size();
    // The cast matters for bytes above 127: where char is signed they would reach isspace as
    // negative values, which it does not accept.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> SplitFields(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    // Between separators an empty field is kept, but none follows a trailing one: with ';', "a;;b"
    // gives three parts, "a;b;" two.
    while (std::getline(in, part, separator))
        parts.push_back(TrimField(part));
    return parts;
}

}  // namespace sim
