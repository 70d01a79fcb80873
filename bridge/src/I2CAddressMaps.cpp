// Module and register translation tables of the I2C servers.
#include "bridge/I2CAddressMaps.h"
#include <map>
#include <mutex>
#include <utility>

namespace {

// Holds two lookup tables that turn a requested module address, or a register within a module,
// into another address. They are filled once, at static initialisation or by an earlier
// translation call, and only read afterwards, so lookups take no lock. An unlisted module gives
// 0xFF, while an unlisted register passes through unchanged.
struct Maps {
    std::map<std::uint8_t, std::uint8_t> modules;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint8_t> registers;
};

// A local static is constructed on first use, so the tables exist even if another file's static
// initialisation asks for them first.
Maps& TheMaps() {
    static Maps maps;
    return maps;
}

std::once_flag g_built;

// Built by the program's static initialisation, before any server runs.
const bool g_builtAtStart = [] {
    BuildI2CAddressMaps();
    return true;
}();

} // namespace

void BuildI2CAddressMaps() {
    std::call_once(g_built, [] {
        Maps& maps = TheMaps();
        maps.modules = {
            {0x09, 0x0F}, {0x0A, 0x0A}, {0x0F, 0x0F}, {0x10, 0x10}, {0x16, 0x0B}, {0x18, 0x12}, {0x1A, 0x0D},
            {0x1C, 0x0E}, {0x1E, 0x0F}, {0x20, 0x00}, {0x22, 0x00}, {0x24, 0x00}, {0x28, 0x28}, {0x36, 0x36},
            {0x46, 0x46}, {0x47, 0x47}, {0x48, 0x48}, {0x50, 0x50}, {0x51, 0x51}, {0x55, 0x55}, {0x60, 0x60},
            {0x77, 0x77}, {0x81, 0x81},
        };
        maps.registers = {
            {{0x18, 0x09}, 0x0F},
            {{0x1C, 0x1B}, 0x46},
            {{0x1C, 0x1E}, 0x48},
        };
    });
}

std::uint8_t TranslateModuleAddress(std::uint8_t module) {
    BuildI2CAddressMaps();
    const auto& modules = TheMaps().modules;
    const auto it = modules.find(module);
    return it == modules.end() ? 0xFF : it->second;
}

// The key is the module as requested, before translation: {0x18, 0x09} gives 0x0F, although module
// 0x18 itself becomes 0x12.
std::uint8_t TranslateRegisterAddress(std::uint8_t module, std::uint8_t reg) {
    BuildI2CAddressMaps();
    const auto& registers = TheMaps().registers;
    const auto it = registers.find({module, reg});
    return it == registers.end() ? reg : it->second;
}
