// Fair baseline of the first browser view: a bare program that shows its window without the
// web engine and, on the click, loads an engine module of its own (as the program loads its
// module), which makes the shared OpenGL context and shows a QWebEngineView with the page.
// Prints "late <ms> <rss before KiB> <rss after KiB> <helper processes KiB>" and
// "startup <ms>" (from the exec that BENCH_EXEC_NS names to the window shown).
#include "bench_common.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const QString module = QString::fromLocal8Bit(argv[2]);
    QWidget window;
    window.resize(822, 617);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    bench::printStartup();
    app.processEvents();
    const long before = bench::residentKiB(getpid());

    qint64 elapsed = -1;
    QElapsedTimer clock;
    // The click arrives through the event loop.
    QTimer::singleShot(0, &window, [&] {
        clock.start();
        QLibrary library(module);
        const auto show = reinterpret_cast<QWidget *(*)(QWidget *, const QUrl &)>(library.resolve("bench_show_view"));
        if (!show) {
            std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
            app.quit();
            return;
        }
        QWidget *view = show(&window, page);
        QObject::connect(view, SIGNAL(loadFinished(bool)), &app, SLOT(quit()));
    });
    app.exec();
    if (clock.isValid())
        elapsed = clock.elapsed();
    std::printf("late %lld %ld %ld %ld\n", static_cast<long long>(elapsed), before, bench::residentKiB(getpid()),
                bench::childrenResidentKiB());
    return elapsed < 0;
}
