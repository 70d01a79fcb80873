/*
 * Builds the page font from a pixel size and weight, with a sans-serif fallback.
 */
#include "pages/PageFont.h"
#include <QString>

QFont PageFont(int pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("Franklin Gothic"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    return font;
}
