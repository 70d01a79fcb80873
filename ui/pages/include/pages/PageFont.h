// The face every page, view and dialog of the analyser draws its texts in.
#pragma once
#include <QFont>

// "Franklin Gothic" (mapped onto an installed narrow face) at a pixel height and weight.
QFont PageFont(int pixels, QFont::Weight weight = QFont::Medium);
