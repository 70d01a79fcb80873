// Walks stored results one at a time: the current result's id and test id after each Next.
#pragma once
#include <string>

class ResultIterator {
public:
    virtual ~ResultIterator() = default;
    // Deletes the iterator.
    virtual void Release() { delete this; }
    // True when a further result was delivered.
    virtual bool Next() = 0;

    int GetCurrentId() const { return currentId_; }
    const std::u16string& GetCurrentTestId() const { return testId_; }

protected:
    int currentId_ = -1;
    std::u16string testId_;
};
