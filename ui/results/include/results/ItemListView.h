// A list of lines, each a text with an integer item id, as a list box or a combo of a dialog shows
// them: what the result-group editor fills and reads.
#pragma once
#include <string>
#include <vector>

class ItemListView {
public:
    virtual ~ItemListView() = default;
    virtual void SetRedraw(bool) {}
    virtual void Clear() = 0;
    // The new line's index.
    virtual int Add(const std::u16string& text, int id) = 0;
    virtual int Count() const = 0;
    virtual std::u16string Text(int index) const = 0;
    virtual int Id(int index) const = 0;
    // -1 when no line is selected.
    virtual int Selected() const = 0;
    virtual void Select(int index) = 0;
    virtual void RemoveAt(int index) = 0;
};

// The lines kept in memory (tests, and lists not yet on screen).
class ItemLines final : public ItemListView {
public:
    struct Line {
        std::u16string text;
        int id = 0;
    };
    void Clear() override {
        lines_.clear();
        selected_ = -1;
    }
    int Add(const std::u16string& text, int id) override {
        lines_.push_back({text, id});
        return static_cast<int>(lines_.size()) - 1;
    }
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::u16string Text(int index) const override { return Valid(index) ? lines_[index].text : u""; }
    int Id(int index) const override { return Valid(index) ? lines_[index].id : -1; }
    int Selected() const override { return selected_; }
    void Select(int index) override { selected_ = Valid(index) ? index : -1; }
    void RemoveAt(int index) override {
        if (!Valid(index)) return;
        lines_.erase(lines_.begin() + index);
        if (selected_ == index)
            selected_ = -1;
        else if (selected_ > index)
            --selected_;
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const Line& l : lines_)
            ids.push_back(l.id);
        return ids;
    }

private:
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    std::vector<Line> lines_;
    int selected_ = -1;
};
