// Loaded into a real program by its tests (LD_PRELOAD): once the program shows the named window,
// lays it out at its own size and at the two window sizes, writes the layout audit's findings, the
// faces its texts are drawn in and a screenshot of each size to a folder, and closes the window.
// QUELVA_WINDOW_PROBE names the folder, QUELVA_WINDOW_PROBE_WINDOW the window by its title or
// its class.
#include "platform/gui/LayoutAudit.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>

namespace {

constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 30000;

QWidget* ShownWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle() == name || w->inherits(name.toLatin1().constData()))) return w;
    return nullptr;
}

void Write(const QString& file, const QString& text) {
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(text.toUtf8());
}

void Probe(QWidget& window, const QDir& folder) {
    QString findings;
    QString fonts;
    const QSize own = window.size();
    for (const QSize size : {own, plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
        window.resize(size);
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        for (const plat::gui::LayoutFinding& f : plat::gui::AuditLayout(window)) findings += name + u'\t' + f.Describe() + u'\n';
        window.grab().save(folder.filePath(QStringLiteral("window-%1.png").arg(name)));
    }
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
        if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
        if (!w->isVisibleTo(&window) || text.isEmpty()) continue;
        text.replace(u'\n', u' ');
        const QFontInfo face(w->font());
        fonts += QStringLiteral("%1\t%2\t%3\t%4\n").arg(w->objectName(), face.family()).arg(face.pixelSize()).arg(text);
    }
    Write(folder.filePath(QStringLiteral("findings.txt")), findings);
    Write(folder.filePath(QStringLiteral("fonts.txt")), fonts);
    window.close();
}

void StartProbe() {
    const char* out = std::getenv("QUELVA_WINDOW_PROBE");
    const char* name = std::getenv("QUELVA_WINDOW_PROBE_WINDOW");
    if (!out || !name || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QDir folder(QString::fromLocal8Bit(out));
    const QString windowName = QString::fromUtf8(name);
    auto* poll = new QTimer(QCoreApplication::instance());
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, folder, windowName] {
        *waited += kPollMs;
        if (QWidget* window = ShownWindow(windowName)) {
            poll->stop();
            delete waited;
            Probe(*window, folder);
        } else if (*waited > kGiveUpMs) {
            poll->stop();
            delete waited;
            Write(folder.filePath(QStringLiteral("findings.txt")), QStringLiteral("no window ") + windowName + u'\n');
            QCoreApplication::exit(3);
        }
    });
    poll->start(kPollMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
