// The bridge's small status window: the status text, and the list of status lines shown with
// "Show Detail"; it follows the status model from any thread.
#pragma once
#include "bridge/StatusModel.h"
#include <QDialog>
#include <QRect>

class QCheckBox;
class QLabel;
class QListWidget;

class StatusWindow : public QDialog {
    Q_OBJECT
public:
    explicit StatusWindow(StatusModel& model, QWidget* parent = nullptr);
    ~StatusWindow() override;

public slots:
    void Refresh();
    void OnShowDetail();

private:
    StatusModel& model_;
    QListWidget* list_;
    QCheckBox* detail_;
    QLabel* status_;
    QRect full_;
    QRect compact_;
};
