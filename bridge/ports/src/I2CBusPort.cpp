// The I2C bus port: driver set-up, register transfers with retries, error lines and bus resets.
#include "ports/I2CBusPort.h"
#include "devices/I2cDriver.h"
#include "platform/Text.h"
#include <cstring>

// Runs register transfers over one I2C bus handle. The module methods hold moduleLock_, call
// Transfer until it succeeds or the attempts run out, pause before each retry and count first
// tries, retries and failed calls separately. The word and single-byte methods hand a failed try
// to ReportI2CError, which may reset the bus by closing and reopening it. So handle_ can change
// between two attempts, and Transfer reads it afresh each time. The device must have been opened
// before the first transfer.
I2CBusPort::I2CBusPort(const PortServices& services) : CXRFPort(services), lastPsmAccess_(PortClock().TickCount()) {}

I2CBusPort::~I2CBusPort() {
    // In a destructor the virtual call runs this class's Close, so an override further down would
    // not be reached.
    if (handle_)
        Close();
}

// Leaves resets_ alone: Reset reopens the device, which calls this, and the number of resets has
// to survive that.
void I2CBusPort::ZeroCounters() {
    writeFirst_ = 0;
    readFirst_ = 0;
    writeFailures_ = 0;
    readFailures_ = 0;
    readRetries_ = 0;
    writeRetries_ = 0;
}

// Each counter is loaded on its own, so a transfer running meanwhile can show in one figure and
// not yet in another.
I2CBusPort::Counters I2CBusPort::GetCounters() const {
    return {writeFirst_.load(),  readFirst_.load(),   writeFailures_.load(), readFailures_.load(),
            readRetries_.load(), writeRetries_.load(), resets_.load()};
}

// Returns 0 once the device is open and set up. handle_ and open_ are set after the last set-up
// step, so a half-configured device is not used for transfers.
plat::DWORD I2CBusPort::OpenDevice(plat::DWORD frequency, std::u16string_view name) {
    PortDiagnostics& d = Diagnostics();
    frequency_ = frequency;
    // The temporary is complete before name_ changes, which matters because Reset passes a view of
    // name_ itself.
    name_ = std::u16string(name);
    if (handle_) {
        // A second opening replaces the first handle instead of leaking it.
        dev::CloseHandle(handle_);
        handle_ = nullptr;
        open_ = false;
    }
    dev::HDEVICE device = dev::CreateFile(name_);
    if (!device) {
        plat::DWORD error = plat::GetLastError();
        d.DebugOutput(u"Unable to open device handle\r\n");
        return error;
    }
    // Reads the error code before CloseHandle can replace it, and turns a zero code into
    // ERROR_GEN_FAILURE, since 0 would tell the caller that the set-up succeeded.
    auto fail = [&](const std::u16string& line) {
        plat::DWORD error = plat::GetLastError();
        dev::CloseHandle(device);
        d.DebugOutput(line);
        return error != 0 ? error : dev::ERROR_GEN_FAILURE;
    };
    plat::DWORD returned = 0;
    if (!dev::DeviceIoControl(device, dev::IOCTL_I2C_SET_FREQUENCY, &frequency, sizeof frequency, nullptr, 0,
                              &returned))
        return fail(plat::Format(u"Setting Frequency failed %d\r\n", static_cast<int>(frequency)));
    d.DebugOutput(plat::Format(u"Setting Frequency  %d\r\n", static_cast<int>(frequency)));
    if (!dev::DeviceIoControl(device, dev::IOCTL_I2C_SET_MASTER_MODE, nullptr, 0, nullptr, 0, &returned))
        return fail(u"Setting Master Mode failed.\r\n");
    plat::DWORD state = 0;
    if (!dev::DeviceIoControl(device, dev::IOCTL_I2C_IS_MASTER, nullptr, 0, &state, sizeof state, &returned))
        return fail(u"Failed getting Master/Slave state\r\n");
    // The state is just logged; a bus that reports slave mode still counts as opened.
    d.DebugOutput(state == 1 ? u"I2C Bus is in master mode\r\n" : u"I2C Bus is in slave mode\r\n");
    handle_ = device;
    open_ = true;
    ZeroCounters();
    return 0;
}

bool I2CBusPort::Open() {
    plat::DWORD error = OpenDevice(kFrequency, u"I2C2:");
    lastError_ = error;
    return error == 0;
}

// Hands the error code straight to the caller and leaves lastError_ as it was, unlike the opening
// without a name.
plat::DWORD I2CBusPort::Open(std::u16string_view name) { return OpenDevice(kFrequency, name); }

// Takes no lock itself; Reset calls it with moduleLock_ already held by the module method.
bool I2CBusPort::Close() {
    PortDiagnostics& d = Diagnostics();
    d.DebugOutput(u"Closing Driver\r\n");
    open_ = false;
    if (!handle_) {
        // Nothing to close (a reopening after a reset failed): the next reset may try again.
        lastError_ = 0;
        return true;
    }
    dev::HDEVICE device = handle_;
    // Cleared before the close, so a handle whose closing failed is not closed a second time.
    handle_ = nullptr;
    if (!dev::CloseHandle(device)) {
        lastError_ = plat::GetLastError();
        return false;
    }
    // Last chance to see these figures: the next successful opening sets them to zero.
    d.DebugOutput(plat::Format(u"%i, %i, %i, %i, %i, %i\r\n", readFirst_.load(), writeFirst_.load(),
                               readRetries_.load(), writeRetries_.load(), readFailures_.load(),
                               writeFailures_.load()));
    lastError_ = 0;
    return true;
}

// Reopens with the remembered frequency and name. A failed close leaves lastError_ nonzero and
// skips the reopening; the next Close then finds no handle, clears lastError_, and so lets the
// following reset open the bus again. Reopening also zeroes the counters: if the first try of a
// write ends in a reset and the second succeeds, writeFirst_ reads 0 and writeRetries_ 1.
void I2CBusPort::Reset() {
    plat::DWORD returned = 0;
    dev::DeviceIoControl(handle_, dev::IOCTL_I2C_RESET, nullptr, 0, nullptr, 0, &returned);
    Close();
    if (lastError_ == 0)
        OpenDevice(frequency_, name_);
    resets_.fetch_add(1);
}

void I2CBusPort::ReportI2CError(const char16_t* text, int first, int second, int module, int reg) {
    PortDiagnostics& d = Diagnostics();
    if (d.IsTraceEnabled(u"TriggerTest", 2))
        d.TraceWrite(u"TriggerTest", 2, plat::Format(u"%s %i, %i (%i/%i)", text, first, second, module, reg));
    // Both packets must have timed out. One time-out paired with another result is traced and
    // retried on the same handle.
    if (first == dev::I2C_RESULT_BUS_TIMEOUT && second == dev::I2C_RESULT_BUS_TIMEOUT)
        Reset();
}

// Logs long gaps between word accesses to the power supply module. It measures and does not wait,
// whatever the word "Delay" in the line suggests.
void I2CBusPort::NotePsmAccess(int module, const char16_t* operation) {
    if ((module & 0xFF) != kPsmModule)
        return;
    plat::DWORD now = PortClock().TickCount();
    plat::DWORD last = lastPsmAccess_.load();
    // Unsigned subtraction stays right when the tick count wraps: last 0xFFFFFFF0 and now 0x10
    // give 0x20, 32 ms.
    plat::DWORD elapsed = now - last;
    if (elapsed > kPsmDelayMs)
        Diagnostics().DebugOutput(plat::Format(u"[%d] %s %s PSM Delay %i:%i ms\n\r", static_cast<int>(now),
                                               name_.c_str(), operation, static_cast<int>(now),
                                               static_cast<int>(elapsed)));
    // A concurrent access that already moved the time on wins.
    lastPsmAccess_.compare_exchange_strong(last, now);
}

// Sends one or two packets to the same module in a single driver request. True needs both the
// request and the packet results to be good, as the driver can complete a request whose packets
// failed.
bool I2CBusPort::Transfer(int module, const std::uint8_t* first, int firstLength, std::uint8_t firstDirection,
                          std::uint8_t* second, int secondLength, std::uint8_t secondDirection, int results[2]) {
    results[0] = 0;
    // Without a second packet this value stays as set here and is still compared with
    // I2C_RESULT_OK at the end.
    results[1] = 0;
    dev::I2C_PACKET packets[2];
    packets[0].address = static_cast<std::uint8_t>(module & 0xFF);
    packets[0].direction = firstDirection;
    // For a read direction this is the destination, as in ModuleReadBytes, so such a caller must
    // pass writable memory despite the const parameter.
    packets[0].data = const_cast<std::uint8_t*>(first);
    // The packet length is 16 bits wide; a larger count would be cut, which is why ModuleReadBytes
    // refuses counts above 0xFFFF.
    packets[0].length = static_cast<plat::WORD>(firstLength);
    packets[0].result = &results[0];
    int count = 1;
    if (second) {
        packets[1].address = packets[0].address;
        packets[1].direction = secondDirection;
        packets[1].data = second;
        packets[1].length = static_cast<plat::WORD>(secondLength);
        packets[1].result = &results[1];
        count = 2;
    }
    dev::I2C_TRANSFER_BLOCK block{packets, count};
    plat::DWORD returned = 0;
    bool done = dev::DeviceIoControl(handle_, dev::IOCTL_I2C_TRANSFER, &block, sizeof block, nullptr, 0, &returned);
    return done && results[0] == dev::I2C_RESULT_OK && results[1] == dev::I2C_RESULT_OK;
}

int I2CBusPort::ModuleWriteWord(int module, int reg, std::uint16_t value, int tries) {
    plat::CriticalSectionLock lock(moduleLock_);
    NotePsmAccess(module, u"ModuleWriteWord");
    const int attempts = Attempts(tries);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            PortClock().Sleep(retryPauseMs_);
        const std::uint8_t regByte = static_cast<std::uint8_t>(reg & 0xFF);
        // Low byte first: 0x1234 goes out as 0x34, 0x12.
        std::uint8_t data[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
        int results[2];
        bool ok = Transfer(module, &regByte, 1, dev::I2C_RW_WRITE, data, 2, dev::I2C_RW_WRITE, results);
        (i == 0 ? writeFirst_ : writeRetries_).fetch_add(1);
        if (ok)
            return kResultOk;
        // Stored for failed tries, so after a success the last failure can still be read here.
        lastWrite_[0] = results[0];
        lastWrite_[1] = results[1];
        ReportI2CError(u"I2CWriteWord Error", results[0], results[1], module, reg);
    }
    // Counted once per call, not per try: three failed attempts without a reset add 1 to
    // writeFirst_, 2 to writeRetries_ and 1 here.
    writeFailures_.fetch_add(1);
    return kResultModuleFailed;
}

int I2CBusPort::ModuleReadWord(int module, int reg, std::uint16_t& word, int tries) {
    // The same lock as the writers: a reset in another thread's write must not close the handle
    // under this read.
    plat::CriticalSectionLock lock(moduleLock_);
    NotePsmAccess(module, u"ModuleReadWord");
    const int attempts = Attempts(tries);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            PortClock().Sleep(retryPauseMs_);
        const std::uint8_t regByte = static_cast<std::uint8_t>(reg & 0xFF);
        std::uint8_t data[2] = {};
        int results[2];
        // The register number is written and the data read in one request, so no other transfer of
        // this port comes between them.
        bool ok = Transfer(module, &regByte, 1, dev::I2C_RW_WRITE, data, 2, dev::I2C_RW_READ, results);
        (i == 0 ? readFirst_ : readRetries_).fetch_add(1);
        if (ok) {
            // Low byte first again: 0x34, 0x12 becomes 0x1234. The caller's word is left untouched
            // when all attempts fail.
            word = static_cast<std::uint16_t>(data[0] | data[1] << 8);
            return kResultOk;
        }
        lastRead_[0] = results[0];
        lastRead_[1] = results[1];
        ReportI2CError(u"I2CReadWord Error", results[0], results[1], module, reg);
    }
    readFailures_.fetch_add(1);
    return kResultModuleFailed;
}

int I2CBusPort::ModuleWriteByte(int module, int reg, std::uint8_t value) {
    plat::CriticalSectionLock lock(moduleLock_);
    // The byte methods have no tries parameter; their number of attempts comes from byteAttempts_.
    const int attempts = Attempts(byteAttempts_);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            PortClock().Sleep(retryPauseMs_);
        const std::uint8_t regByte = static_cast<std::uint8_t>(reg & 0xFF);
        std::uint8_t data = value;
        int results[2];
        bool ok = Transfer(module, &regByte, 1, dev::I2C_RW_WRITE, &data, 1, dev::I2C_RW_WRITE, results);
        (i == 0 ? writeFirst_ : writeRetries_).fetch_add(1);
        if (ok)
            return kResultOk;
        ReportI2CError(u"I2CWriteByte Error", results[0], results[1], module, reg);
    }
    writeFailures_.fetch_add(1);
    return kResultModuleFailed;
}

int I2CBusPort::ModuleReadByte(int module, int reg, std::uint8_t& value) {
    plat::CriticalSectionLock lock(moduleLock_);
    const int attempts = Attempts(byteAttempts_);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            PortClock().Sleep(retryPauseMs_);
        const std::uint8_t regByte = static_cast<std::uint8_t>(reg & 0xFF);
        std::uint8_t data = 0;
        int results[2];
        bool ok = Transfer(module, &regByte, 1, dev::I2C_RW_WRITE, &data, 1, dev::I2C_RW_READ, results);
        // Stored for good tries too, unlike in ModuleReadWord, so lastRead_ here describes the
        // latest attempt.
        lastRead_[0] = results[0];
        lastRead_[1] = results[1];
        (i == 0 ? readFirst_ : readRetries_).fetch_add(1);
        if (ok) {
            value = data;
            return kResultOk;
        }
        ReportI2CError(u"I2CReadByte Error", results[0], results[1], module, reg);
    }
    readFailures_.fetch_add(1);
    return kResultModuleFailed;
}

int I2CBusPort::ModuleReadBytes(int module, std::uint8_t* buffer, int count) {
    plat::CriticalSectionLock lock(moduleLock_);
    if (!buffer || count < 1 || count > 0xFFFF)
        return kResultModuleFailed;
    std::memset(buffer, 0, static_cast<std::size_t>(count));
    const int attempts = Attempts(byteAttempts_);
    PortDiagnostics& d = Diagnostics();
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            PortClock().Sleep(retryPauseMs_);
        int results[2];
        // A plain read without a register byte: the caller's buffer is the one packet and there is
        // no second.
        bool ok = Transfer(module, buffer, count, dev::I2C_RW_READ, nullptr, 0, 0, results);
        lastRead_[0] = results[0];
        (i == 0 ? readFirst_ : readRetries_).fetch_add(1);
        if (ok)
            return kResultOk;
        // Traces directly instead of calling ReportI2CError, so a time-out in this method does not
        // reset the bus. The second result and the register print as 0 because this transfer has
        // neither.
        if (d.IsTraceEnabled(u"TriggerTest", 2))
            d.TraceWrite(u"TriggerTest", 2,
                         plat::Format(u"%s %i, %i (%i/%i)", u"I2CReadByte Error", results[0], 0, module, 0));
    }
    // A failed attempt may have left some bytes behind; the caller gets zeros rather than a
    // partial answer.
    std::memset(buffer, 0, static_cast<std::size_t>(count));
    readFailures_.fetch_add(1);
    return kResultModuleFailed;
}
