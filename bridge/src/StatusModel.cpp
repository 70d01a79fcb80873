// The status text and the bounded list of status lines.
#include "bridge/StatusModel.h"
#include <algorithm>

// Holds the status text and a bounded list of lines behind one mutex and tells an observer about
// each change. Setters release the lock before calling Notify, which takes it again, and readers
// get copies.
void StatusModel::SetStatusText(std::u16string_view text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = std::u16string(text);
    }
    Notify();
}

std::u16string StatusModel::StatusText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void StatusModel::AddStatusLine(std::u16string_view text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text);
        ++total_;
        // The oldest lines go first; total_ still counts them.
        if (lines_.size() > kMaxLines) {
            lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(lines_.size() - kMaxLines));
        }
    }
    Notify();
}

std::vector<std::u16string> StatusModel::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int StatusModel::SelectedLine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty list gives -1, no selection.
    return static_cast<int>(lines_.size()) - 1;
}

bool StatusModel::HasLine(std::u16string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
}

void StatusModel::SetObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

// The observer runs on the changing thread and without the lock, so it may call back into the
// model.
void StatusModel::Notify() {
    Observer observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = observer_;
    }
    if (observer) {
        observer();
    }
}

std::size_t StatusModel::TotalLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}
