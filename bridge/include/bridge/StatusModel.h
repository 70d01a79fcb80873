// What the bridge's status dialog shows: the status text and the list of at most 100 status
// lines, the newest selected. Any thread may change it; a view is told after every change.
#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class StatusModel {
public:
    static constexpr std::size_t kMaxLines = 100;

    StatusModel() = default;

    void SetStatusText(std::u16string_view text);
    std::u16string StatusText() const;
    // Appends a line, dropping the oldest beyond 100.
    void AddStatusLine(std::u16string_view text);
    std::vector<std::u16string> Lines() const;
    // The index of the selected (newest) line; -1 while there is none.
    int SelectedLine() const;
    bool HasLine(std::u16string_view text) const;
    // How many lines were ever added (dropped ones included).
    std::size_t TotalLines() const;

    // Called (on the changing thread) after each change; the view hands it to its own thread.
    using Observer = std::function<void()>;
    void SetObserver(Observer observer);

private:
    void Notify();

    mutable std::mutex mutex_;
    std::u16string text_ = u"Not connected";
    std::vector<std::u16string> lines_;
    std::size_t total_ = 0;
    Observer observer_;
};
