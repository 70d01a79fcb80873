// A simulated digital pulse processor: it parses request frames (0x1B, command, 16-bit length,
// data, XOR checksum), checks them and answers the link probe, module word writes and reads and
// a bulk read of its spectrum memory. Fault switches make it silent, corrupt or mis-echo its
// answers, or stay dead until the power supply module power-cycles it.
#pragma once
#include "devices/Clock.h"
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace dev {

class SimDpp {
public:
    static constexpr std::uint8_t kStart = 0x1B;
    static constexpr std::uint8_t kModuleWriteWord = 0x00;
    static constexpr std::uint8_t kModuleReadWord = 0x01;
    // Bulk read: data = first channel, channel count (16-bit each); answer = count 32-bit counts.
    static constexpr std::uint8_t kReadSpectrum = 0x02;
    static constexpr std::uint8_t kProbe = 0x11;
    static constexpr int kChannels = 2048;
    // A request longer than this is dropped: no command of the DPP carries more.
    static constexpr int kMaxRequestData = 1024;
    // After power-on the DPP answers nothing for this long.
    static constexpr std::uint32_t kBootMilliseconds = 2000;

    explicit SimDpp(Clock& clock);

    // The link: bytes from the host, and the answer bytes waiting for it.
    void Receive(const std::uint8_t* data, std::size_t count);
    std::size_t Available() const;
    std::size_t Take(std::uint8_t* buffer, std::size_t count);
    void ClearOutput();
    // Whether answer bytes wait, ready or not; takes no lock.
    bool HasOutput() const { return hasOutput_.load(std::memory_order_acquire); }

    // Supply and power-cycle, as the power supply module drives them.
    void PowerOn();
    void PowerOff();
    bool Powered() const;
    // Writes to the power supply module (bus address 0x12) that concern the DPP.
    void OnSupplyWrite(std::uint8_t reg, std::uint16_t value);

    // Faults.
    void SetSilent(bool on);
    void SetBadChecksum(bool on);
    void SetEcho(std::optional<std::uint8_t> echo);  // answer with this command number
    void SetDeadUntilPowerCycle(bool on);
    // Answers become readable only this long after their request arrived.
    void SetAnswerDelay(std::uint32_t milliseconds);
    // How long until waiting answer bytes become readable (0: now); nothing when none wait.
    std::optional<std::uint32_t> MillisecondsUntilReady() const;
    // Answers the next frames with these bytes exactly, one entry per frame, instead of its own.
    void ScriptAnswers(std::deque<std::vector<std::uint8_t>> answers);

    // State for tests.
    std::uint16_t ModuleWord(std::uint8_t module, std::uint8_t reg) const;
    void SetModuleWord(std::uint8_t module, std::uint8_t reg, std::uint16_t value);
    void SetChannel(int channel, std::uint32_t counts);
    int FramesReceived() const;
    int BadFrames() const;
    int PowerCycles() const;

    static std::uint8_t Checksum(std::uint8_t command, const std::uint8_t* data, std::size_t count);
    static std::vector<std::uint8_t> Frame(std::uint8_t command, const std::vector<std::uint8_t>& data);

private:
    bool Answering() const;
    bool Ready() const;
    void Execute(std::uint8_t command, const std::vector<std::uint8_t>& data);
    void Answer(std::uint8_t command, const std::vector<std::uint8_t>& data);
    // Under the lock, after the output changed.
    void NoteOutput();

    Clock& clock_;
    mutable std::mutex mutex_;
    // Parser state: bytes of the frame being received.
    std::vector<std::uint8_t> frame_;
    std::deque<std::uint8_t> output_;
    // Whether output_ holds anything, readable without the lock.
    std::atomic<bool> hasOutput_{false};
    std::map<std::uint16_t, std::uint16_t> modules_;
    std::vector<std::uint32_t> spectrum_;
    std::deque<std::vector<std::uint8_t>> script_;

    bool powered_ = true;
    std::uint32_t poweredAt_ = 0;
    bool booting_ = false;
    bool silent_ = false;
    bool badChecksum_ = false;
    std::optional<std::uint8_t> echo_;
    bool dead_ = false;
    std::uint32_t answerDelay_ = 0;
    std::uint32_t readyAt_ = 0;
    bool cycleArmed_ = false;
    int frames_ = 0;
    int badFrames_ = 0;
    int powerCycles_ = 0;
};

} // namespace dev
