// What the settings container calls on the test-information entry page (page 2) when it opens it
// for the next test or for a stored result.
#pragma once

class QelObject;

class TestInfoEntry {
public:
    virtual ~TestInfoEntry() = default;
    virtual void ShowBackButton(bool show) = 0;
    virtual void ShowConfigureButton(bool show) = 0;
    // A stored result (an analysis result object), or null for the next test.
    virtual void SetResult(QelObject* result) = 0;
};
