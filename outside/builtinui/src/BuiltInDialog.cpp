// The built-in dialog UI's window.
#include "BuiltInDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kStartCaption = QStringLiteral("Start");
const QString kStopCaption = QStringLiteral("Stop");
} // namespace

CBuiltInDialog::CBuiltInDialog(std::function<void(bool)> onTestCommand) : onTestCommand_(std::move(onTestCommand)) {
    setWindowTitle(QStringLiteral("Quelva"));
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(QStringLiteral("Starting the system..."), this);
    status_->setObjectName(QStringLiteral("status"));
    testButton_ = new QPushButton(kStartCaption, this);
    testButton_->setObjectName(QStringLiteral("test"));
    layout->addWidget(status_);
    layout->addWidget(testButton_);
    // The dialog is the connection's context object, so Qt drops the connection when the dialog is
    // destroyed.
    connect(testButton_, &QPushButton::clicked, this, [this]() { OnTestButton(); });
    resize(320, 120);
}

void CBuiltInDialog::SetStatus(const QString& text) { status_->setText(text); }

QString CBuiltInDialog::Status() const { return status_->text(); }

// The flag and the caption change before the callback runs, so the callback already sees the new
// state through TestRunning. The first click turns false into true, shows "Stop" and passes true;
// the second reverses this.
void CBuiltInDialog::OnTestButton() {
    const bool start = !testRunning_;
    testRunning_ = start;
    testButton_->setText(start ? kStopCaption : kStartCaption);
    // Calling an empty std::function would throw.
    if (onTestCommand_) onTestCommand_(start);
}
