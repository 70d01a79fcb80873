// The owner-drawn tab control of the setup pages: white tabs with an orange outline over a page
// frame, the selected tab on top and open into the page. Pages add items, select tabs and react
// to the selection change as with any tab control.
#pragma once
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>

class CColorTabControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 28;

    explicit CColorTabControl(QWidget* parent = nullptr);

    int InsertItem(int index, const QString& text);
    int AddItem(const QString& text) { return InsertItem(ItemCount(), text); }
    void DeleteAllItems();
    int ItemCount() const { return static_cast<int>(items_.size()); }
    QString ItemText(int index) const;
    // -1 when no tab is selected.
    int GetCurSel() const { return current_; }
    int SetCurSel(int index);
    // The tab's own rectangle (before the selected tab grows).
    QRect ItemRect(int index) const;
    // The page area below the tabs.
    QRect DisplayRect() const;

signals:
    // TCN_SELCHANGE: the user chose another tab.
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int TabWidth() const;
    QFont font_;
    QStringList items_;
    int current_ = -1;
};
