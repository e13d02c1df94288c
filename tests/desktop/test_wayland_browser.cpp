// The browser view under a real Wayland compositor (weston, through Qt's Wayland plugin):
// the page shows in the main window as the compositor shows it on the screen, read back
// with weston-screenshooter, not as Qt believes it drew it.
#include "support/fixtures.h"

#include "shell/browser_host.h"
#include "shell/common_state.h"
#include "viewer/browser_control.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The page's colour, which nothing else on the screen has.
constexpr QRgb pageColour = qRgb(255, 0, 255);

// The screen as the compositor shows it, or a null image.
QImage compositorScreenshot(const QString &folder)
{
    QDir dir(folder);
    for (const QString &old : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        dir.remove(old);
    QProcess shooter;
    shooter.setWorkingDirectory(folder);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // The compositor answers through the event loop of neither process: a plain wait is fine.
    if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0) {
        qWarning("weston-screenshooter: %s", shooter.readAllStandardError().constData());
        return {};
    }
    const QStringList shots = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
    return shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.constFirst()));
}

// How many pixels of the image have the page's colour (give or take a little rounding).
qint64 pagePixels(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(line[x]) > 240 && qGreen(line[x]) < 16 && qBlue(line[x]) > 240)
                ++count;
    }
    return count;
}

} // namespace

class TestWaylandBrowser : public QObject {
    Q_OBJECT

    MainWindowFixture f;
    QTemporaryDir shots;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty(),
                 "weston-screenshooter is missing (scripts/setup.sh installs weston)");
        QVERIFY2(QFile::exists(browserEngineLibraryPath()), qPrintable(browserEngineLibraryPath()));
        QVERIFY(shots.isValid());
        BrowserHost::setFactory({});
        f.setUp();
        QFile page(state().strAppPath + QDir::separator() + QStringLiteral("start.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>頁</title>"
                   "<style>html, body { margin: 0; height: 100%; background: #ff00ff; }</style></head>"
                   "<body></body></html>");
    }
    void cleanupTestCase() { f.tearDown(); }

    void pageShowsOnTheScreen()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("AA_ShareOpenGLContexts")));
        frmフォルダビュア &w = *f.window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Before the browser: nothing of the page's colour on the screen.
        const QImage before = compositorScreenshot(shots.path());
        QVERIFY2(!before.isNull(), "no screenshot from the compositor");
        QCOMPARE(pagePixels(before), qint64(0));

        w.setStatusLine(QStringLiteral("待っています"));
        chooseItem(w.imgcboブラウザ切り替え, QStringLiteral("簡易ブラウザ"));
        QVERIFY(runUntil([&] { return w.statusLine() == QStringLiteral("読み込み終了しました"); }, 60000));
        QWidget *view = w.wbrブラウザ->findChild<QWidget *>(QStringLiteral("webEngineWindow"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        // Most of the browser area shows the page on the screen; a blank view shows none.
        const qint64 area = qint64(view->width()) * view->height();
        QVERIFY(area > 100 * 100);
        qint64 shown = 0;
        QImage after;
        runUntil(
            [&] {
                after = compositorScreenshot(shots.path());
                shown = pagePixels(after);
                return shown >= area / 2;
            },
            30000, 500);
        qInfo("browser area %lld pixels, %lld of them show the page on a %dx%d screen", area, shown, after.width(),
              after.height());
        if (shown < area / 2)
            after.save(QStringLiteral("wayland-browser-failed.png"));
        QVERIFY2(shown >= area / 2, "the compositor shows no page where the browser is (screenshot: wayland-browser-failed.png)");
    }
};

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    TestWaylandBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_browser.moc"
