// Viewer benchmarks, each side by side with a baseline in the same run:
//  1. opening a 5 MB Japanese text file (UTF-8 and Shift_JIS) into the result viewer,
//     against QTextEdit::setPlainText of the same, already decoded text;
//     the decoder against QStringDecoder on the same bytes; opening 5 MB, 50 MB and a file
//     at the size limit in fresh processes (time, longest stall, peak memory);
//  2. the first browser view, from the view selector to "読み込み終了しました", against two
//     bare QWebEngineViews loading the same local page: the fair baseline loads its engine
//     module and makes the OpenGL context on the click, as the program does; the eager one
//     pays for both at start-up. Each in a fresh process, five times, chosen without the
//     list and after the list was open for a moment; with start-up plus first view, the
//     longest stall while the list is open, and the resident memory.
#include "app/main_window_events.h"
#include "bench_common.h"
#include "support/fake_platform.h"

#include "shell/common_state.h"
#include "shell/main_window.h"
#include "viewer/browser_control.h"
#include "viewer/text_files.h"
#include "components/component.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLibrary>
#include <QTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>

namespace {

const QString loadedMessage = QStringLiteral("読み込み終了しました");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString japaneseText(qsizetype bytes, bool shiftJis)
{
    const QString line = QStringLiteral(
        "ロマリス３．０ 接続テスト結果 第%1行：応答時間 12ms TTL=64 ホップ数の推定（ｳｲﾝﾄﾞｳｽﾞ系）髙﨑①\r\n");
    QString text;
    QStringEncoder encoder(shiftJis ? "Shift_JIS" : "UTF-8");
    qsizetype size = 0;
    for (int i = 1; size < bytes; ++i) {
        const QString next = line.arg(i);
        size += QByteArray(encoder.encode(next)).size();
        text += next;
    }
    return text;
}

void mainWindowUp(FakePlatform &fake, frmフォルダビュア *&window)
{
    state() = {};
    components::resetFactories();
    setPlatform(&fake);
    window = app::createMainWindow();
    window->Form_Load();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::printf("  !! the main window was not exposed\n");
}

void benchTextOpen(bool shiftJis)
{
    QTemporaryDir dir;
    const QString text = japaneseText(5 * 1024 * 1024, shiftJis);
    const QString path = dir.filePath(QStringLiteral("result.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QStringEncoder encoder(shiftJis ? "Shift_JIS" : "UTF-8");
        file.write(encoder.encode(text));
    }
    FakePlatform fake;
    frmフォルダビュア *window = nullptr;
    mainWindowUp(fake, window);
    QTextEdit baseline;
    baseline.setFont(window->rtf結果表示->font());
    baseline.resize(window->rtf結果表示->size());
    baseline.show();
    if (!QTest::qWaitForWindowExposed(&baseline))
        std::printf("  !! the baseline window was not exposed\n");
    const QString plain = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    std::vector<double> ours, base, decoding;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const auto runBaseline = [&] {
        QElapsedTimer clock;
        clock.start();
        baseline.setPlainText(plain);
        QCoreApplication::processEvents();
        base.push_back(clock.nsecsElapsed() / 1e6);
    };
    const auto runOurs = [&] {
        fake.openAnswers = {path};
        QElapsedTimer clock;
        clock.start();
        window->mnu結果開く->trigger();
        // A file of this size loads in the background: the time runs until its text is shown.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (window->rtf結果表示->document()->characterCount() > 1000)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        ours.push_back(clock.nsecsElapsed() / 1e6);
        if (window->rtf結果表示->text() != text)
            std::printf("  !! the opened text differs from the file's text\n");
    };
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer decodeClock;
        decodeClock.start();
        const DecodedText decoded = decodeText(bytes);
        decoding.push_back(decodeClock.nsecsElapsed() / 1e6);
        if (decoded.text != text)
            std::printf("  !! the decoded text differs\n");

        // Both views empty before each side runs: a text edit lays a long text out in the
        // background for a while after it is shown, and that work must not fall into the
        // other side's time.
        const auto emptyBoth = [&] {
            window->rtf結果表示->setText(QString());
            baseline.clear();
            QCoreApplication::processEvents();
            QTest::qWait(50);
        };
        // Alternate which goes first as well.
        emptyBoth();
        if (run % 2)
            runOurs();
        else
            runBaseline();
        emptyBoth();
        if (run % 2)
            runBaseline();
        else
            runOurs();
    }
    const double o = median(ours), b = median(base);
    std::printf("open 5 MB %-9s  result viewer %8.1f ms   QTextEdit::setPlainText %8.1f ms   ratio %.2f (goal <= 1.20)"
                "   [of which decoding %.1f ms]\n",
                shiftJis ? "Shift_JIS" : "UTF-8", o, b, o / b, median(decoding));
    delete window;
}

// The hand-written decoder against the platform's converter on the same 5 MB of text, in
// both encodings the viewer guesses without a byte order mark.
void benchDecoderAgainstConverter()
{
    for (const bool shiftJis : {false, true}) {
        const QString text = japaneseText(5 * 1024 * 1024, shiftJis);
        QStringEncoder encoder(shiftJis ? "Shift_JIS" : "UTF-8");
        const QByteArray bytes = encoder.encode(text);
        std::vector<double> ours, converter;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer clock;
            clock.start();
            const DecodedText decoded = decodeText(bytes);
            ours.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            QStringDecoder decoder(shiftJis ? "windows-31j" : "UTF-8", QStringDecoder::Flag::Stateless);
            const QString converted = decoder.decode(bytes);
            converter.push_back(clock.nsecsElapsed() / 1e6);
            if (decoded.text.size() != converted.size() && !shiftJis)
                std::printf("  !! the decoder and the converter differ\n");
        }
        const double o = median(ours), c = median(converter);
        std::printf("decode 5 MB %-9s  viewer's decoder %7.1f ms   QStringDecoder %7.1f ms   ratio %.2f\n",
                    shiftJis ? "Shift_JIS" : "UTF-8", o, c, o / c);
    }
}

// Peak resident memory of this process in KiB.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// In a fresh process: opens the file through the menu and reports the time until its text
// is shown, the longest gap between ticks of a 5 ms timer (the longest the window did not
// answer) and the peak resident memory.
int openChild(const QString &path)
{
    FakePlatform fake;
    frmフォルダビュア *window = nullptr;
    mainWindowUp(fake, window);
    window->rtf結果表示->setText(QStringLiteral("前の結果"));
    QCoreApplication::processEvents();
    const long before = peakResidentKiB();
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.restart();
    });
    fake.openAnswers = {path};
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    // The click arrives through the event loop, as a user's does, so that the time inside
    // it counts as a stall as well.
    QTimer::singleShot(0, window, [window] { window->mnu結果開く->trigger(); });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() > 50 && !window->findChild<QProgressDialog *>())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    // A moment more with the text on screen: the layout that follows counts as well.
    QTest::qWait(500);
    longestStall = std::max(longestStall, sinceTick.elapsed());
    const bool shown = window->rtf結果表示->document()->characterCount() > 1000;
    std::printf("open %.0f %lld %ld %ld %d\n", ms, static_cast<long long>(longestStall), before, peakResidentKiB(),
                int(shown));
    delete window;
    return shown ? 0 : 1;
}

// Opening 5 MB, 50 MB and a file at the size limit, each in a fresh process: time, longest
// stall of the window and peak memory, beside QTextEdit::setPlainText of 5 MB as a yardstick
// of what one blocking call costs.
void benchLargeOpen()
{
    QTemporaryDir dir;
    const QString line = QStringLiteral(
        "ロマリス３．０ 接続テスト結果 第%1行：応答時間 12ms TTL=64 ホップ数の推定（ｳｲﾝﾄﾞｳｽﾞ系）髙﨑①\r\n");
    const QString self = QCoreApplication::applicationFilePath();
    for (const qint64 mb : {qint64(5), qint64(50), textFileSizeLimit / (1024 * 1024)}) {
        const QString path = dir.filePath(QStringLiteral("open-%1.txt").arg(mb));
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            qint64 size = 0;
            for (int i = 1; size < mb * 1024 * 1024 - 512; ++i)
                size += file.write(line.arg(i).toUtf8());
            file.resize(std::min<qint64>(size, textFileSizeLimit));
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(self, {QStringLiteral("--open-child"), path});
        process.waitForFinished(600000);
        const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (fields.size() != 6 || fields[0] != "open") {
            std::printf("open %3lld MB: the child failed (%s)\n", mb, process.readAllStandardError().right(300).constData());
            continue;
        }
        std::printf("open %3lld MB UTF-8 (fresh process)  until shown %7.0f ms   longest stall %5lld ms (goal <= 200)"
                    "   peak memory %6ld MiB (%ld MiB before)%s\n",
                    mb, fields[1].toDouble(), fields[2].toLongLong(), fields[4].toLong() / 1024, fields[3].toLong() / 1024,
                    fields[5] == "1" ? "" : "   !! not shown");
        std::fflush(stdout);
        QFile::remove(path);
    }
}

// In a fresh process: the first browser view of the main window. With listOpenMs >= 0 the
// user first opens the view selector's list and chooses after that many milliseconds (the
// clock starts at the choice, as the bare view's starts at its load); else the choice is
// made without the list, as with the arrow keys. Prints "startup <ms>", "list <longest
// stall ms> <resident KiB after the list closed>" and "ours <ms> <resident KiB before>
// <after> <helper processes KiB>".
int browserChild(const QString &page, int listOpenMs)
{
    FakePlatform fake;
    frmフォルダビュア *window = nullptr;
    mainWindowUp(fake, window);
    bench::printStartup();
    QFile::copy(page, state().strAppPath + QStringLiteral("/start.html"));
    QCoreApplication::processEvents();
    const long before = bench::residentKiB(getpid());
    ImageCombo *selector = window->imgcboブラウザ切り替え;
    if (listOpenMs >= 0) {
        // The longest gap between ticks of a 5 ms timer while the list is open: the longest
        // the window did not answer.
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, sinceTick.elapsed());
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        selector->showPopup();
        QTest::qWait(listOpenMs);
        longestStall = std::max(longestStall, sinceTick.elapsed());
        ticker.stop();
        selector->hidePopup();
        std::printf("list %lld %ld\n", static_cast<long long>(longestStall), bench::residentKiB(getpid()));
    }

    QElapsedTimer clock;
    clock.start();
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        QObject::connect(window->wbrブラウザ, &BrowserHost::DownloadBegin, [&] { std::printf("  begin %lld\n", clock.elapsed()); });
        QObject::connect(window->wbrブラウザ, &BrowserHost::DownloadComplete, [&] { std::printf("  complete %lld\n", clock.elapsed()); });
    }
    const int index = selector->findText(QStringLiteral("簡易ブラウザ"));
    selector->setCurrentIndex(index);
    Q_EMIT selector->activated(index);
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::printf("  chosen %lld\n", clock.elapsed());
    // A real event loop, as in the program: the web engine's own tasks run through it.
    QEventLoop loop;
    QObject::connect(window->wbrブラウザ, &BrowserHost::DownloadComplete, &loop, [&] {
        if (window->statusLine() == loadedMessage)
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const bool loaded = window->statusLine() == loadedMessage;
    const qint64 elapsed = clock.elapsed();
    std::printf("ours %lld %ld %ld %ld\n", static_cast<long long>(loaded ? elapsed : -1), before,
                bench::residentKiB(getpid()), bench::childrenResidentKiB());
    delete window;
    return loaded ? 0 : 1;
}

// In a fresh process: how long loading the web engine library alone takes.
int libraryLoadChild()
{
    QElapsedTimer clock;
    clock.start();
    QLibrary library(browserEngineLibraryPath());
    const bool ok = library.load();
    std::printf("load %lld 0 0 0\n", static_cast<long long>(ok ? clock.elapsed() : -1));
    return ok ? 0 : 1;
}

struct BrowserRun {
    double ms = -1;
    long before = 0, after = 0, helpers = 0;
    double startup = -1;
    double listStall = -1;
    long afterList = 0;
};

BrowserRun runChild(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("BENCH_EXEC_NS"), QString::number(bench::monotonicNs()));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    BrowserRun run;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 5 && (fields[0] == "ours" || fields[0] == "bare" || fields[0] == "late" || fields[0] == "load")) {
            run.ms = fields[1].toDouble();
            run.before = fields[2].toLong();
            run.after = fields[3].toLong();
            run.helpers = fields[4].toLong();
        } else if (fields.size() == 2 && fields[0] == "startup") {
            run.startup = fields[1].toDouble();
        } else if (fields.size() == 3 && fields[0] == "list") {
            run.listStall = fields[1].toDouble();
            run.afterList = fields[2].toLong();
        }
    }
    return run;
}

void benchFirstBrowserView()
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("start.html"));
    QFile::copy(QStringLiteral(ROMARIS_RESOURCES_DIR "/start.html"), page);
    // The ways to the first browser view: without the list, and after the list was open
    // for a moment (at once, and after the half second a user takes to read it).
    const QList<int> listOpen{-1, 0, 500};
    std::vector<std::vector<double>> ours(listOpen.size());
    std::vector<double> eager, late, loads, oursTotal, eagerTotal, oursStartup, eagerStartup, lateStartup, preparation;
    double longestListStall = 0;
    BrowserRun lastOurs, lastEager, lastLate;
    const QString self = QCoreApplication::applicationFilePath();
    for (int run = 0; run < 5; ++run) {
        loads.push_back(runChild(self, {QStringLiteral("--library-load")}).ms);
        // The order changes from run to run, so that none always follows the same one.
        const auto runEager = [&] {
            lastEager = runChild(QStringLiteral(BARE_BROWSER_EXE), {page});
            eager.push_back(lastEager.ms);
            eagerStartup.push_back(lastEager.startup);
            eagerTotal.push_back(lastEager.startup + lastEager.ms);
        };
        const auto runLate = [&] {
            lastLate = runChild(QStringLiteral(LATE_BROWSER_EXE), {page, QStringLiteral(LATE_BROWSER_MODULE)});
            late.push_back(lastLate.ms);
            lateStartup.push_back(lastLate.startup);
        };
        if (run % 2) {
            runLate();
            runEager();
        } else {
            runEager();
            runLate();
        }
        std::printf("  run %d: eager %6.0f ms   fair %6.0f ms   main window", run + 1, lastEager.ms, lastLate.ms);
        for (int i = 0; i < listOpen.size(); ++i) {
            const BrowserRun r = runChild(self, {QStringLiteral("--browser-child"), page, QString::number(listOpen[i])});
            ours[i].push_back(r.ms);
            if (i == 0) {
                lastOurs = r;
                oursStartup.push_back(r.startup);
                oursTotal.push_back(r.startup + r.ms);
            }
            if (listOpen[i] >= 0)
                longestListStall = std::max(longestListStall, r.listStall);
            if (listOpen[i] > 0)
                preparation.push_back(r.afterList - r.before);
            std::printf(" %6.0f", r.ms);
        }
        std::printf(" ms\n");
        std::fflush(stdout);
    }
    const double e = median(eager), f = median(late);
    std::vector<double> fairRatios;
    for (int i = 0; i < listOpen.size(); ++i) {
        const double o = median(ours[i]);
        fairRatios.push_back(o / f);
        const QByteArray how = listOpen[i] < 0 ? QByteArray("chosen without the list      ")
                                               : QStringLiteral("list open %1 ms, then chosen").arg(listOpen[i], 3).toUtf8();
        std::printf("first browser view (median of 5), %s   main window %6.0f ms   fair baseline %6.0f ms   ratio %.2f"
                    " (goal <= 1.20)   eager baseline %6.0f ms   ratio %.2f%s\n",
                    how.constData(), o, f, o / f, e, o / e, listOpen[i] == 500 ? " (goal <= 1.00)" : "");
    }
    std::printf("  fair baseline: a bare window that loads an engine module of its own on the click, makes the shared"
                " OpenGL context there and shows a QWebEngineView; eager baseline: the same view in a program that"
                " links the engine and makes the context at start-up\n");
    std::printf("  loading the web engine library alone: %.0f ms\n", median(loads));
    std::printf("start-up (median of 5)   main window %6.0f ms   fair baseline %6.0f ms   eager baseline %6.0f ms\n",
                median(oursStartup), median(lateStartup), median(eagerStartup));
    const double totalRatio = median(oursTotal) / median(eagerTotal);
    std::printf("start-up plus first view without the list (median of 5)   main window %6.0f ms   eager baseline %6.0f ms"
                "   ratio %.2f (goal <= 1.00)\n",
                median(oursTotal), median(eagerTotal), totalRatio);
    std::printf("resident memory, main window:    before %ld KiB, after %ld KiB (+%ld), web engine helper processes %ld KiB\n",
                lastOurs.before, lastOurs.after, lastOurs.after - lastOurs.before, lastOurs.helpers);
    std::printf("resident memory, fair baseline:  before %ld KiB, after %ld KiB (+%ld), web engine helper processes %ld KiB\n",
                lastLate.before, lastLate.after, lastLate.after - lastLate.before, lastLate.helpers);
    std::printf("resident memory, eager baseline: before %ld KiB, after %ld KiB (+%ld), web engine helper processes %ld KiB\n",
                lastEager.before, lastEager.after, lastEager.after - lastEager.before, lastEager.helpers);
    std::printf("resident memory the preparation takes (list open 500 ms and closed, nothing chosen; median of 5): +%.0f KiB\n",
                median(preparation));
    std::printf("fair first view ratios: %.2f %.2f %.2f\n", fairRatios[0], fairRatios[1], fairRatios[2]);
    std::printf("total start-up plus first view ratio to the eager program: %.2f\n", totalRatio);
    // The longest of all runs with the list, not a median.
    std::printf("longest stall while the list is open: %.0f ms\n", longestListStall);
}

} // namespace

int main(int argc, char **argv)
{
    // As the program starts: no shared OpenGL contexts at start-up.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--library-load")
        return libraryLoadChild();
    if (argc == 3 && QByteArray(argv[1]) == "--open-child")
        return openChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArray(argv[1]) == "--browser-child")
        return browserChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    std::printf("viewer benchmarks (platform %s)\n", qPrintable(QGuiApplication::platformName()));
    if (argc == 2 && QByteArray(argv[1]) == "--browser-only") {
        benchFirstBrowserView();
        return 0;
    }
    benchTextOpen(false);
    benchTextOpen(true);
    if (argc == 2 && QByteArray(argv[1]) == "--open-5mb-only")
        return 0;
    benchDecoderAgainstConverter();
    std::fflush(stdout);
    benchLargeOpen();
    std::fflush(stdout);
    if (argc == 2 && QByteArray(argv[1]) == "--text-only")
        return 0;
    benchFirstBrowserView();
    return 0;
}
