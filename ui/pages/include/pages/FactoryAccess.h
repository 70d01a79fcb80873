// The factory area of the settings container: only a factory-level login (level 0) enters its
// pages. Below it every factory page but the menu is refused and the menu shows instead, which
// says why its buttons are off; so a later, lower login never lands on a factory page that an
// earlier factory login left open.
#pragma once

inline constexpr int kFactoryMenuPage = 5;
inline constexpr int kFactoryLoginLevel = 0;
inline constexpr int kFactoryPages[] = {13, 14, 15, 16, 17, 18, 19, 20, 33, 34, 35, 37};

constexpr bool IsFactoryPage(int page) {
    for (int factory : kFactoryPages)
        if (factory == page) return true;
    return false;
}

// The page the container shows when this page is asked for at this login level.
constexpr int FactoryEntryPage(int page, int loginLevel) {
    return IsFactoryPage(page) && loginLevel != kFactoryLoginLevel ? kFactoryMenuPage : page;
}
