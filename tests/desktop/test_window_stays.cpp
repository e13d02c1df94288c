// The first browser view under a real X server and window manager: the main window keeps
// its native window, its place, its size and its focus, as the window manager sees them,
// and the page is drawn. With FIRST_VIEW_FROM_LIST=1 in the environment the view is chosen
// after the view selector's list was open long enough to prepare the engine (the shared
// OpenGL context made on the loading thread); else without the list.
#include "support/fixtures.h"

#include "shell/common_state.h"
#include "shell/browser_host.h"
#include "shell/scrolling_pane.h"
#include "viewer/browser_control.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// "Position: 200,150 (screen: 0)\n  Geometry: 822x640" as the window manager placed it;
// empty when the X window no longer exists.
QString windowGeometry(WId id)
{
    const QString text = xdotool({QStringLiteral("getwindowgeometry"), QString::number(id)});
    QRegularExpressionMatch position = QRegularExpression(QStringLiteral("Position: (\\d+,\\d+)")).match(text);
    QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+x\\d+)")).match(text);
    if (!position.hasMatch() || !size.hasMatch())
        return QString();
    return position.captured(1) + QLatin1Char(' ') + size.captured(1);
}

} // namespace

class TestWindowStays : public QObject {
    Q_OBJECT

    MainWindowFixture f;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(browserEngineLibraryPath()), qPrintable(browserEngineLibraryPath()));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        BrowserHost::setFactory({});
        f.setUp();
        QFile page(state().strAppPath + QDir::separator() + QStringLiteral("start.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>頁</title></head>"
                   "<body><h1>簡易ブラウザ</h1></body></html>");
    }
    void cleanupTestCase() { f.tearDown(); }

    void firstBrowserViewKeepsTheWindow()
    {
        frmフォルダビュア &w = *f.window;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const WId id = w.winId();
        // The user has moved the window away from where the window manager first put it.
        const QString placed = windowGeometry(id);
        QVERIFY(!placed.isEmpty());
        xdotool({QStringLiteral("windowmove"), QString::number(id), QStringLiteral("217"), QStringLiteral("163")});
        QVERIFY2(runUntil([&] { return windowGeometry(id) != placed; }, 5000), qPrintable(placed));
        QTest::qWait(300);
        const QString before = windowGeometry(id);
        qInfo("placed at %s, moved to %s", qPrintable(placed), qPrintable(before));
        const QPoint framePosition = w.pos();

        QComboBox *selector = w.imgcboブラウザ切り替え;
        if (qEnvironmentVariableIsSet("FIRST_VIEW_FROM_LIST")) {
            QVERIFY(!QOpenGLContext::globalShareContext());
            selector->showPopup();
            QVERIFY(runUntil([] { return QOpenGLContext::globalShareContext() != nullptr; }, 30000));
            QVERIFY(QOpenGLContext::globalShareContext()->isValid());
            QCOMPARE(QOpenGLContext::globalShareContext()->thread(), QThread::currentThread());
            QVERIFY(!w.wbrブラウザ->existingBrowser());
            selector->hidePopup();
            QTest::qWait(300);
        }
        focusWidget(selector);
        w.setStatusLine(QStringLiteral("待っています"));
        chooseItem(selector, QStringLiteral("簡易ブラウザ"));
        QVERIFY(runUntil([&] { return w.statusLine() == QStringLiteral("読み込み終了しました"); }, 60000));
        QTest::qWait(500); // what the window manager does with a new window takes a moment

        QCOMPARE(w.winId(), id);
        QCOMPARE(windowGeometry(id), before);
        QCOMPARE(w.pos(), framePosition);
        QVERIFY(w.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), selector);
        // The page shows inside the main window, not in a window of its own.
        QWidget *view = w.wbrブラウザ->findChild<QWidget *>(QStringLiteral("webEngineWindow"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->window(), &w);
        QVERIFY(view->width() > 100 && view->height() > 100);
        // The heading is drawn: the X server holds dark pixels inside the view, which stays
        // white when the engine cannot share its textures with the view.
        const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
        const auto darkPixels = [&] {
            const QImage shot = view->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            int dark = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 100;
            return dark;
        };
        QVERIFY(runUntil([&] { return darkPixels() > 50; }, 10000, 200));
    }

    // Made smaller than its design, the window scrolls its client; the page's own window,
    // which no parent widget clips, covers only the part of the browser area in view, never
    // the scroll bars or the status bar.
    void pageWindowStaysInsideTheScrolledView()
    {
        frmフォルダビュア &w = *f.window;
        auto *pane = qobject_cast<ScrollingPane *>(w.centralWidget());
        QVERIFY(pane);
        QWidget *view = w.wbrブラウザ->findChild<QWidget *>(QStringLiteral("webEngineWindow"));
        QVERIFY(view);
        w.resize(700, 300); // the client needs 822 x 323 at the least
        QVERIFY(runUntil([&] { return pane->verticalScrollBar()->isVisible(); }, 5000));
        const QRect inView(pane->viewport()->mapTo(&w, QPoint(0, 0)), pane->viewport()->size());
        for (const int value : {0, pane->verticalScrollBar()->maximum() / 2, pane->verticalScrollBar()->maximum()}) {
            pane->verticalScrollBar()->setValue(value);
            QTest::qWait(50);
            const QRect page(view->mapTo(&w, QPoint(0, 0)), view->size());
            const QRect area(w.wbrブラウザ->mapTo(&w, QPoint(0, 0)), w.wbrブラウザ->size());
            qInfo("scrolled %d: page %d,%d %dx%d, view %d,%d %dx%d", value, page.x(), page.y(), page.width(),
                  page.height(), inView.x(), inView.y(), inView.width(), inView.height());
            QVERIFY(inView.contains(page));
            // All of the browser area that is in view shows the page.
            QCOMPARE(page, area.intersected(inView).isEmpty() ? page : area.intersected(inView));
        }
    }
};

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    TestWindowStays test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_stays.moc"
