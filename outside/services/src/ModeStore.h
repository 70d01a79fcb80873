// The analysis modes in memory: per mode its numbers, texts, beams and methods, per method its
// named, grouped and numbered values, settings and test information fields. Read from the mode
// file of the data folder (else the shipped defaults) and written back whole and atomically.
#pragma once
#include "ServiceContext.h"
#include "interfaces/QelMode.h"
#include "platform/Text.h"
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ModeStore {
public:
    struct NoCaseLess {
        bool operator()(const std::u16string& a, const std::u16string& b) const {
            return plat::CompareNoCase(a, b) < 0;
        }
    };
    using TextMap = std::map<std::u16string, std::u16string, NoCaseLess>;

    struct Method {
        QelMethodHandle handle = 0;
        std::u16string name;
        TextMap named;
        TextMap sections; // "section\x1Fkey"
        std::map<int, std::u16string> indexed;
        TextMap settings; // "profile\x1Fsection\x1Fkey"
        std::map<int, int> incrementSteps;
    };
    struct Mode {
        int id = 0;
        std::u16string title;
        // The name reports give the mode; empty: its title.
        std::u16string label;
        int unitIndex = 0;
        bool collimator = false;
        int simulation = 0;
        std::map<int, int> modeValues;
        std::map<int, std::u16string> modeStrings;
        std::vector<QelBeamRecord> beams;
        // Per beam number: the shortest test (ms) and the time type; the longest is the beam's time.
        std::map<int, std::pair<int, int>> beamTimes;
        std::vector<Method> methods;
        QelMethodHandle active = 0;

        Method* FindMethod(QelMethodHandle handle);
        Method* ActiveMethod() { return FindMethod(active); }
    };

    static constexpr char16_t kKeySeparator = u'\x1F';

    // Parses the text of a mode file; false with a message naming the line on any fault.
    bool Parse(const std::string& utf8, std::u16string& error);
    std::string Serialize() const;

    // Loads the mode file, or the shipped defaults when it is missing. A file that does not read
    // is kept aside with ".bad" added and the defaults are used; error then tells why.
    // False only when not even the defaults read.
    bool Load(const std::filesystem::path& file, std::u16string& error);
    // Writes the whole store to its file atomically.
    bool Save();

    // The lock every reader and writer of the data below takes.
    std::recursive_mutex& Mutex() { return mutex_; }
    Mode* FindMode(int modeId);
    std::vector<Mode>& Modes() { return modes_; }
    int CurrentModeId() const { return currentMode_; }
    void SetCurrentModeId(int modeId) { currentMode_ = modeId; }
    QelMethodHandle NewHandle(Mode& mode) const;

    // The services around the store (the system that keeps the modes' compound displays).
    std::weak_ptr<ServiceContext> services;

    // The shipped defaults (the mode data file compiled in).
    static const char* ShippedDefaults();

private:
    std::recursive_mutex mutex_;
    std::filesystem::path file_;
    std::vector<Mode> modes_;
    int currentMode_ = -1;
};
