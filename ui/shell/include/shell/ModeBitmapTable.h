// The shell's pictures of the analysis modes, by mode id: the mode page, the analysis page's
// title and the data page show the entry of their mode.
#pragma once
#include <QPixmap>

// The tile with the mode's number; null for a negative id. Drawn on first use (a GUI application
// must run, on its window thread).
const QPixmap* ModeBitmapTable(int modeId);
// The look of a bitmap resource is ours to draw: a tile in the resource's colour with its index
// ("<<" for the mode page's back image).
QPixmap DrawModeTile(int resource, int index);
