// The charts' Arial is drawn in an installed face with Arial's own advance widths (those it shares
// with Helvetica, per 1000 units of the em) and with Cyrillic.
#include "platform/gui/FontSubstitutes.h"
#include "platform/gui/TestApplication.h"
#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

TEST(FontSubstitutes, ArialIsAFaceOfArialsWidthsWithCyrillic) {
    plat::gui::TestApplication();
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(1000);
    arial.setHintingPreference(QFont::PreferNoHinting);
    const QString resolved = QFontInfo(arial).family();
    EXPECT_NE(resolved, QStringLiteral("DejaVu Sans"));
    const QFontMetricsF metrics(arial);
    const std::pair<QChar, double> widths[] = {{u'a', 556}, {u'i', 222}, {u'm', 833}, {u'W', 944},
                                               {u' ', 278}, {u'0', 556}, {u'.', 278}, {u'K', 667}};
    for (const auto& [glyph, width] : widths)
        EXPECT_NEAR(metrics.horizontalAdvance(glyph), width, 1.5) << resolved.toStdString() << " '" << QString(glyph).toStdString() << "'";
    for (const QChar cyrillic : QStringLiteral("ЭнергиякэВ")) EXPECT_TRUE(metrics.inFont(cyrillic)) << resolved.toStdString();
}

} // namespace
