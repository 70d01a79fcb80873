// The simulated DPP's frame parser and answers.
#include "devices/SimDpp.h"

namespace dev {

namespace {
// Power supply module registers and values of the DPP's supply (the bridge's power switch and
// its recovery sequence).
constexpr std::uint8_t kSupplyControl = 0x2F;
constexpr std::uint16_t kSupplyOn = 8;
constexpr std::uint16_t kSupplyOff = 16;
// The hold and release writes work as a pair; OnSupplyWrite ignores a release without a hold
// before it.
constexpr std::uint8_t kCycleHold = 0x80;
constexpr std::uint16_t kCycleHoldValue = 0xC000;
constexpr std::uint8_t kCycleRelease = 0x79;
constexpr std::uint16_t kCycleReleaseValue = 0xE000;
} // namespace

SimDpp::SimDpp(Clock& clock) : clock_(clock), spectrum_(kChannels) {
    // Gives each channel a distinct, predictable count: channel 10 starts at 73.
    for (int i = 0; i < kChannels; ++i)
        spectrum_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i * 7 + 3);
}

// XOR over the start byte, command, both length bytes and data. Frame and Receive share it, so
// both directions follow one rule.
std::uint8_t SimDpp::Checksum(std::uint8_t command, const std::uint8_t* data, std::size_t count) {
    auto n = static_cast<std::uint16_t>(count);
    std::uint8_t sum = kStart ^ command ^ static_cast<std::uint8_t>(n & 0xFF) ^ static_cast<std::uint8_t>(n >> 8);
    for (std::size_t i = 0; i < count; ++i)
        sum ^= data[i];
    return sum;
}

// Adds five bytes around the data: start, command, length with the low byte first, and the
// checksum. A length of 260 is sent as 04 01.
std::vector<std::uint8_t> SimDpp::Frame(std::uint8_t command, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 5);
    out.push_back(kStart);
    out.push_back(command);
    out.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>((data.size() >> 8) & 0xFF));
    for (auto b : data)
        out.push_back(b);
    out.push_back(Checksum(command, data.data(), data.size()));
    return out;
}

// Expects mutex_ to be held. While booting, the DPP stays mute until kBootMilliseconds have passed
// since power-on.
bool SimDpp::Answering() const {
    if (!powered_ || dead_ || silent_)
        return false;
    return !booting_ || clock_.TickCount() - poweredAt_ >= kBootMilliseconds;
}

// Assembles requests byte by byte. An incomplete frame stays in frame_, so a request may arrive
// split over several calls, and one call may carry several requests.
void SimDpp::Receive(const std::uint8_t* data, std::size_t count) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = data[i];
        if (frame_.empty()) {
            if (b == kStart)  // anything between frames (padding, noise) is skipped
                frame_.push_back(b);
            continue;
        }
        frame_.push_back(b);
        if (frame_.size() < 4)
            continue;
        std::size_t n = frame_[2] | (frame_[3] << 8);
        // Without this bound a corrupted length would swallow the requests that follow. After the
        // drop, parsing resumes at the next start byte.
        if (n > static_cast<std::size_t>(kMaxRequestData)) {
            ++badFrames_;
            frame_.clear();
            continue;
        }
        // Four header bytes, n data bytes and one checksum: a request with n = 3 is complete at 8
        // bytes.
        if (frame_.size() < n + 5)
            continue;
        std::vector<std::uint8_t> payload(frame_.begin() + 4, frame_.begin() + 4 + static_cast<long>(n));
        std::uint8_t command = frame_[1];
        bool good = Checksum(command, payload.data(), n) == frame_.back();
        frame_.clear();
        if (!good) {
            ++badFrames_;
            continue;
        }
        // Counted before the check for answering, so intact requests to a silent or unpowered DPP
        // still show in FramesReceived.
        ++frames_;
        if (!Answering())
            continue;
        // A scripted answer replaces the execution of one intact request. Its bytes go out as
        // given, without framing, echo or checksum changes, and an empty one amounts to no reply.
        if (!script_.empty()) {
            auto answer = std::move(script_.front());
            script_.pop_front();
            readyAt_ = clock_.TickCount() + answerDelay_;
            output_.insert(output_.end(), answer.begin(), answer.end());
            continue;
        }
        Execute(command, payload);
    }
    NoteOutput();
}

// A request of the wrong shape gets no answer at all, so the sender notices it only by the missing
// reply.
void SimDpp::Execute(std::uint8_t command, const std::vector<std::uint8_t>& data) {
    switch (command) {
    case kProbe:
        Answer(command, {});
        break;
    case kModuleWriteWord:
        // The address comes high byte first, the value low byte first: data 10 2F 02 08 00 stores
        // 0x0008 under key 0x102F.
        if (data.size() == 5 && data[2] == 2) {
            modules_[static_cast<std::uint16_t>(data[0] << 8 | data[1])] =
                static_cast<std::uint16_t>(data[3] | data[4] << 8);
            Answer(command, {});
        }
        break;
    case kModuleReadWord:
        if (data.size() == 3 && data[2] == 2) {
            // A word never written reads as 0, because the map's operator[] creates it.
            std::uint16_t value = modules_[static_cast<std::uint16_t>(data[0] << 8 | data[1])];
            Answer(command, {data[0], data[1], 2, static_cast<std::uint8_t>(value & 0xFF),
                             static_cast<std::uint8_t>(value >> 8)});
        }
        break;
    case kReadSpectrum:
        if (data.size() == 4) {
            int first = data[0] | data[1] << 8;
            int count = data[2] | data[3] << 8;
            // The range must lie wholly within the spectrum; it is not clipped.
            if (count < 1 || first + count > kChannels)
                break;
            std::vector<std::uint8_t> out;
            out.reserve(static_cast<std::size_t>(count) * 4);
            // Each count is sent as four bytes, lowest first.
            for (int c = first; c < first + count; ++c)
                for (int k = 0; k < 4; ++k)
                    out.push_back(static_cast<std::uint8_t>(spectrum_[static_cast<std::size_t>(c)] >> (8 * k)));
            Answer(command, out);
        }
        break;
    default:
        break;  // unknown commands go unanswered
    }
}

void SimDpp::Answer(std::uint8_t command, const std::vector<std::uint8_t>& data) {
    // There is one ready time for the whole output, so a new answer also holds back earlier bytes
    // not yet taken.
    readyAt_ = clock_.TickCount() + answerDelay_;
    // The checksum is computed over the echoed command, so a wrong echo still arrives as a
    // well-formed frame.
    auto frame = Frame(echo_.value_or(command), data);
    if (badChecksum_)
        frame.back() ^= 0xFF;
    output_.insert(output_.end(), frame.begin(), frame.end());
}

// The signed difference survives the tick counter's wrap: now 0x00000005 against 0xFFFFFFF0 gives
// 21, hence ready. Delays must stay below 2^31 ms for this to hold.
bool SimDpp::Ready() const { return static_cast<std::int32_t>(clock_.TickCount() - readyAt_) >= 0; }

std::size_t SimDpp::Available() const {
    std::lock_guard lock(mutex_);
    return Ready() ? output_.size() : 0;
}

// An empty result means nothing is pending, whereas 0 means bytes can be taken now.
std::optional<std::uint32_t> SimDpp::MillisecondsUntilReady() const {
    std::lock_guard lock(mutex_);
    if (output_.empty())
        return std::nullopt;
    return Ready() ? 0 : readyAt_ - clock_.TickCount();
}

// Affects later answers only; one already queued keeps its ready time.
void SimDpp::SetAnswerDelay(std::uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    answerDelay_ = milliseconds;
}

// Removes what it hands out and may return fewer bytes than asked, or 0 before the answer is due.
std::size_t SimDpp::Take(std::uint8_t* buffer, std::size_t count) {
    std::lock_guard lock(mutex_);
    std::size_t n = Ready() ? std::min(count, output_.size()) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        buffer[i] = output_.front();
        output_.pop_front();
    }
    NoteOutput();
    return n;
}

void SimDpp::ClearOutput() {
    // The stream driver clears before every command: an empty output needs no lock.
    if (!HasOutput())
        return;
    std::lock_guard lock(mutex_);
    output_.clear();
    NoteOutput();
}

// Must follow each change of output_ while mutex_ is held, or the unlocked test in ClearOutput
// would go by a stale flag.
void SimDpp::NoteOutput() { hasOutput_.store(!output_.empty(), std::memory_order_release); }

void SimDpp::PowerOn() {
    std::lock_guard lock(mutex_);
    // Switching on a running DPP neither restarts its boot time nor counts as a cycle.
    if (powered_)
        return;
    powered_ = true;
    booting_ = true;
    poweredAt_ = clock_.TickCount();
    ++powerCycles_;
}

void SimDpp::PowerOff() {
    std::lock_guard lock(mutex_);
    powered_ = false;
    dead_ = false;  // a dead DPP recovers once its supply has been off
    // A half-received request and unread answers are lost with the power. Module words, spectrum
    // and script are kept.
    frame_.clear();
    output_.clear();
    NoteOutput();
}

bool SimDpp::Powered() const {
    std::lock_guard lock(mutex_);
    return powered_;
}

void SimDpp::OnSupplyWrite(std::uint8_t reg, std::uint16_t value) {
    if (reg == kSupplyControl && value == kSupplyOn) {
        PowerOn();
    } else if (reg == kSupplyControl && value == kSupplyOff) {
        PowerOff();
    } else if (reg == kCycleHold && value == kCycleHoldValue) {
        // PowerOff locks mutex_ itself, so the lock for cycleArmed_ is taken only afterwards.
        PowerOff();
        std::lock_guard lock(mutex_);
        cycleArmed_ = true;
    } else if (reg == kCycleRelease && value == kCycleReleaseValue) {
        bool armed;
        {
            std::lock_guard lock(mutex_);
            // Copied and cleared in its own scope, so the lock is free again when PowerOn takes
            // it, and one hold permits one release.
            armed = cycleArmed_;
            cycleArmed_ = false;
        }
        if (armed)
            PowerOn();
    }
}

// Unlike the dead state, silence outlasts a power cycle and ends only by another call.
void SimDpp::SetSilent(bool on) {
    std::lock_guard lock(mutex_);
    silent_ = on;
}

void SimDpp::SetBadChecksum(bool on) {
    std::lock_guard lock(mutex_);
    badChecksum_ = on;
}

// An empty value restores the echo of the real command.
void SimDpp::SetEcho(std::optional<std::uint8_t> echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void SimDpp::SetDeadUntilPowerCycle(bool on) {
    std::lock_guard lock(mutex_);
    dead_ = on;
}

// Replaces what is left of an earlier script; once the answers run out, requests are executed
// normally again.
void SimDpp::ScriptAnswers(std::deque<std::vector<std::uint8_t>> answers) {
    std::lock_guard lock(mutex_);
    script_ = std::move(answers);
}

std::uint16_t SimDpp::ModuleWord(std::uint8_t module, std::uint8_t reg) const {
    std::lock_guard lock(mutex_);
    auto it = modules_.find(static_cast<std::uint16_t>(module << 8 | reg));
    // Uses find, so looking at an unknown word returns 0 without creating it.
    return it == modules_.end() ? 0 : it->second;
}

void SimDpp::SetModuleWord(std::uint8_t module, std::uint8_t reg, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    modules_[static_cast<std::uint16_t>(module << 8 | reg)] = value;
}

void SimDpp::SetChannel(int channel, std::uint32_t counts) {
    std::lock_guard lock(mutex_);
    // Channels out of range are ignored.
    if (channel >= 0 && channel < kChannels)
        spectrum_[static_cast<std::size_t>(channel)] = counts;
}

int SimDpp::FramesReceived() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int SimDpp::BadFrames() const {
    std::lock_guard lock(mutex_);
    return badFrames_;
}

// Counts each change from off to on, the first power-on included.
int SimDpp::PowerCycles() const {
    std::lock_guard lock(mutex_);
    return powerCycles_;
}

} // namespace dev
