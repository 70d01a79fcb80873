// For tests: a prompter that records every box and answers from a script.
#pragma once
#include "platform/gui/MessageBox.h"
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat::gui {

// Plays the user's part at message boxes: Ask records the box, then takes the oldest queued
// answer, or the default once the queue is empty. One mutex guards the queue and the record, so a
// test may queue answers or read boxes while another thread is asking.
class ScriptedPrompter : public Prompter {
public:
    struct Box {
        std::u16string text;
        std::u16string caption;
        unsigned type = 0;
        std::thread::id thread;
    };

    explicit ScriptedPrompter(int defaultAnswer = IDOK) : defaultAnswer_(defaultAnswer) {}

    void Answer(int id) {
        std::lock_guard lock(mutex_);
        answers_.push_back(id);
    }
    // Hands out a copy made under the lock, so a caller can walk it while more boxes arrive.
    std::vector<Box> Boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

    int Ask(QWidget*, const std::u16string& text, const std::u16string& caption, unsigned type) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back(Box{text, caption, type, std::this_thread::get_id()});
        if (answers_.empty()) return defaultAnswer_;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    mutable std::mutex mutex_;
    int defaultAnswer_;
    std::deque<int> answers_;
    std::vector<Box> boxes_;
};

} // namespace plat::gui
