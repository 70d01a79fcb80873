// The I2C bus driver's requests ("I2C2:", "I2C3:"): I/O-control codes, the packet and the
// transfer block the port fills, and the packet results the drivers leave.
#pragma once
#include "platform/Types.h"

namespace dev {

constexpr plat::DWORD IOCTL_I2C_SET_FREQUENCY = 0x2A2EF8;   // in: 32-bit frequency in Hz
constexpr plat::DWORD IOCTL_I2C_SET_MASTER_MODE = 0x2A2EE4;
constexpr plat::DWORD IOCTL_I2C_IS_MASTER = 0x2A2EE8;       // out: 32-bit state, 1 = master
constexpr plat::DWORD IOCTL_I2C_TRANSFER = 0x2A2F04;        // in: I2C_TRANSFER_BLOCK
constexpr plat::DWORD IOCTL_I2C_RESET = 0x2A2F08;

constexpr plat::BYTE I2C_RW_WRITE = 1;
constexpr plat::BYTE I2C_RW_READ = 2;

// Packet results.
constexpr int I2C_RESULT_OK = 0;
constexpr int I2C_RESULT_NO_ACK = -1;        // no device answered its address, or it refused a byte
constexpr int I2C_RESULT_BUS_BUSY = -2;      // another transfer held the bus
constexpr int I2C_RESULT_NOT_DONE = -4;      // an earlier packet of the transfer failed
constexpr int I2C_RESULT_BUS_TIMEOUT = -13;  // the bus is stuck; a reset frees it

struct I2C_PACKET {
    plat::BYTE address = 0;    // 7-bit device address
    plat::BYTE direction = 0;  // I2C_RW_WRITE or I2C_RW_READ
    plat::BYTE* data = nullptr;
    plat::WORD length = 0;
    int* result = nullptr;     // the driver leaves the packet's result here
};

struct I2C_TRANSFER_BLOCK {
    I2C_PACKET* packets = nullptr;
    plat::LONG count = 0;
};

// A transfer carries at most this many packets.
constexpr plat::LONG I2C_MAX_PACKETS = 16;

} // namespace dev
