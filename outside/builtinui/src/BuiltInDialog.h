// The built-in dialog UI's window: the system's status and a button that starts and stops a test.
#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class CBuiltInDialog : public QWidget {
public:
    // Called with true when the user asks for a test to start, false when the running one is to stop.
    explicit CBuiltInDialog(std::function<void(bool start)> onTestCommand);

    void SetStatus(const QString& text);
    QString Status() const;
    bool TestRunning() const { return testRunning_; }

private:
    void OnTestButton();

    std::function<void(bool)> onTestCommand_;
    QLabel* status_ = nullptr;
    QPushButton* testButton_ = nullptr;
    bool testRunning_ = false;
};
