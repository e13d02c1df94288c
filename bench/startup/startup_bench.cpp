// Start-up benchmark: time from exec to the main window shown, and resident memory once
// shown, for the program's main window and for two baselines of the same size: a bare
// QMainWindow, and the same window showing Japanese text in a QTextEdit and its status bar.
// Each runs in fresh processes, side by side in one run. Prints medians and ratios.
//
//   bench_startup [runs]         (default 7; QT_QPA_PLATFORM decides the display, offscreen if unset)
//
// Run it in a real X session (xvfb-run, GLX through Mesa): offscreen loads no GL and no X
// libraries and so hides what a desktop pays.
#include "app/application.h"
#include "app/main_window_events.h"
#include "platform/qt_platform.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QStatusBar>
#include <QTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Whether an OpenGL driver is mapped into this process.
bool mappedGl()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("libGLX_mesa") || text.contains("_dri.so") || text.contains("libLLVM");
}

// Reports the moment the window is first exposed, with the memory then, and ends.
class ShownProbe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Paint) {
            const QWidget *window = qobject_cast<QWidget *>(watched);
            std::printf("shown %lld %lld %d %d %d\n", static_cast<long long>(monotonicMicros()),
                        static_cast<long long>(residentKiB()), window ? window->width() : 0,
                        window ? window->height() : 0, mappedGl() ? 1 : 0);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

enum class Kind { Romaris, Minimal, MinimalWithText };

int child(int argc, char **argv, Kind kind, QSize size)
{
    RomarisApplication app(argc, argv);
    ShownProbe probe;
    QWidget *window = nullptr;
    QtPlatform qtPlatform;
    if (kind == Kind::Romaris) {
        const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");
        if (trace) std::fprintf(stderr, "app %lld\n", (long long)monotonicMicros());
        installQtTranslation(app); // as the program does
        if (trace) std::fprintf(stderr, "tr %lld\n", (long long)monotonicMicros());
        setPlatform(&qtPlatform);
        auto *main = app::createMainWindow();
        if (trace) std::fprintf(stderr, "ctor %lld\n", (long long)monotonicMicros());
        if (!main->Form_Load())
            return 2;
        if (trace) std::fprintf(stderr, "load %lld\n", (long long)monotonicMicros());
        window = main;
    } else {
        auto *bare = new QMainWindow;
        bare->resize(size);
        bare->setWindowTitle(QStringLiteral("baseline"));
        if (kind == Kind::MinimalWithText) {
            // The same window showing Japanese text: it pays for the font system as any
            // Japanese program does.
            auto *text = new QTextEdit;
            text->setPlainText(QStringLiteral("ロマリス３．０ 接続テストの結果をここに表示します。"));
            bare->setCentralWidget(text);
            bare->statusBar()->showMessage(QStringLiteral("コマンドを選択してください"));
        }
        window = bare;
    }
    window->installEventFilter(&probe);
    window->show();
    return app.exec();
}

struct Sample {
    double millis;
    qint64 kib;
    QSize size;
    bool gl = false;
};

Sample runOnce(const QString &self, const QString &mode, QSize size = {})
{
    QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    const qint64 started = monotonicMicros();
    process.start(self, {mode, QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    process.waitForFinished(60000);
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 6 || words[0] != "shown")
        return {-1, -1, {}};
    return {(words[1].toLongLong() - started) / 1000.0, words[2].toLongLong(),
            QSize(words[3].toInt(), words[4].toInt()), words[5] == "1"};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrncmp(argv[1], "child-", 6) == 0) {
        const QList<QByteArray> wh = QByteArray(argv[2]).split('x');
        const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
        if (qstrcmp(argv[1], "child-romaris") == 0)
            return child(argc, argv, Kind::Romaris, size);
        if (qstrcmp(argv[1], "child-baseline") == 0)
            return child(argc, argv, Kind::Minimal, size);
        if (qstrcmp(argv[1], "child-text") == 0)
            return child(argc, argv, Kind::MinimalWithText, size);
        return 2;
    }

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString self = QString::fromLocal8Bit(argv[0]);
    std::vector<double> ourTime, baseTime, ourMem, baseMem, textTime, textMem;
    // Warm the page cache once for each, then alternate so all see the same machine state.
    // The baselines take the size the main window showed with.
    const Sample first = runOnce(self, QStringLiteral("child-romaris"));
    const QSize size = first.size.isValid() ? first.size : QSize(822, 617);
    runOnce(self, QStringLiteral("child-baseline"), size);
    runOnce(self, QStringLiteral("child-text"), size);
    bool ourGl = false, textGl = false;
    for (int i = 0; i < runs; ++i) {
        const Sample ours = runOnce(self, QStringLiteral("child-romaris"));
        const Sample base = runOnce(self, QStringLiteral("child-baseline"), size);
        const Sample text = runOnce(self, QStringLiteral("child-text"), size);
        ourGl = ourGl || ours.gl;
        textGl = textGl || text.gl;
        if (ours.millis < 0 || base.millis < 0 || text.millis < 0) {
            std::fprintf(stderr, "a run did not report its window\n");
            return 1;
        }
        ourTime.push_back(ours.millis);
        baseTime.push_back(base.millis);
        ourMem.push_back(double(ours.kib));
        baseMem.push_back(double(base.kib));
        textTime.push_back(text.millis);
        textMem.push_back(double(text.kib));
    }
    const double t = median(ourTime), bt = median(baseTime), m = median(ourMem), bm = median(baseMem);
    const double tt = median(textTime), tm = median(textMem);
    std::printf("start-up on %s, median of %d runs each (exec to first expose), windows %dx%d\n",
                qgetenv("QT_QPA_PLATFORM").constData(), runs, size.width(), size.height());
    std::printf("  main window                 %8.1f ms  %8.0f KiB resident   OpenGL driver mapped: %s\n", t, m,
                ourGl ? "yes" : "no");
    std::printf("  bare QMainWindow            %8.1f ms  %8.0f KiB resident\n", bt, bm);
    std::printf("  QMainWindow, Japanese text  %8.1f ms  %8.0f KiB resident   OpenGL driver mapped: %s\n", tt, tm,
                textGl ? "yes" : "no");
    std::printf("  ratio to the bare window    %8.2f x   %8.2f x\n", t / bt, m / bm);
    std::printf("  ratio to the Japanese text  %8.2f x   %8.2f x   (goal: at most 1.1 x and 1.3 x)\n", t / tt, m / tm);
    return 0;
}
