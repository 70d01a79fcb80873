// A picture drawn once and kept: the next call with the same key loads it without drawing; any
// change of what it shows, of its size or of the file draws it anew, and a place that cannot be
// written to still gives the picture.
#include "shell/SplashWnd.h"
#include "platform/gui/TestApplication.h"
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QSize kSize(64, 40);

QString Scratch(const char* name) {
    const char* root = std::getenv("QUELVA_TEST_TMP");
    return QString::fromStdString((std::filesystem::path(root ? root : "/tmp") / name).string());
}

// Draws a picture that shows its key, and counts the drawings.
struct Drawer {
    int drawn = 0;
    QPixmap Get(const QString& file, const QString& key, QSize size = kSize) {
        return KeptPicture(file, key, size, [&](QPainter& painter, const QRect& area) {
            ++drawn;
            painter.fillRect(area, QColor::fromRgb(qHash(key) & 0xFFFFFF));
            painter.fillRect(QRect(0, 0, 5, 5), Qt::white);
        });
    }
};

struct SecondCallCase {
    const char* name;
    // What happens between the first and the second call.
    std::function<void(const QString& file)> meanwhile;
    QString key;
    QSize size;
    bool drawnAgain;
};

class KeptPictureSecondCall : public ::testing::TestWithParam<SecondCallCase> {};

TEST_P(KeptPictureSecondCall, LoadsOnlyWhatWasDrawnForTheSameKeyAndSize) {
    plat::gui::TestApplication();
    const SecondCallCase& c = GetParam();
    const QString file = Scratch("picture");
    Drawer drawer;
    const QImage first = drawer.Get(file, QStringLiteral("K-7300|Maker")).toImage();
    ASSERT_EQ(drawer.drawn, 1);
    ASSERT_TRUE(QFile::exists(file));
    if (c.meanwhile) c.meanwhile(file);

    const QImage second = drawer.Get(file, c.key, c.size).toImage();
    EXPECT_EQ(drawer.drawn, c.drawnAgain ? 2 : 1);
    EXPECT_EQ(second.size(), c.size);
    if (!c.drawnAgain) {
        EXPECT_EQ(second.convertToFormat(first.format()), first) << "the kept pixels came back changed";
    }
    // What was drawn the second time is kept in its turn.
    drawer.Get(file, c.key, c.size);
    EXPECT_EQ(drawer.drawn, c.drawnAgain ? 2 : 1);
}

void Truncate(const QString& file) {
    std::filesystem::resize_file(file.toStdString(), std::filesystem::file_size(file.toStdString()) / 2);
}
void Overwrite(const QString& file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptPictureSecondCall,
    ::testing::Values(SecondCallCase{"SameKey", nullptr, QStringLiteral("K-7300|Maker"), kSize, false},
                      SecondCallCase{"OtherText", nullptr, QStringLiteral("K-7300|Other maker"), kSize, true},
                      SecondCallCase{"OtherSize", nullptr, QStringLiteral("K-7300|Maker"), QSize(80, 40), true},
                      SecondCallCase{"CutFile", &Truncate, QStringLiteral("K-7300|Maker"), kSize, true},
                      SecondCallCase{"ForeignFile", &Overwrite, QStringLiteral("K-7300|Maker"), kSize, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeptPicture, APlaceThatCannotBeWrittenStillGivesThePicture) {
    plat::gui::TestApplication();
    const QString file = Scratch("no such folder/picture");
    Drawer drawer;
    EXPECT_EQ(drawer.Get(file, QStringLiteral("key")).size(), kSize);
    EXPECT_EQ(drawer.Get(file, QStringLiteral("key")).size(), kSize);
    EXPECT_EQ(drawer.drawn, 2);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
