// The fixed translation of the clients' module and register numbers into the I2C bus's device
// and register addresses.
#pragma once
#include <cstdint>

// Fills both tables; safe to call more than once (the program's static initialisation calls it).
void BuildI2CAddressMaps();
// The device address of a module; 255 when the module is not in the table.
std::uint8_t TranslateModuleAddress(std::uint8_t module);
// The register used on the bus; the register itself when the pair is not in the table.
std::uint8_t TranslateRegisterAddress(std::uint8_t module, std::uint8_t reg);

// The shutter register, after translation.
constexpr std::uint8_t kShutterDevice = 0x0E;
constexpr std::uint8_t kShutterRegister = 4;
// The power supply module, whose register 0 holds the shutter's drive bits 4 and 5.
constexpr std::uint8_t kPsmDevice = 0x12;
