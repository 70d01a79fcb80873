// Runs the transfer engine to its end and records every notification it made.
#pragma once
#include "TestTree.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferStrategies.h"
#include <functional>
#include <vector>

namespace transfer::test {

struct Recorder {
    struct Note {
        int event;
        TransferProgressRecord record;
    };
    std::vector<Note> notes;
    int cancelAt = -1;                  // answer false to this notification (counted from 0), once
    std::function<void(int event)> onNote;

    static bool Callback(void* context, int event, const TransferProgressRecord* record) {
        auto* self = static_cast<Recorder*>(context);
        self->notes.push_back({event, *record});
        if (self->onNote) self->onNote(event);
        return static_cast<int>(self->notes.size()) - 1 != self->cancelAt;
    }
    std::vector<int> Events() const {
        std::vector<int> events;
        for (const Note& note : notes) events.push_back(note.event);
        return events;
    }
};

// Starts a run, waits for it and answers its result; the last notification must be the finished one.
inline int RunToEnd(CTransferEngine& engine, bool import, const std::u16string& source,
                    const std::u16string& destination, const std::u16string& stage, Recorder& recorder) {
    const bool started = import ? engine.StartImport(source, destination, stage, &Recorder::Callback, &recorder)
                                : engine.StartExport(source, destination, stage, &Recorder::Callback, &recorder);
    EXPECT_TRUE(started);
    engine.Wait();
    EXPECT_FALSE(recorder.notes.empty());
    if (recorder.notes.empty()) return -1;
    EXPECT_EQ(recorder.notes.back().event, kEventFinished);
    return recorder.notes.back().record.result;
}

inline void UseStrategy(CTransferEngine& engine, const TransferStrategy& strategy, const std::u16string& serial) {
    engine.SetSerialNumber(serial);
    engine.SetStrategyTables(strategy.folders, strategy.files, strategy.mergeFolders, strategy.mergeFiles);
    engine.SetMerge(strategy.Merges());
}

// The folders beside base whose names start with base's name followed by suffix ("_Backup").
inline std::vector<fs::path> Siblings(const fs::path& base, const std::string& suffix) {
    std::vector<fs::path> found;
    if (!fs::exists(base.parent_path())) return found;
    const std::string prefix = base.filename().string() + suffix;
    for (const auto& entry : fs::directory_iterator(base.parent_path())) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

} // namespace transfer::test
