// Named trace switches: a switch asks the existing logger once whether its level is on and then
// hands printf-style lines to it. A trace never fails its caller.
#pragma once
#include <atomic>
#include <string>

class TraceSwitch {
public:
    TraceSwitch(const char16_t* name, int levelBit);
    // Asks the logger until one exists; its first answer is kept.
    bool IsEnabled();
    const std::u16string& GetName() const { return m_name; }
    int GetLevel() const { return m_level; }

private:
    std::u16string m_name;
    int m_level;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_asked{false};
};

// Platform format rules (%s is a wide text). Nothing is written while the switch is off or no
// logger exists.
void TraceWrite(TraceSwitch& traceSwitch, const char16_t* format, ...);

// The switches of the user-interface module.
namespace trace {
extern TraceSwitch BinaryFile1;
extern TraceSwitch BinaryFile2;
extern TraceSwitch BinaryFile4;
extern TraceSwitch TriggerTest2;
extern TraceSwitch TriggerTest4;
extern TraceSwitch CameraImageTransfer2;
extern TraceSwitch CameraImageTransfer4;
} // namespace trace
