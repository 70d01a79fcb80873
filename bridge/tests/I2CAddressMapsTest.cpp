// The module and register translation of the I2C servers.
#include "bridge/I2CAddressMaps.h"
#include <gtest/gtest.h>

// Several modules can share a device: 0x09 and 0x1E both give 0x0F, so a device can't be turned
// back into its module. Some values, such as 0x81 and 0x77, map to themselves.
TEST(I2CAddressMaps, ModulesTranslateToBusDevices) {
    const std::pair<int, int> cases[] = {
        {0x09, 0x0F}, {0x0A, 0x0A}, {0x16, 0x0B}, {0x18, 0x12}, {0x1A, 0x0D}, {0x1C, 0x0E}, {0x1E, 0x0F},
        {0x20, 0x00}, {0x22, 0x00}, {0x24, 0x00}, {0x81, 0x81}, {0x77, 0x77},
        // Not in the table: device 255.
        {0x30, 0xFF}, {0x00, 0xFF}, {0x12, 0xFF}, {0xFF, 0xFF},
    };
    for (const auto& [module, device] : cases) {
        EXPECT_EQ(TranslateModuleAddress(static_cast<std::uint8_t>(module)), device) << std::hex << module;
    }
}

// The pair decides: register 0x09 becomes 0x0F for module 0x18 but stays 0x09 for 0x1C. Unlike an
// unknown module, which becomes 0xFF, an unmatched register passes through unchanged.
TEST(I2CAddressMaps, RegistersTranslateOnlyForTheirModule) {
    struct Case {
        int module, reg, expected;
    };
    const Case cases[] = {
        {0x18, 0x09, 0x0F}, {0x1C, 0x1B, 0x46}, {0x1C, 0x1E, 0x48},
        {0x18, 0x0A, 0x0A}, {0x1C, 0x09, 0x09}, {0x20, 0x1B, 0x1B}, {0x1C, 0x04, 0x04},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateRegisterAddress(static_cast<std::uint8_t>(c.module), static_cast<std::uint8_t>(c.reg)),
                  c.expected);
    }
}
