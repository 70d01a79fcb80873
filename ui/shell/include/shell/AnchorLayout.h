// Keeps child windows at their place when the parent is resized: each child's edges follow the
// parent's width and height by ratio or by change, as its anchor flags say.
#pragma once
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class CAnchorLayout {
public:
    // Horizontal: scale left and right, move the right edge, move both. Vertical likewise. Of each
    // group only the first set flag counts.
    static constexpr unsigned kScaleX = 0x1;
    static constexpr unsigned kScaleY = 0x2;
    static constexpr unsigned kStretchRight = 0x4;
    static constexpr unsigned kStretchBottom = 0x8;
    static constexpr unsigned kMoveX = 0x10;
    static constexpr unsigned kMoveY = 0x20;

    // Takes the parent's client rectangle as the reference size.
    void Attach(QWidget* parent);
    bool IsAttached() const { return parent_ != nullptr; }
    // Registers a dialog item by id (-1 is ignored) or a child window (nothing when the child or
    // the parent is missing), with its current rectangle.
    void AddControl(int id, unsigned flags);
    void AddControl(QWidget* child, unsigned flags);
    void Relayout();
    void RemoveAll() { entries_.clear(); }
    std::size_t Count() const { return entries_.size(); }

    // The rectangle a child registered at `registered` takes when the parent's client size went
    // from `attached` to `now`. Scaled coordinates are rounded half away from zero.
    static QRect Anchor(const QRect& registered, QSize attached, QSize now, unsigned flags);

private:
    struct Entry {
        QPointer<QWidget> child;
        QRect rect;
        unsigned flags;
    };
    QPointer<QWidget> parent_;
    QSize attached_;
    std::vector<Entry> entries_;
};

// The item's rectangle in the parent's client coordinates; empty when there is no such item.
QRect GetDlgItemClientRect(const QWidget* parent, int id);
