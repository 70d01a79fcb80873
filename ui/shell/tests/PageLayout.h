// Page tests lay a page out as the main dialog does, in a window of the desktop and of the touch
// size, run the layout audit on it and keep a screenshot of each.
#pragma once
#include "pages/BaseForm.h"
#include "shell/SetupInst.h"
#include "platform/gui/LayoutAuditTesting.h"
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>

namespace pagelayout {

// The page area of the main dialog: on a PC it follows the window (the banner and run buttons
// below it); on a touch screen it keeps the dialog template's place.
inline QRect PageAreaIn(QSize window, bool touch) {
    if (touch) return QRect(10, 56, 772, 460);
    return QRect(10, 56, window.width() - 20, window.height() - 140);
}

struct Size {
    const char* name;
    QSize window;
    bool touch;
};
inline const Size kSizes[] = {{"desktop", plat::gui::kDesktopWindowSize, false},
                              {"touch", plat::gui::kTouchWindowSize, true}};

inline void SaveScreenshot(QWidget& window, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    window.render(&image);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Puts the page (a main page or a setup page) in a window of each size, lets prepare bring it into
// the state to audit, audits it and writes "<name>-desktop.png" and "<name>-touch.png". A page of
// the settings container gets the room it has there, beside the setup menu.
inline void ExpectPageFitsEverySize(QWidget& page, const QString& name,
                                    const std::function<void()>& prepare = [] {}) {
    QWidget* const oldParent = page.parentWidget();
    const bool oldTouch = CBaseForm::IsTouchPlatform();
    for (const Size& size : kSizes) {
        CBaseForm::SetTouchPlatform(size.touch);
        QWidget window;
        window.resize(size.window);
        page.setParent(&window);
        QRect place = PageAreaIn(size.window, size.touch);
        if (const auto* container = qobject_cast<const CSetupInst*>(oldParent))
            place = container->PageRectIn(place.size()).translated(place.topLeft());
        page.setGeometry(place);
        page.show();
        window.show();
        QCoreApplication::processEvents();
        prepare();
        EXPECT_TRUE(plat::gui::LaysOutCleanly(window, size.window)) << size.name;
        SaveScreenshot(window, name + QLatin1Char('-') + QLatin1String(size.name));
        page.hide();
        page.setParent(oldParent);
    }
    CBaseForm::SetTouchPlatform(oldTouch);
}

} // namespace pagelayout
