// The constants of the port-5000 protocol: port indexes, command codes, result codes and sizes,
// with the names used in log lines.
#pragma once
#include <cstddef>
#include <cstdint>

// Port index a client sends first on a new connection (four bytes, little-endian).
enum RemPortIndex : std::uint32_t {
    kPortI2C1 = 0,    // I2C bus 1, device "I2C2:"
    kPortI2C2 = 1,    // I2C bus 2, device "I2C3:"
    kPortUSB = 2,     // USB link to the DPP
    kPortCamera = 3,  // camera
    kPortCount = 4,
};

// Command codes, record offset 9.
enum RemCommand : std::uint8_t {
    CmdRead = 0,
    CmdWrite = 1,
    CmdFlush = 2,
    CmdCloseApp = 3,
    CmdSetHasCamera = 4,
    CmdCheckCamera = 5,
    CmdInitializeCamera = 6,
    CmdStartPreview = 7,
    CmdStopPreview = 8,
    CmdGetPreviewFrame = 9,
    CmdTakeSnapshot = 10,
    CmdShowCrossHairs = 11,
    CmdShowEllipse = 12,
    CmdSetSrcRect = 13,
    CmdShowGrid = 14,
    CmdReadByte = 15,
    CmdWriteByte = 16,
    // Has no name of its own (logged as "Unknown"): I2C read of two bytes without a register.
    CmdReadTwoBytes = 17,
};

// Result codes sent in a response's oCode.
constexpr int kResultOk = 0;
constexpr int kResultDppReadFailed = -939;   // the DPP link read failed
constexpr int kResultModuleFailed = -998;    // a module (port) operation failed
constexpr int kResultCameraFailed = -1000;   // a camera operation failed

// The byte that answers a port index.
constexpr std::uint8_t kIndexAccepted = 0;
constexpr std::uint8_t kIndexRefused = 255;

// Record types.
constexpr int kTypeCommand = 1;
constexpr int kTypeResponse = 3;
constexpr int kTypeData = 4;

// Sizes on the wire.
constexpr std::size_t kLengthFieldSize = 2;      // packet length L, little-endian
constexpr std::size_t kCommandRecordSize = 24;
constexpr std::size_t kResponseRecordSize = 16;
constexpr std::size_t kDataRecordHeaderSize = 12;
constexpr std::size_t kMaxPacketLength = 2000;   // the receive buffer; longer packets are refused
constexpr std::size_t kChunkSize = 1332;         // camera bulk transfer chunk

// The command's name for log lines; "Unknown" outside 0..16.
const char16_t* CommandName(int command);
// "I2C1", "I2C2", "USB", "CAM" or "unknown".
const char16_t* PortName(int portIndex);
