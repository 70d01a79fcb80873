// Line type codes and their texts.
#include "pages/LineTypeNames.h"

namespace {

struct LineName {
    int code;
    const char16_t* text;
};
// In the order a text is compared.
constexpr LineName kNames[] = {{4, u"Ka"}, {5, u"Kb"}, {3, u"Lg"}, {1, u"La"}, {2, u"Lb"}, {7, u"Mx"}, {6, u"Xx"}};
constexpr int kXx = 6;
constexpr int kKa = 4;

} // namespace

std::u16string LineTypeToName(int code) {
    for (const LineName& n : kNames)
        if (n.code == code) return n.text;
    return u"Unknown";
}

int LineTypeFromName(std::u16string_view text, bool fallbackXx) {
    for (const LineName& n : kNames)
        if (text == n.text) return n.code;
    return fallbackXx ? kXx : kKa;
}
