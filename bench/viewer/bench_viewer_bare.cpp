// Eager baseline of the first browser view: a program that links the web engine and makes
// its shared OpenGL context at start-up, then shows a bare QWebEngineView loading a local
// page. Prints "bare <ms> <rss before KiB> <rss after KiB> <helper processes KiB>" and
// "startup <ms>" (from the exec that BENCH_EXEC_NS names to the window shown).
#include "bench_common.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString page = QString::fromLocal8Bit(argv[1]);
    QWidget window;
    window.resize(822, 617);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    bench::printStartup();
    app.processEvents();
    const long before = bench::residentKiB(getpid());

    QElapsedTimer clock;
    clock.start();
    auto *view = new QWebEngineView(&window);
    view->setGeometry(8, 216, 809, 377);
    view->show();
    qint64 elapsed = -1;
    QObject::connect(view, &QWebEngineView::loadFinished, &app, [&] {
        elapsed = clock.elapsed();
        app.quit();
    });
    view->load(QUrl::fromLocalFile(page));
    app.exec();
    std::printf("bare %lld %ld %ld %ld\n", static_cast<long long>(elapsed), before, bench::residentKiB(getpid()),
                bench::childrenResidentKiB());
    return elapsed < 0;
}
