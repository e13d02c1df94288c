// Print preview memory: resident memory of the program before the first print preview of
// the start page, after each of ten previews has closed, and the peak while one is open.
// The preview is the real one (印刷プレビュー in the browser view) on the program's own
// printer; each preview is closed once it has drawn its pages.
//
//   bench_preview [previews]     (default 10; run it under xvfb-run with QT_QPA_PLATFORM=xcb)
#include "app/main_window_events.h"
#include "support/fixtures.h"
#include "bench_common.h"

#include "platform/qt_platform.h"
#include "shell/common_state.h"
#include "shell/main_window.h"
#include "shell/browser_host.h"
#include "viewer/browser_control.h"
#include "components/component.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

} // namespace

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int previews = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QtPlatform qtPlatform;
    setPlatform(&qtPlatform);
    auto *window = app::createMainWindow();
    window->Form_Load();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "bench_preview: the window was not shown\n");
    const long atStart = bench::residentKiB(getpid());

    QComboBox *selector = window->imgcboブラウザ切り替え;
    const int index = selector->findText(QStringLiteral("簡易ブラウザ"));
    selector->setCurrentIndex(index);
    Q_EMIT selector->activated(index);
    if (!runUntil([&] { return window->statusLine() == QStringLiteral("読み込み終了しました"); }, 60000)) {
        std::fprintf(stderr, "the start page did not load\n");
        return 1;
    }
    QTest::qWait(500);
    const long before = bench::residentKiB(getpid());
    std::printf("print preview of the start page (platform %s)\n", qPrintable(QGuiApplication::platformName()));
    std::printf("  resident at start                     %8ld KiB\n", atStart);
    std::printf("  after the first browser view          %8ld KiB\n", before);
    std::fflush(stdout);

    long peak = 0, afterFirst = 0, last = 0;
    for (int i = 0; i < previews; ++i) {
        // Closes the preview once it has drawn its pages, noting the memory while it is open.
        bool closed = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            QTest::qWait(300);
            peak = std::max(peak, bench::residentKiB(getpid()));
            dialog->reject();
            closed = true;
        });
        watcher.start(50);
        window->mnuブラウザ用印刷プレビュー->trigger(); // returns when the preview has closed
        watcher.stop();
        if (!closed) {
            std::fprintf(stderr, "no preview window was shown\n");
            return 1;
        }
        QTest::qWait(300);
        last = bench::residentKiB(getpid());
        if (i == 0)
            afterFirst = last;
        std::printf("  after preview %2d closed                %8ld KiB (%+ld KiB)\n", i + 1, last, last - before);
        std::fflush(stdout);
    }
    std::printf("  peak while a preview was open         %8ld KiB\n", peak);
    std::printf("  given back after the first preview:   %+ld KiB over before (goal: within 50 MB)\n", afterFirst - before);
    std::printf("  growth from preview 1 to preview %d:  %+ld KiB (goal: none beyond noise)\n", previews, last - afterFirst);
    delete window;
    return 0;
}
