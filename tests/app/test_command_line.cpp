// The program's command line: the arguments it takes, and the program itself run as a
// script would run it, with no display, on 127.0.0.1 and ::1 only.
#include "app/command_line.h"
#include "app/command_line_csv.h"
#include "components/continuous_test/continuous_test_texts.h"
#include "components/ping/ping_target.h"
#include "metrics/http_client.h"

#include "support/loopback_checks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using commandLine::Mode;

namespace {

// Result of one run of the program. `status` stays -1 when the run did not end on its own within
// the time limit, or ended by a signal rather than a normal exit. A comparison with 0 or 2 then
// fails. `rawOut` keeps the undecoded bytes so tests can look for a carriage return that decoding
// would hide.
struct Run {
    int status = -1;
    QString out;
    QString err;
    QByteArray rawOut;
};

// What the program wrote on standard error. A build with the sanitizers may add one note of
// its own runtime: a thread that ended while the leak check at exit stopped the others
// cannot be read ("==PID==Unable to get registers from thread TID."). That is no report
// and no word of the program's, so it is left out; any real report changes the status too.
QString standardError(const QByteArray &bytes)
{
    // MultilineOption lets ^ match at the start of every line, so the note is found wherever it
    // falls. The pattern includes its newline, so the whole line goes and no blank line is left
    // behind.
    static const QRegularExpression runtimeNote(QStringLiteral("^==\\d+==Unable to get registers from thread \\d+\\.\n"),
                                                QRegularExpression::MultilineOption);
    // Every match is removed, not just the first, so several ended threads leave nothing behind
    // either.
    return QString::fromUtf8(bytes).remove(runtimeNote);
}

// The environment of a script on a machine without a desktop. The runs record into a
// history of the test's own, never the user's.
QProcessEnvironment scriptEnvironment()
{
    // Static, so every run in this test binary shares one data folder, removed when the binary
    // exits. History recorded by one test is still there for the later ones.
    static const QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // Without DISPLAY, WAYLAND_DISPLAY and a forced platform, any attempt by a script mode to open
    // a window has nothing to connect to.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// The default environment is built afresh at each call, but it always points at the same static
// data folder.
Run runProgram(const QStringList &arguments, const QProcessEnvironment &env = scriptEnvironment(),
               const QString &program = QStringLiteral(ROMARIS_EXE))
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // After 30 s the process is killed and reaped, and an empty Run with status -1 is returned, so
    // a hanging program fails the test instead of blocking it.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash or kill maps to -1, which no test expects, so it cannot pass as exit code 0.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.rawOut = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.rawOut);
    // Only standard error is filtered; standard output is compared byte for byte by the tests.
    run.err = standardError(process.readAllStandardError());
    return run;
}

// Runs `script` under sh with the program as $0 and `arguments` as $1…, inside new
// namespaces when `unshareOptions` are given.
Run runShell(const QStringList &unshareOptions, const QString &script, const QStringList &arguments = {})
{
    // With `sh -c script name args…` the word after the script becomes $0 and the rest $1…, so a
    // script of `exec "$0" "$@"` runs the program with exactly `arguments`.
    QStringList shell{QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(ROMARIS_EXE)};
    shell += arguments;
    QProcess process;
    process.setProcessEnvironment(scriptEnvironment());
    // Without namespaces, takeFirst pops "sh" to be the program and the rest become its arguments.
    // With namespaces, the whole list including "sh" follows unshare's options.
    if (unshareOptions.isEmpty())
        process.start(shell.takeFirst(), shell);
    else
        process.start(QStringLiteral("unshare"), unshareOptions + shell);
    Run run;
    // Twice runProgram's limit, as namespace setup and the longer runs of the CSV tests come on
    // top of the program's own time.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.rawOut = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.rawOut);
    run.err = standardError(process.readAllStandardError());
    return run;
}

// The options of unshare that give a mount and a network namespace of the test's own, or
// an empty list with `why` set where this machine or user allows none. Root keeps its own
// user namespace, where it may make device nodes; anyone else gets one of their own.
QStringList privateNamespaces(QString *why)
{
    // -m and -n ask unshare for a new mount and network namespace; -r also makes a user namespace
    // with the caller mapped to root. Root skips -r so it keeps the real root's right to run
    // mknod.
    const QStringList options = ::geteuid() == 0 ? QStringList{QStringLiteral("-mn")} : QStringList{QStringLiteral("-rmn")};
    QProcess probe;
    // Running `true` under the same options shows within 5 s whether this machine and user may
    // make these namespaces at all.
    probe.start(QStringLiteral("unshare"), options + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *why = QStringLiteral("this machine allows this user no mount and network namespaces (unshare %1)")
                   .arg(options.join(QLatin1Char(' ')));
        return {};
    }
    return options;
}

// Where this user may open no ICMP socket here, a user and network namespace of the test's
// own gives it one on a loopback of its own: the unshare options for runShell(), with
// `script` made to bring that loopback up first. Empty, with `why` set, where neither
// works; empty, with `why` empty, to run here.
QStringList loopbackNamespace(QString *script, QString *why)
{
    // An empty answer from icmpBlocked() means this user may open an ICMP socket here: no options,
    // `why` untouched, so callers run on the real loopback.
    if (icmpBlocked().isEmpty())
        return {};
    QProcess probe;
    // Only a user and network namespace are asked for here, not a mount namespace, as the program
    // just needs its own loopback.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *why = icmpBlocked() + QStringLiteral(", and this machine allows no user and network namespaces");
        return {};
    }
    // A new network namespace starts with lo down. The script first adds the sbin folders so `ip`
    // is found, then brings lo up, or exits with 90 so the failure is not mistaken for one of the
    // program's own statuses.
    script->prepend(QStringLiteral("PATH=$PATH:/usr/sbin:/sbin; ip link set lo up || exit 90\n"));
    return {QStringLiteral("-rn")};
}

// Runs the program on a loopback this user may test: here, or, where this user may open no
// ICMP socket, on the loopback of namespaces of the test's own. Nothing, with `why` set,
// where neither works or where IPv6 is asked for and this machine's loopback has none.
Run runOnLoopback(const QStringList &arguments, bool ipv6, QString *why)
{
    // exec makes the program replace sh, so the status and any signal belong to the program
    // itself.
    QString script = QStringLiteral("exec \"$0\" \"$@\"");
    const QStringList unshare = loopbackNamespace(&script, why);
    if (!why->isEmpty())
        return {};
    // IPv6 on loopback is only checked when running here; inside a namespace of the test's own no
    // such check is made.
    if (unshare.isEmpty() && ipv6 && !hasIpv6Loopback()) {
        *why = QStringLiteral("this machine has no IPv6 on loopback");
        return {};
    }
    return runShell(unshare, script, arguments);
}

// The CSV's rows after the byte order mark, header first.
QStringList csvRows(const QByteArray &bytes)
{
    // The first three bytes are dropped without being checked. SkipEmptyParts removes the empty
    // piece after the final CRLF, so a file of BOM + "h\r\n1\r\n" gives {"h", "1"}. An empty or
    // missing file gives an empty list.
    return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the row counts that follow fail instead of
    // the test stopping on a null file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Loopback tests need an ICMP socket this user may open, and IPv6 on loopback for ::1.
#define REQUIRE_LOOPBACK(address) \
    do { \
        if (!icmpBlocked().isEmpty()) \
            QSKIP(qPrintable(icmpBlocked())); \
        if (QString(address).contains(QLatin1Char(':')) && !hasIpv6Loopback()) \
            QSKIP("this machine has no IPv6 on loopback"); \
    } while (0)

// Each `x_data` slot fills a table of rows, and QtTest runs the slot `x` once per row with the
// columns read by QFETCH or QTEST.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QList<int>>("numbers"); // timeout, count, interval
        QTest::addColumn<QString>("csv");

        // The values a request gets when no option sets them, in the column's order: time-out 5000
        // ms, 100 tests, 1000 ms between them.
        const QList<int> defaults{5000, 100, 1000};
        QTest::newRow("no arguments: the window") << QStringList{} << int(Mode::Window) << "" << defaults << "";
        // Options of Qt's own are let through to the window, not refused as unknown, in either the
        // one-dash or the two-dash form.
        QTest::newRow("Qt's own option: the window")
            << QStringList{"-platform", "offscreen"} << int(Mode::Window) << "" << defaults << "";
        QTest::newRow("Qt's option with two dashes") << QStringList{"--style=Fusion"} << int(Mode::Window) << ""
                                                     << defaults << "";
        QTest::newRow("help") << QStringList{"--help"} << int(Mode::Help) << "" << defaults << "";
        QTest::newRow("-h") << QStringList{"-h"} << int(Mode::Help) << "" << defaults << "";
        // --help after an unknown option still gives Help, so parse does not stop at the first bad
        // argument.
        QTest::newRow("help wins over a bad argument") << QStringList{"--pong", "--help"} << int(Mode::Help) << ""
                                                       << defaults << "";
        QTest::newRow("version") << QStringList{"--version"} << int(Mode::Version) << "" << defaults << "";
        QTest::newRow("ping") << QStringList{"--ping", "127.0.0.1"} << int(Mode::Ping) << "127.0.0.1" << defaults
                              << "";
        QTest::newRow("ping with time-out") << QStringList{"--ping", "::1", "--timeout", "250"} << int(Mode::Ping)
                                            << "::1" << QList<int>{250, 100, 1000} << "";
        // Options may come before the mode, and the `=` form works for both. The full-width
        // address is kept exactly as typed: parse does not fold or check the name.
        QTest::newRow("options before the mode, values after =")
            << QStringList{"--timeout=60000", "--ping=ｗｗｗ．例え．テスト"} << int(Mode::Ping) << "ｗｗｗ．例え．テスト"
            << QList<int>{60000, 100, 1000} << "";
        // Each element of the argument list is one argument; parse never splits it on spaces or
        // `;`.
        QTest::newRow("an address that looks like a shell command stays one argument")
            << QStringList{"--ping", "127.0.0.1; touch x"} << int(Mode::Ping) << "127.0.0.1; touch x" << defaults
            << "";
        QTest::newRow("monitor with everything")
            << QStringList{"--monitor", "127.0.0.1", "--count", "3", "--interval", "10", "--timeout", "1",
                           "--csv", "out.csv"}
            << int(Mode::ContinuousTest) << "127.0.0.1" << QList<int>{1, 3, 10} << "out.csv";
        // The highest accepted values, 100000 tests and 3600000 ms, pass. The refusals in
        // rejects_data check the values one past them.
        QTest::newRow("monitor at the upper bounds")
            << QStringList{"--monitor", "::1", "--count", "100000", "--interval", "3600000"} << int(Mode::ContinuousTest)
            << "::1" << QList<int>{5000, 100000, 3600000} << "";
        // The words after --monitor, up to the next option, are joined with one space. Commas and
        // full-width letters inside a word are kept as typed.
        QTest::newRow("monitor takes the words after it, up to the next option")
            << QStringList{"--monitor", "127.0.0.1", "::1,ｌｏｃａｌｈｏｓｔ", "--count", "3"} << int(Mode::ContinuousTest)
            << "127.0.0.1 ::1,ｌｏｃａｌｈｏｓｔ" << QList<int>{5000, 3, 1000} << "";
        QTest::newRow("monitor's value after = and a word")
            << QStringList{"--timeout=9", "--monitor=127.0.0.1、::1", "a.example"} << int(Mode::ContinuousTest)
            << "127.0.0.1、::1 a.example" << QList<int>{9, 100, 1000} << "";
        // 32 targets in one argument is the most accepted; 33 is refused in rejects_data.
        QTest::newRow("32 targets") << QStringList{"--monitor", QStringList(32, "::1").join(",")} << int(Mode::ContinuousTest)
                                    << QStringList(32, "::1").join(",") << defaults << "";
    }

    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, address);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, csv);
        // parse runs inside the test process and starts nothing, so these rows need no network.
        const commandLine::Request request = commandLine::parse(arguments);
        QCOMPARE(int(request.mode), mode);
        QCOMPARE(request.error, QString());
        QCOMPARE(request.address, address);
        // The three numbers are compared as one list, so a mismatch shows all of them at once.
        QCOMPARE(QList<int>({request.timeoutMs, request.count, request.intervalMs}), numbers);
        QCOMPARE(request.csvPath, csv);
    }

    void rejects_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason"); // a part of the Japanese reason

        QTest::newRow("unknown option") << QStringList{"--pong", "127.0.0.1"} << "「--pong」というオプションはありません";
        QTest::newRow("stray word") << QStringList{"127.0.0.1"} << "余分な引数「127.0.0.1」";
        QTest::newRow("single-dash option") << QStringList{"--ping", "::1", "-v"} << "「-v」というオプションはありません";
        QTest::newRow("ping without address") << QStringList{"--ping"} << "--ping のあとに宛先";
        QTest::newRow("ping with an empty address") << QStringList{"--ping", " "} << "--ping の宛先が空";
        QTest::newRow("monitor without address") << QStringList{"--monitor"} << "--monitor のあとに宛先";
        // Options that need a mode but come without --ping or --monitor are an error, not the
        // window.
        QTest::newRow("options but no mode") << QStringList{"--timeout", "100"} << "--ping または --monitor";
        QTest::newRow("both modes") << QStringList{"--ping", "::1", "--monitor", "::1"} << "一緒に使えません";
        // A value given twice is refused rather than the last one winning.
        QTest::newRow("option twice") << QStringList{"--ping", "::1", "--timeout", "1", "--timeout", "2"}
                                      << "--timeout が２回以上";
        QTest::newRow("count with ping") << QStringList{"--ping", "::1", "--count", "3"} << "--monitor と一緒にだけ";
        QTest::newRow("csv with ping") << QStringList{"--ping", "::1", "--csv", "x.csv"} << "--monitor と一緒にだけ";
        // Rows with "「value」" check that the message quotes the rejected value as typed. The bound
        // rows check the allowed range: 1 to 100000 tests here, 10 to 3600000 ms between tests,
        // and 1 to 60000 ms time-out.
        QTest::newRow("count 0") << QStringList{"--monitor", "::1", "--count", "0"} << "1～100000回";
        QTest::newRow("count above the bound") << QStringList{"--monitor", "::1", "--count", "100001"} << "「100001」";
        QTest::newRow("count not a number") << QStringList{"--monitor", "::1", "--count", "3x"} << "「3x」";
        QTest::newRow("negative count") << QStringList{"--monitor", "::1", "--count", "-5"} << "「-5」";
        QTest::newRow("interval below any socket's") << QStringList{"--monitor", "::1", "--interval", "9"}
                                                     << "10～3600000ミリ秒";
        QTest::newRow("interval above the bound") << QStringList{"--monitor", "::1", "--interval", "3600001"}
                                                  << "「3600001」";
        QTest::newRow("time-out 0") << QStringList{"--ping", "::1", "--timeout", "0"} << "1～60000ミリ秒";
        QTest::newRow("time-out too long") << QStringList{"--ping", "::1", "--timeout", "60001"} << "「60001」";
        QTest::newRow("time-out without value") << QStringList{"--ping", "::1", "--timeout"} << "--timeout のあとに値";
        // Only ASCII digits count as a number; full-width digits are refused and quoted.
        QTest::newRow("full-width digits") << QStringList{"--ping", "::1", "--timeout", "１００"} << "「１００」";
        QTest::newRow("empty csv name") << QStringList{"--monitor", "::1", "--csv="} << "--csv のファイル名が空";
        QTest::newRow("metrics with ping") << QStringList{"--ping", "::1", "--metrics", "9464"} << "--monitor と一緒にだけ";
        QTest::newRow("alert losses with ping") << QStringList{"--ping", "::1", "--alert-losses", "2"} << "--monitor と一緒にだけ";
        QTest::newRow("metrics not an address") << QStringList{"--monitor", "::1", "--metrics", "example.com:9464"}
                                                << "メトリクスのアドレス「example.com:9464」が正しくありません";
        // A metrics port must lie in 1 to 65535; 0 is not taken to mean "any port".
        QTest::newRow("metrics port 0") << QStringList{"--monitor", "::1", "--metrics", "127.0.0.1:0"} << "1～65535";
        QTest::newRow("metrics empty") << QStringList{"--monitor", "::1", "--metrics="} << "メトリクスのアドレスが空";
        QTest::newRow("alert losses 0") << QStringList{"--monitor", "::1", "--alert-losses", "0"} << "1～100回";
        QTest::newRow("alert losses 101") << QStringList{"--monitor", "::1", "--alert-losses", "101"} << "「101」";
        // A word after another option's value is a stray argument, not one more target: only the
        // words right after --monitor are targets.
        QTest::newRow("a word after another option") << QStringList{"--monitor", "::1", "--count", "3", "127.0.0.1"}
                                                     << "余分な引数「127.0.0.1」";
        QTest::newRow("ping takes one target") << QStringList{"--ping", "::1", "127.0.0.1"} << "余分な引数「127.0.0.1」";
        // 33 copies of "::1" joined by the ideographic comma in one argument: the comma splits
        // targets, and the message gives the count.
        QTest::newRow("33 targets in one argument") << QStringList{"--monitor", QStringList(33, "::1").join("、")}
                                                    << "宛先は32個までです（33個あります）。";
        // 32 words plus "a b", whose inner space makes two targets, gives 32 + 2 = 34 in the
        // message.
        QTest::newRow("33 targets over words") << (QStringList{"--monitor"} + QStringList(32, "::1") + QStringList{"a b", "--count", "1"})
                                               << "宛先は32個までです（34個あります）。";
    }

    // The repeated test's metrics address and alert threshold, kept as given.
    void alertsAndMetricsOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("metrics");
        QTest::addColumn<int>("losses");
        // With neither option given, metrics is empty and the alert threshold 0.
        QTest::newRow("neither") << QStringList{"--monitor", "::1"} << "" << 0;
        QTest::newRow("both") << QStringList{"--monitor", "::1", "--metrics", "[::1]:9100", "--alert-losses", "100"}
                              << "[::1]:9100" << 100;
        // A bare port is kept as "9464", not widened to an address, and the options come before
        // the mode.
        QTest::newRow("values after =") << QStringList{"--alert-losses=1", "--metrics=9464", "--monitor=::1"} << "9464" << 1;
    }
    void alertsAndMetricsOptions()
    {
        QFETCH(QStringList, arguments);
        const commandLine::Request request = commandLine::parse(arguments);
        QCOMPARE(request.error, QString());
        QCOMPARE(int(request.mode), int(Mode::ContinuousTest));
        QTEST(request.metrics, "metrics");
        QTEST(request.alertLosses, "losses");
    }

    // A metrics port that is taken ends the program before its first test, with the reason.
    void metricsPortInUse()
    {
        // Port 0 lets the system pick a free port, which `taken` holds for the whole run so the
        // program's bind must fail.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        const Run run = runProgram({QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--metrics"),
                                    QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())});
        // Status 2 with nothing on standard output shows the program stopped before any test line.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("romaris3：メトリクスを 127.0.0.1:%1 で公開できません（このポートはほかのプログラムが使っています）。"
                                         "別のポートを指定してください。\n").arg(taken.serverPort()));
    }

    void rejects()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const commandLine::Request request = commandLine::parse(arguments);
        QCOMPARE(int(request.mode), int(Mode::Error));
        // Only a part of the reason is checked, so the rest of the sentence, such as the usage
        // that follows, may change freely.
        QVERIFY2(request.error.contains(reason), qPrintable(request.error));
    }

    // Why a file could not be written, always in Japanese: never the C library's English.
    void systemErrorsInJapanese_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOSPC") << ENOSPC << "ディスクに空きがありません。";
        QTest::newRow("EDQUOT") << EDQUOT << "クォータ";
        QTest::newRow("EACCES") << EACCES << "書き込む権限がありません。";
        QTest::newRow("EPERM") << EPERM << "書き込む権限がありません。";
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "ファイル名またはパスが長すぎます。";
        QTest::newRow("ENOENT") << ENOENT << "フォルダーがありません。";
        QTest::newRow("EROFS") << EROFS << "読み込み専用のファイルシステムです。";
        QTest::newRow("EIO") << EIO << "エラーが起きました。";
        // A code with no sentence of its own falls back to one sentence that gives the number:
        // 9999 here.
        QTest::newRow("a code without a sentence of its own") << 9999 << "システムのエラー（エラー番号 9999）が起きました。";
    }

    void systemErrorsInJapanese()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const QString sentence = commandLine::systemErrorText(code);
        QVERIFY2(sentence.contains(text), qPrintable(sentence));
        // No lowercase ASCII letter may appear, which catches any English text of the C library.
        // Uppercase words such as "CSV" still pass.
        QVERIFY2(!sentence.contains(QRegularExpression(QStringLiteral("[a-z]"))), qPrintable(sentence));
    }

    // The program itself: help, version and bad arguments, with no display.
    void programAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // a part of standard output, or "" for none at all
        QTest::addColumn<QString>("err"); // a part of standard error, or "" for none at all

        QTest::newRow("help") << QStringList{"--help"} << 0 << "--monitor 宛先 [--count 回数]" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "ロマリス３．０ Ver. 2. 3 11\n" << "";
        // Argument errors give status 2, the reason and then the usage, all on standard error,
        // with nothing on standard output.
        QTest::newRow("unknown option") << QStringList{"--pong"} << 2 << ""
                                        << "romaris3：「--pong」というオプションはありません。\n使い方：";
        QTest::newRow("missing address") << QStringList{"--monitor"} << 2 << "" << "--monitor のあとに宛先";
        QTest::newRow("count out of range") << QStringList{"--monitor", "127.0.0.1", "--count", "0"} << 2 << ""
                                            << "くわしくは romaris3 --help を見てください。";
    }

    void programAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, status);
        // An empty expected string means the whole stream must be empty; otherwise only the given
        // part must appear.
        if (out.isEmpty())
            QCOMPARE(run.out, QString());
        else
            QVERIFY2(run.out.contains(out), qPrintable(run.out));
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        // Lines end with LF alone, never CRLF, on standard output.
        QVERIFY(!run.rawOut.contains('\r'));
    }

    void pingLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }

    // One test prints the sixteen lines of the window's reply report, each ended by LF.
    void pingLoopback()
    {
        QFETCH(QString, address);
        REQUIRE_LOOPBACK(address);
        // The time-out of 3000 ms given here comes back in the report's ninth line.
        const Run run = runProgram({QStringLiteral("--ping"), address, QStringLiteral("--timeout"), QStringLiteral("3000")});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.err, QString());
        QVERIFY(!run.rawOut.contains('\r'));
        QVERIFY(run.out.endsWith(QLatin1Char('\n')));
        // chopped(1) removes the final LF before splitting, so no empty last element is counted
        // among the 16 lines.
        const QStringList lines = run.out.chopped(1).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 16);
        // The first nine lines do not depend on the time or the reply; the owner and country lines
        // stay empty for a loopback address.
        QCOMPARE(lines.mid(0, 9),
                 (QStringList{"ロマリス３．０", "バージョン：Ver. 2. 3 11", "", "PING.OCX Ver.1.0.0", "コマンド：ping",
                              "テストアドレス：" + address, "所有者属性：", "管理国名：",
                              "タイムアウト設定時間：3000ミリ秒（１０００分の１秒です）"}));
        // The date line: year, month and day, one day-of-week character, morning or afternoon
        // marker, a time, and JST.
        QVERIFY2(QRegularExpression(QStringLiteral("^テスト日：\\S+年\\d+月\\d+日.曜日午[前後] \\d+:\\d\\d:\\d\\dJST$"))
                     .match(lines.at(9))
                     .hasMatch(),
                 qPrintable(lines.at(9)));
        QCOMPARE(lines.at(10), QStringLiteral("ＤＮＳ返答のＩＰアドレス：") + address);
        QVERIFY(lines.at(11).startsWith(QStringLiteral("サーバー反応時間：")));
        // The TTL line gives 128 minus the reply's TTL, then the TTL in brackets. The estimate can
        // be negative, hence the optional minus: a TTL of 200 gives "-72(200)", a TTL of 64 gives
        // "64(64)".
        const QRegularExpressionMatch ttl =
            QRegularExpression(QStringLiteral("^Ｗｉｎｄｏｗｓ１２８設定時推定中継数（ＴＴＬ）：(-?\\d+)\\((\\d+)\\)$"))
                .match(lines.at(12));
        QVERIFY2(ttl.hasMatch(), qPrintable(lines.at(12)));
        QCOMPARE(ttl.captured(1).toInt(), 128 - ttl.captured(2).toInt());
    }

    // A name that cannot exist: the error report on standard output, the reason on
    // standard error, status 2.
    void pingNameNotFound()
    {
        // A name under the reserved .invalid domain never resolves, so the run always ends with
        // the resolver's failure.
        const Run run = runProgram({QStringLiteral("--ping"), QStringLiteral("存在しない.invalid")});
        QCOMPARE(run.status, 2);
        // The report up to the address is printed on standard output before the failure, and ends
        // with the forced-end line.
        QVERIFY2(run.out.endsWith(QStringLiteral("\nエラーで強制終了しました\n")), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("テストアドレス：存在しない.invalid\n")));
        QVERIFY2(run.err.startsWith(QStringLiteral("romaris3：")) && run.err.contains(QStringLiteral("存在しない.invalid")),
                 qPrintable(run.err));
    }

    // No reply within the time-out: a loopback that ignores echo requests, in network
    // namespaces of the test's own.
    void pingNoReply()
    {
        // The same probe as in loopbackNamespace: without user and network namespaces this test
        // cannot make a silent loopback.
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("this machine allows no user and network namespaces");
        // As root of its own user namespace, the script may tell that namespace's kernel to answer
        // no IPv4 echo request. The program then waits out its 300 ms time-out.
        const QString script = QStringLiteral("ip link set lo up && echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all"
                                              " && exec \"$0\" --ping 127.0.0.1 --timeout 300");
        QProcess process;
        process.setProcessEnvironment(scriptEnvironment());
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(ROMARIS_EXE)});
        // This process is not killed on time-out as runProgram's is, so a hang fails this check.
        QVERIFY(process.waitForFinished(20000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Status 1 marks no reply, apart from 2 for an error.
        QVERIFY2(process.exitCode() == 1, qPrintable(out + err));
        QVERIFY2(out.endsWith(QStringLiteral("\n返答がありませんでした\n")), qPrintable(out));
        // The no-reply report has 11 lines, against the 16 of a reply in pingLoopback.
        QCOMPARE(out.count(QLatin1Char('\n')), 11);
        QCOMPARE(err, QString());
    }

    // The modes without windows load no window library, not even Qt Gui.
    void loadsNoWindowLibrary_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("ping") << QStringList{"--ping", "127.0.0.1"};
        QTest::newRow("monitor") << QStringList{"--monitor", "::1", "--count", "1"};
        QTest::newRow("help") << QStringList{"--help"};
    }

    void loadsNoWindowLibrary()
    {
        QFETCH(QStringList, arguments);
        // value(1) is the address for ping and monitor. For help it is an empty string, which has
        // no colon, so only the ICMP check applies to that row.
        REQUIRE_LOOPBACK(arguments.value(1));
        QTemporaryDir logs;
        QProcessEnvironment env = scriptEnvironment();
        // LD_DEBUG=files makes glibc's loader log every shared object it loads. With
        // LD_DEBUG_OUTPUT the log goes to files named after that path plus a process number, so
        // every file in the folder is read.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), logs.filePath(QStringLiteral("ld")));
        const Run run = runProgram(arguments, env);
        QCOMPARE(run.status, 0);
        QString loaded;
        for (const QString &name : QDir(logs.path()).entryList(QDir::Files)) {
            QFile log(logs.filePath(name));
            QVERIFY(log.open(QIODevice::ReadOnly));
            loaded += QString::fromUtf8(log.readAll());
        }
        // Without Qt Core in the log, the logging did not work, and the absence checks below would
        // prove nothing.
        QVERIFY2(loaded.contains(QStringLiteral("libQt6Core.so")), "the loader's log names no library at all");
        // Substrings, so any version suffix of a library's file name also counts as loaded.
        for (const char *library : {"libQt6Gui", "libQt6Widgets", "libQt6WebEngine", "libQt6PrintSupport", "libxcb",
                                    "libGL", "romaris_gui.so"})
            QVERIFY2(!loaded.contains(QLatin1String(library)), library);
    }

    // The repeated test: a line per test, the summary, and the CSV of the window.
    void monitorLoopback()
    {
        REQUIRE_LOOPBACK("127.0.0.1");
        QTemporaryDir dir;
        // The CSV name is Japanese so the path goes through the program's file-name encoding.
        const QString csv = dir.filePath(QStringLiteral("結果.csv"));
        const Run run = runProgram({QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                    QStringLiteral("3"), QStringLiteral("--interval"), QStringLiteral("200"),
                                    QStringLiteral("--csv"), csv});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.err, QString());
        QVERIFY(!run.rawOut.contains('\r'));
        const QStringList lines = run.out.chopped(1).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3 + 7);
        for (int i = 0; i < 3; ++i) {
            // Each test line starts with its number and an ideographic space and ends with the
            // reply's result.
            QVERIFY2(lines.at(i).startsWith(QString::number(i + 1) + QStringLiteral("　"))
                         && lines.at(i).endsWith(QStringLiteral("　応答あり")),
                     qPrintable(lines.at(i)));
        }
        QCOMPARE(lines.at(3), QStringLiteral("連続テストの結果"));
        QCOMPARE(lines.at(4), QStringLiteral("宛先：127.0.0.1"));
        QCOMPARE(lines.at(7), QStringLiteral("状態：すべて終わりました"));
        // Only the start is fixed, as the rest of the line carries times.
        QVERIFY2(lines.at(8).startsWith(QStringLiteral("送信：3回　受信：3回　損失率：0.0％")), qPrintable(lines.at(8)));

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The header and one row per test: 1 + 3.
        const QStringList rows = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), QStringLiteral("番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果"));
        QVERIFY2(rows.at(3).startsWith(QStringLiteral("3,")) && rows.at(3).contains(QStringLiteral(",127.0.0.1,127.0.0.1,"))
                     && rows.at(3).endsWith(QStringLiteral(",応答あり")),
                 qPrintable(rows.at(3)));
    }

    // Several targets, in one argument or in words: each line names its target, every
    // target gets its tests, the summary gives each target's figures and the CSV every test
    // with its own target.
    void monitorSeveralTargets_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("one argument, a comma") << QStringList{"127.0.0.1,::1"};
        QTest::newRow("two arguments") << QStringList{"127.0.0.1", "::1"};
    }
    void monitorSeveralTargets()
    {
        QFETCH(QStringList, targets);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("複数.csv"));
        QString why;
        // IPv6 is required as one target is ::1; runOnLoopback sets `why` instead of running where
        // that cannot work.
        const Run run = runOnLoopback(QStringList{QStringLiteral("--monitor")} + targets
                                          + QStringList{QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--interval"),
                                                        QStringLiteral("200"), QStringLiteral("--csv"), csv},
                                      true, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.err, QString());
        const QStringList lines = run.out.chopped(1).split(QLatin1Char('\n'));
        // Six test lines, four summary lines (title, start, end, state), then three lines for each
        // of the two targets: 6 + 4 + 6 = 16.
        QCOMPARE(lines.size(), 6 + 4 + 2 * 3);
        // The backreference \1 makes the reply address equal the target, and the number must lie
        // in 1 to 3.
        const QRegularExpression testLine(QStringLiteral("^(127\\.0\\.0\\.1|::1)　([1-3])　[0-9:.]+　(\\1)　[0-9.]+ミリ秒　TTL=\\d+　応答あり$"));
        QMap<QString, QStringList> numbers;
        // The two targets' lines may come interleaved in any order, so numbers are gathered per
        // target and sorted before comparing.
        for (int i = 0; i < 6; ++i) {
            const QRegularExpressionMatch match = testLine.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            numbers[match.captured(1)] << match.captured(2);
        }
        for (const QString &target : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
            QStringList got = numbers.value(target);
            got.sort();
            QCOMPARE(got, (QStringList{"1", "2", "3"}));
        }
        QCOMPARE(lines.at(6), QStringLiteral("連続テストの結果"));
        QVERIFY(lines.at(7).startsWith(QStringLiteral("開始：")) && lines.at(8).startsWith(QStringLiteral("終了：")));
        QCOMPARE(lines.at(9), QStringLiteral("状態：すべて終わりました"));
        // Each target's block is three lines, the first at 10 and the second at 13, in the order
        // the targets were given.
        for (const int at : {10, 13}) {
            QCOMPARE(lines.at(at), at == 10 ? QStringLiteral("宛先：127.0.0.1") : QStringLiteral("宛先：::1"));
            QVERIFY2(lines.at(at + 1).startsWith(QStringLiteral("送信：3回　受信：3回　損失率：0.0％")), qPrintable(lines.at(at + 1)));
            QVERIFY2(lines.at(at + 2).startsWith(QStringLiteral("最小：")), qPrintable(lines.at(at + 2)));
        }

        const QStringList rows = csvRows(readAll(csv));
        QCOMPARE(rows.size(), 1 + 6);
        QCOMPARE(rows.at(0), QStringLiteral("番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果"));
        QStringList byTarget;
        for (const QString &row : rows.mid(1)) {
            // Splitting on commas only works while no field holds a comma, which seven fields per
            // row also checks.
            const QStringList fields = row.split(QLatin1Char(','));
            QCOMPARE(fields.size(), 7);
            QCOMPARE(fields.at(3), fields.at(2)); // each target answers for itself
            byTarget << fields.at(2) + QLatin1Char(' ') + fields.at(0);
        }
        byTarget.sort();
        // Sorting the "target number" pairs checks each target got its numbers 1 to 3 once,
        // whatever order the rows came in.
        QCOMPARE(byTarget, (QStringList{"127.0.0.1 1", "127.0.0.1 2", "127.0.0.1 3", "::1 1", "::1 2", "::1 3"}));
    }

    // Targets that cannot be tested: each is named with its reason on standard error and the
    // others run, and the status is the highest of the targets' own; with none to test, or
    // more than 32, nothing runs.
    void monitorSeveralRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("tests"); // lines of 127.0.0.1's tests; -1: no output at all
        // A full-width reserved name, and a name with a tab, are both targets the program refuses
        // to test.
        const QString reserved = QStringLiteral("ＮＯＮＥ．ＩＮＶＡＬＩＤ");
        const QString tab = QStringLiteral("a\tb");
        // The expected line is built from the program's own functions, so the test follows their
        // wording and checks only the routing to standard error.
        const auto named = [](const QString &target) {
            return QStringLiteral("romaris3：") + continuous_test::untestedTargetText(target, PingTarget::fromText(target).reason)
                + QLatin1Char('\n');
        };
        // One bad target beside a good one: the good one still runs twice, and status 2 is the
        // highest of the targets' own.
        QTest::newRow("a bad target among good ones") << QStringList{"--monitor", "127.0.0.1," + reserved, "--count", "2"} << 2
                                                      << named(reserved) << 2;
        QTest::newRow("two bad ones in words") << QStringList{"--monitor", reserved, "127.0.0.1", tab, "--count", "2"} << 2
                                               << named(reserved) + named(tab) << 2;
        // With no target left to test, nothing runs and standard output stays empty.
        QTest::newRow("none can be tested") << QStringList{"--monitor", reserved, tab, "--count", "2"} << 2
                                            << named(reserved) + named(tab) << -1;
        // 33 targets separated by spaces in one argument are refused at parse, with the usage,
        // before any test.
        QTest::newRow("33 targets") << QStringList{"--monitor", QStringList(33, "127.0.0.1").join(" "), "--count", "1"} << 2
                                    << "romaris3：宛先は32個までです（33個あります）。\n使い方：" << -1;
    }
    void monitorSeveralRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, err);
        QFETCH(int, tests);
        QString why;
        const Run run = tests >= 0 ? runOnLoopback(arguments, false, &why) : runProgram(arguments);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(run.status, status);
        // startsWith first, so rows that end with the usage also pass; rows that run must then
        // match exactly.
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        if (tests < 0) {
            QCOMPARE(run.out, QString());
            return;
        }
        QCOMPARE(run.err, err);
        QCOMPARE(run.out.count(QStringLiteral("\n127.0.0.1　")) + int(run.out.startsWith(QStringLiteral("127.0.0.1　"))), tests);
        QCOMPARE(run.out.count(QStringLiteral("　応答あり\n")), tests);
        QVERIFY2(run.out.contains(QStringLiteral("\n宛先：127.0.0.1\n送信：%1回　受信：%1回").arg(tests)), qPrintable(run.out));
        // The summary names the refused target with its reason too, not only standard error.
        QVERIFY2(run.out.contains(QStringLiteral("\nテストしませんでした：")
                                  + PingTarget::fromText(QStringLiteral("ＮＯＮＥ．ＩＮＶＡＬＩＤ")).reason),
                 qPrintable(run.out));
    }

    // Each target has its own series of every metric while the run lasts.
    void monitorServesEachTarget()
    {
        REQUIRE_LOOPBACK("::1");
        // A free port is found by listening on port 0, then closed so the program can bind it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess program;
        program.setProcessEnvironment(scriptEnvironment());
        // Three tests per target at 1000 ms apart keep the program running long enough to be asked
        // for its metrics.
        program.start(QStringLiteral(ROMARIS_EXE), {QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                                    QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--interval"),
                                                    QStringLiteral("1000"), QStringLiteral("--metrics"),
                                                    QStringLiteral("127.0.0.1:%1").arg(port)});
        QVERIFY(program.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // Two lines on output mean at least one test has ended, so its figures are in the series;
        // the wait gives up after 20 s.
        while (out.count('\n') < 2 && clock.elapsed() < 20000) {
            program.waitForReadyRead(200);
            out += program.readAllStandardOutput();
        }
        QVERIFY2(out.count('\n') >= 2, (out + program.readAllStandardError()).constData());
        // The request is made while the program still runs; only then is it awaited.
        const HttpResponse response = httpGet(port, "/metrics");
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(response.status, 200);
        const QString body = QString::fromUtf8(response.body);
        for (const QString &target : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
            for (const QString &series : {QStringLiteral("probe_success"), QStringLiteral("romaris_ping_sent_total"),
                                          QStringLiteral("romaris_ping_received_total"), QStringLiteral("romaris_ping_rtt_seconds_count"),
                                          QStringLiteral("romaris_ping_last_ttl")}) {
                // Each series must appear on a line of its own with the target's label and an
                // integer value. escape() keeps the dots and colons of the target literal.
                const QRegularExpression line(QStringLiteral("\n%1\\{target=\"%2\"\\} ([0-9]+)\n")
                                                  .arg(series, QRegularExpression::escape(target)));
                const QRegularExpressionMatch match = line.match(body);
                QVERIFY2(match.hasMatch(), qPrintable(series + QLatin1Char(' ') + target + QLatin1Char('\n') + body));
                QVERIFY2(match.captured(1).toInt() >= 1, qPrintable(series + QLatin1Char(' ') + target + QLatin1Char('\n') + body));
            }
        }
        // Exactly two series of one metric: one per target, and none without a target label.
        QCOMPARE(body.count(QStringLiteral("romaris_ping_sent_total{")), 2);
    }

    // Ctrl+C, and SIGTERM or SIGHUP as a service manager or a closed terminal sends them:
    // the summary of the tests so far, their CSV, and the status their replies give.
    void monitorInterrupted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("hangUpIgnored"); // started as nohup starts it
        QTest::newRow("Ctrl+C") << int(SIGINT) << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("Ctrl+C after a hang-up under nohup") << int(SIGINT) << true;
    }

    void monitorInterrupted()
    {
        QFETCH(int, signal);
        QFETCH(bool, hangUpIgnored);
        // The program itself gets the signal: sh and unshare exec it in their place.
        QString script = QStringLiteral("exec \"$0\" \"$@\"");
        QString why;
        const QStringList unshare = loopbackNamespace(&script, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // As in runOnLoopback, IPv6 on loopback is only checked here when no namespace is used.
        if (unshare.isEmpty() && !hasIpv6Loopback())
            QSKIP("this machine has no IPv6 on loopback");
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("stopped.csv"));
        QProcess process;
        process.setProcessEnvironment(scriptEnvironment());
        // The modifier runs in the child before exec. An ignored signal stays ignored across exec,
        // as under nohup.
        if (hangUpIgnored)
            process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        // 1000 tests at 200 ms would take over three minutes, so only the signal can end the run
        // within the test.
        const QStringList shell{QStringLiteral("-c"), script, QStringLiteral(ROMARIS_EXE), QStringLiteral("--monitor"),
                                QStringLiteral("::1"), QStringLiteral("--count"), QStringLiteral("1000"),
                                QStringLiteral("--interval"), QStringLiteral("200"), QStringLiteral("--csv"), csv};
        if (unshare.isEmpty())
            process.start(QStringLiteral("sh"), shell);
        else
            process.start(QStringLiteral("unshare"), unshare + QStringList{QStringLiteral("sh")} + shell);
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // The signal is only sent once two lines show tests have run; the wait gives up after 15
        // s.
        while (out.count('\n') < 2 && clock.elapsed() < 15000) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.count('\n') >= 2, out.constData());
        // With hang-up ignored, SIGHUP must not end the run: after 600 ms it still runs and has
        // printed no summary.
        if (hangUpIgnored) {
            ::kill(pid_t(process.processId()), SIGHUP);
            QVERIFY(!process.waitForFinished(600));
            out += process.readAllStandardOutput();
            QVERIFY2(!out.contains("連続テストの結果"), out.constData());
        }
        ::kill(pid_t(process.processId()), signal);
        // The program must end within 10 s of the signal, on its own and not killed by it.
        QVERIFY(process.waitForFinished(10000));
        out += process.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Status 0, as every test so far got its reply.
        QVERIFY2(process.exitCode() == 0, qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n状態：途中で停止しました\n")), qPrintable(text));
        const QRegularExpressionMatch sent = QRegularExpression(QStringLiteral("\n送信：(\\d+)回　受信：(\\d+)回")).match(text);
        QVERIFY(sent.hasMatch());
        // At least two tests were sent before the signal, and fewer than the 1000 asked for.
        QVERIFY(sent.captured(1).toInt() >= 2 && sent.captured(1).toInt() < 1000);
        const QStringList rows = csvRows(readAll(csv));
        // The CSV holds exactly the tests the summary counts, the last row under the last number
        // sent.
        QCOMPARE(rows.size(), 1 + sent.captured(1).toInt());
        QVERIFY2(rows.last().startsWith(sent.captured(1) + QLatin1Char(',')), qPrintable(rows.last()));
    }

    void monitorCannotRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        // Unlike --ping, --monitor prints nothing on standard output when the name cannot be
        // found.
        QTest::newRow("name not found") << QStringList{"--monitor", "存在しない.invalid", "--count", "2"}
                                        << "存在しない.invalid";
        QTest::newRow("CSV folder missing") << QStringList{"--monitor", "127.0.0.1", "--csv", "/nonexistent/なし/x.csv"}
                                            << "CSV ファイル「/nonexistent/なし/x.csv」を書き込めません";
    }

    void monitorCannotRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        const Run run = runProgram(arguments);
        // Both cases end with status 2 before any test line is printed.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("romaris3：")) && run.err.contains(err), qPrintable(run.err));
    }

    // A name too long for any resolver: the same reason from both modes, with the input
    // echoed at most 200 characters long.
    void tooLongNameSameReason_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        // 300 one-letter labels and 299 dots make 599 characters, over the 253 a host name may
        // have.
        QTest::newRow("300 labels") << QStringList(300, QStringLiteral("a")).join(QLatin1Char('.'))
                                    << "romaris3：宛先が長すぎます（599文字）。ホスト名は253文字までです。\n";
        // A first label of 64 bytes is one over the 63 a label may have, though the whole name is
        // short.
        QTest::newRow("a label of 64 bytes") << QString(64, QLatin1Char('x')) + QStringLiteral(".test")
                                             << "romaris3：宛先の1番目のラベル（点で区切られた部分）が長すぎます（64バイト）。"
                                                "ラベルは63バイトまでです。\n";
        // 131000 characters checks that a very long argument gets the same sentence, with its
        // length.
        QTest::newRow("131,000 characters") << QString(131000, QLatin1Char('b'))
                                            << "romaris3：宛先が長すぎます（131000文字）。ホスト名は253文字までです。\n";
    }

    void tooLongNameSameReason()
    {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        const Run ping = runProgram({QStringLiteral("--ping"), address});
        const Run monitor = runProgram({QStringLiteral("--monitor"), address, QStringLiteral("--count"), QStringLiteral("1")});
        QCOMPARE(ping.status, 2);
        QCOMPARE(monitor.status, 2);
        QCOMPARE(ping.err, reason);
        QCOMPARE(monitor.err, reason);
        QCOMPARE(monitor.out, QString());
        // The report of --ping names the address as typed, cut at 200 characters.
        const QString shown = address.size() > 200 ? address.left(200) + QStringLiteral("…") : address;
        // Only the first 2000 characters of output are shown on failure, to keep the message
        // readable.
        QVERIFY2(ping.out.contains(QStringLiteral("\nテストアドレス：") + shown + QLatin1Char('\n')), qPrintable(ping.out.left(2000)));
        QVERIFY2(ping.out.endsWith(QStringLiteral("\nエラーで強制終了しました\n")), qPrintable(ping.out.left(2000)));
    }

    // A target that cannot be tested: both modes give the sentence of the one target path,
    // the connection test with its error report.
    void badTargetSameSentence_data()
    {
        QTest::addColumn<QString>("address");
        // The argument reaches the program as one word with no shell in between. The check at the
        // end shows no file was made from it.
        QTest::newRow("command substitution") << QStringLiteral("$(touch${IFS}/tmp/romaris-owned)");
        QTest::newRow("control characters") << QStringLiteral("127.0.0.1\t");
        QTest::newRow("reserved name") << QStringLiteral("ＮＯＮＥ．ＩＮＶＡＬＩＤ");
        // A link-local address whose zone names an interface that does not exist.
        QTest::newRow("zone naming no interface") << QStringLiteral("[fe80::1%nosuchif0]");
    }
    void badTargetSameSentence()
    {
        QFETCH(QString, address);
        // The reason comes from the same target check the program uses, found here in the test
        // process. A row it accepted would test nothing, hence the check for non-empty.
        const QString reason = PingTarget::fromText(address).reason;
        QVERIFY(!reason.isEmpty());
        const QString expected = QStringLiteral("romaris3：") + reason + QLatin1Char('\n');
        const Run ping = runProgram({QStringLiteral("--ping"), address});
        const Run monitor = runProgram({QStringLiteral("--monitor"), address, QStringLiteral("--count"), QStringLiteral("1")});
        QCOMPARE(ping.status, 2);
        QCOMPARE(monitor.status, 2);
        QCOMPARE(ping.err, expected);
        QCOMPARE(monitor.err, expected);
        QVERIFY2(ping.out.endsWith(QStringLiteral("\nエラーで強制終了しました\n")), qPrintable(ping.out));
        QCOMPARE(monitor.out, QString());
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/romaris-owned")));
    }

    // Input echoed in a message is cut at 200 characters and ends with "…"; shorter input
    // is echoed whole.
    void echoedInputShortened_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        // 201 copies of U+3042, one character over the 200 that are echoed whole.
        const QString long201 = QString(201, QChar(0x3042));
        // The first 200 characters, then the ellipsis.
        const QString cut = QString(200, QChar(0x3042)) + QStringLiteral("…");
        QTest::newRow("a stray word") << QStringList{QStringLiteral("--ping"), QStringLiteral("::1"), long201}
                                      << "romaris3：余分な引数「" + cut + "」があります。\n";
        // "--" and 201 characters make 203. Cut at 200, that is "--", 198 of them and "…", which
        // is cut with its ellipsis and two more characters removed.
        QTest::newRow("an unknown option") << QStringList{"--" + long201} << "romaris3：「--" + cut.chopped(3) + "…」というオプションはありません。\n";
        QTest::newRow("a bad number") << QStringList{QStringLiteral("--monitor"), QStringLiteral("::1"), QStringLiteral("--count"), long201}
                                      << "romaris3：--count の値「" + cut + "」が正しくありません。";
        // "/nonexistent/" has 13 characters, so 187 of the 201 fit within 200. cut.chopped(14)
        // leaves exactly those 187, and the ellipsis follows.
        QTest::newRow("a CSV name") << QStringList{QStringLiteral("--monitor"), QStringLiteral("::1"), QStringLiteral("--csv"),
                                                   "/nonexistent/" + long201}
                                    << "romaris3：CSV ファイル「/nonexistent/" + cut.chopped(14) + "…」を書き込めません：";
        // Exactly 200 characters are echoed whole, with no ellipsis.
        QTest::newRow("200 characters stay whole") << QStringList{QStringLiteral("--ping"), QStringLiteral("::1"), long201.left(200)}
                                                   << "romaris3：余分な引数「" + long201.left(200) + "」があります。\n";
    }

    void echoedInputShortened()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
    }

    // --csv names something that is not a regular file, or a path that cannot hold one: the
    // reason comes before any test, and what is there stays as it was.
    void csvRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo" << "名前付きパイプ（FIFO）で、普通のファイルではありません。";
        QTest::newRow("socket") << "socket" << "ソケットで、普通のファイルではありません。";
        QTest::newRow("folder") << "folder" << "フォルダーです。";
        QTest::newRow("symbolic link to a FIFO") << "link to fifo" << "名前付きパイプ（FIFO）";
        QTest::newRow("a file in the way of a folder") << "file/x.csv" << "パスの途中にフォルダーでないものがあります。";
        QTest::newRow("name too long") << "long" << "ファイル名またはパスが長すぎます。";
        QTest::newRow("folder missing") << "missing/x.csv" << "ファイルを置くフォルダーがありません。";
        QTest::newRow("folder without write permission") << "locked/x.csv" << "書き込む権限がありません。";
    }

    void csvRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // `name` is encoded before some rows move `path` below or beside it, so it always names
        // dir/target for the checks at the end.
        QString path = dir.filePath(QStringLiteral("target"));
        const QByteArray name = QFile::encodeName(path);
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == u"socket") {
            // bind leaves a socket file at the path; it stays there after the descriptor is
            // closed.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The name must fit with room for the terminating zero, which the zeroed struct
            // already holds.
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
        } else if (kind == u"link to fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0644), 0);
            // A relative link to "fifo", resolved inside the same folder.
            QVERIFY(QFile::link(QStringLiteral("fifo"), path));
        } else if (kind == u"file/x.csv") {
            QFile file(path);
            // A regular file at target, then the CSV path goes below it, so a part of the path is
            // not a folder.
            QVERIFY(file.open(QIODevice::WriteOnly));
            path += QStringLiteral("/x.csv");
        } else if (kind == u"long") {
            // A 300-character file name, longer than the 255 bytes a name may have on Linux file
            // systems.
            path = dir.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".csv"));
        } else if (kind == u"missing/x.csv") {
            path = dir.filePath(QStringLiteral("missing/x.csv"));
        } else if (kind == u"locked/x.csv") {
            if (::geteuid() == 0)
                QSKIP("root may write into any folder");
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
            // Owner may list and enter the folder but not write into it.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            path += QStringLiteral("/x.csv");
        }
        // lstat does not follow links, so a link row checks the link itself. The listing catches
        // any file the program might leave in the folder.
        struct stat before = {};
        const bool existed = ::lstat(name.constData(), &before) == 0;
        const QStringList listing = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        const Run run = runProgram({QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                    QStringLiteral("1"), QStringLiteral("--csv"), path});
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString()); // no test ran
        // The path is echoed cut at 200 characters, as in echoedInputShortened.
        const QString shown = path.size() > 200 ? path.left(200) + QStringLiteral("…") : path;
        QVERIFY2(run.err.startsWith(QStringLiteral("romaris3：CSV ファイル「%1」を書き込めません：").arg(shown) + reason),
                 qPrintable(run.err));
        // The reason is one line, and nothing else is written to standard error.
        QVERIFY(run.err.endsWith(QLatin1Char('\n')) && run.err.count(QLatin1Char('\n')) == 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), listing);
        struct stat after = {};
        // The same existence, type and inode show what was there was neither replaced nor removed.
        QCOMPARE(::lstat(name.constData(), &after) == 0, existed);
        if (existed) {
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_ino, before.st_ino);
        }
        // Gives a locked folder back its write permission so the temporary folder can be removed.
        QFile::setPermissions(dir.filePath(QStringLiteral("target")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // What --csv replaces, and how: a regular file by the complete new one, keeping its
    // mode; through a symbolic link, the file it names, and the link stays.
    void csvReplaces_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("new file") << "new";
        QTest::newRow("existing file") << "existing";
        QTest::newRow("symbolic link to a file") << "link";
        QTest::newRow("symbolic link to a file not made yet") << "dangling link";
    }

    void csvReplaces()
    {
        QFETCH(QString, kind);
        QString script = QStringLiteral("exec \"$0\" \"$@\"");
        QString why;
        const QStringList unshare = loopbackNamespace(&script, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString named = dir.filePath(QStringLiteral("結果.csv"));
        // For both link rows, the data goes to real/本体.csv and the named path is only the link.
        const QString written = kind.endsWith(u"link") ? dir.filePath(QStringLiteral("real/本体.csv")) : named;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
        // The existing and link rows start with an old file of mode 0640, so both keeping the mode
        // and dropping the old content can be checked.
        if (kind != u"new" && kind != u"dangling link") {
            QFile old(written);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old\n");
            old.close();
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        }
        // The link is relative, so it must still reach the file from the folder it is in.
        if (kind.endsWith(u"link"))
            QVERIFY(QFile::link(QStringLiteral("real/本体.csv"), named));
        const Run run = runShell(unshare, script,
                                 {QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                  QStringLiteral("2"), QStringLiteral("--interval"), QStringLiteral("200"),
                                  QStringLiteral("--csv"), named});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.err, QString());
        const QStringList rows = csvRows(readAll(written));
        // The header and two rows; nothing of "old\n" is left.
        QCOMPARE(rows.size(), 3);
        QVERIFY(readAll(written).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QFileInfo(named).isSymLink(), kind.endsWith(u"link"));
        if (kind == u"existing" || kind == u"link")
        {
            struct stat status = {};
            QCOMPARE(::stat(QFile::encodeName(written).constData(), &status), 0);
            // 07777 drops the file type bits, leaving the 0640 the old file had.
            QCOMPARE(status.st_mode & 07777, mode_t(0640));
        }
        // Nothing of the new file is left beside it.
        QCOMPARE(QDir(QFileInfo(written).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Inside a mount namespace of the test's own, with a tmpfs of its own: a full disk, a
    // device node (a copy of /dev/full, 1,7) and a read-only file system. The old file is
    // kept, a device node is never replaced, and the reason is Japanese.
    void csvInPrivateMount_data()
    {
        QTest::addColumn<QString>("setup");   // shell, in the tmpfs at $D
        QTest::addColumn<QString>("csv");     // the file --csv names, in $D
        QTest::addColumn<bool>("testsRun");   // whether the tests ran before the failure
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("check");   // shell that must succeed afterwards
        // Shell that succeeds only when old.csv still holds just "old".
        const QString oldKept = QStringLiteral("[ \"$(cat \"$D/old.csv\")\" = old ]");
        // cat fills the tmpfs until no space is left, with its error hidden. Tests run and print
        // before the CSV fails.
        QTest::newRow("full disk") << "echo old > \"$D/old.csv\"; cat /dev/zero > \"$D/filler\" 2>/dev/null; true"
                                   << "old.csv" << true << "CSV ファイル「%1」を書き込めませんでした：ディスクに空きがありません。\n" << oldKept;
        // The filler leaves at most 65536 − 60000 = 5536 bytes, so the CSV runs out of space only
        // after many tests.
        QTest::newRow("full disk, many tests") << "echo old > \"$D/old.csv\"; head -c 60000 /dev/zero > \"$D/filler\""
                                               << "old.csv" << true << "CSV ファイル「%1」を書き込めませんでした：ディスクに空きがありません。\n" << oldKept;
        // A character device numbered 1,7. The check reads its numbers back with stat and needs
        // them to still be 1,7.
        QTest::newRow("device node") << "mknod \"$D/full\" c 1 7" << "full" << false
                                     << "CSV ファイル「%1」を書き込めません：デバイスファイルで、普通のファイルではありません。"
                                     << "[ -c \"$D/full\" ] && [ \"$(stat -c %t,%T \"$D/full\")\" = 1,7 ]";
        // The tmpfs is remounted read-only by its source name after the old file is written.
        QTest::newRow("read-only file system") << "echo old > \"$D/old.csv\"; mount -o remount,ro romaris-test \"$D\""
                                               << "old.csv" << false
                                               << "CSV ファイル「%1」を書き込めません：読み込み専用のファイルシステムです。\n" << oldKept;
    }

    void csvInPrivateMount()
    {
        QFETCH(QString, setup);
        QFETCH(QString, csv);
        QFETCH(bool, testsRun);
        QFETCH(QString, reason);
        QFETCH(QString, check);
        QString why;
        const QStringList unshare = privateNamespaces(&why);
        if (unshare.isEmpty())
            QSKIP(qPrintable(why));
        // Outside root, unshare gets -r, and a mapped root may not make device nodes.
        if (csv == u"full" && ::geteuid() != 0)
            QSKIP("only root may make a device node, even in a tmpfs of its own");
        QTemporaryDir dir;
        const QString mount = dir.filePath(QStringLiteral("tmpfs"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tmpfs")));
        // 64 KiB hold a few hundred rows; the filler leaves less than that, or nothing.
        const QString script = QStringLiteral(
            "D=\"$1\"; shift; ip link set lo up && mount -t tmpfs -o size=64k romaris-test \"$D\" || exit 90\n"
            "%1\n"
            "\"$0\" \"$@\"; status=$?\n"
            "%2 || exit 91\n"
            "[ -z \"$(ls -A \"$D\" | grep romaris3)\" ] || exit 92\n"
            "exit $status\n").arg(setup, check);
        // The target inside the tmpfs that the message must name.
        const QString target = mount + QLatin1Char('/') + csv;
        // The script takes the mount point from $1 and shifts it off. It exits 90 if the tmpfs
        // cannot be set up, 91 if the check fails, and 92 if a file with romaris3 in its name is
        // left in $D. Otherwise it exits with the program's status. 300 tests at 10 ms give enough
        // rows to overflow what is left.
        const Run run = runShell(unshare, script,
                                 {mount, QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                  QStringLiteral("300"), QStringLiteral("--interval"), QStringLiteral("10"),
                                  QStringLiteral("--timeout"), QStringLiteral("500"), QStringLiteral("--csv"), target});
        // Status 2 for a CSV that could not be written; the status and standard error are shown if
        // not.
        QVERIFY2(run.status == 2, qPrintable(QString::number(run.status) + run.err));
        QVERIFY2(run.err.startsWith(QStringLiteral("romaris3：") + reason.arg(target)), qPrintable(run.err));
        // No English word "error" may leak into the Japanese reason.
        QVERIFY2(!run.err.contains(QStringLiteral("error"), Qt::CaseInsensitive), qPrintable(run.err));
        // Tests that ran are summed up even when their CSV could not be written.
        QCOMPARE(run.out.contains(QStringLiteral("\n連続テストの結果\n")), testsRun);
        // Where the CSV is refused before any test, standard output must be empty.
        if (!testsRun)
            QCOMPARE(run.out, QString());
    }

    // Started with standard input, output or error closed: no file the program opens takes
    // their place, so the CSV starts with its byte order mark and holds no printed line.
    void closedStandardDescriptors_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::newRow("all three") << "<&- >&- 2>&-";
        QTest::newRow("output") << ">&-";
        QTest::newRow("output and error") << ">&- 2>&-";
        QTest::newRow("input") << "<&-";
    }

    void closedStandardDescriptors()
    {
        QFETCH(QString, closing);
        // The redirections after exec close the descriptors for the program itself.
        QString script = QStringLiteral("exec \"$0\" \"$@\" ") + closing;
        QString why;
        const QStringList unshare = loopbackNamespace(&script, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("closed.csv"));
        const Run run = runShell(unshare, script,
                                 {QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                  QStringLiteral("3"), QStringLiteral("--interval"), QStringLiteral("200"),
                                  QStringLiteral("--csv"), csv});
        QCOMPARE(run.status, 0);
        const QByteArray bytes = readAll(csv);
        QVERIFY2(bytes.startsWith("\xEF\xBB\xBF\xE7\x95\xAA\xE5\x8F\xB7,"), bytes.left(200).constData()); // BOM, "番号,"
        const QStringList rows = csvRows(bytes);
        QCOMPARE(rows.size(), 4);
        // The rows after the header are numbered 1 to 3, so no output line got into the file.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY2(rows.at(i).startsWith(QString::number(i) + QLatin1Char(',')), qPrintable(rows.at(i)));
        QVERIFY(!bytes.contains("\xE3\x80\x80")); // no ideographic space of a printed line
        // "<&-" does not contain ">&-", so only the row closing input alone still expects the
        // summary on standard output.
        if (!closing.contains(u">&-"))
            QVERIFY2(run.out.contains(QStringLiteral("連続テストの結果")), qPrintable(run.out));
    }

    // A reader that goes away after the first line (as `| head -1` does): printing stops,
    // the run goes on to its end, the CSV is complete and the status is the run's.
    void closedOutput()
    {
        // The pipeline's status is head's, so the program's own status is written to the file
        // named by $1.
        QString script = QStringLiteral("S=\"$1\"; shift; { \"$0\" \"$@\"; echo $? > \"$S\"; } | head -1");
        QString why;
        const QStringList unshare = loopbackNamespace(&script, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("piped.csv"));
        const QString status = dir.filePath(QStringLiteral("status"));
        const Run run = runShell(unshare, script,
                                 {status, QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                  QStringLiteral("8"), QStringLiteral("--interval"), QStringLiteral("200"),
                                  QStringLiteral("--csv"), csv});
        // sh's status here is head's, so this only shows the pipeline ran; the program's status is
        // read from the file below.
        QCOMPARE(run.status, 0);
        // head passed on only the first line before going away.
        QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.out.startsWith(QStringLiteral("1　")), qPrintable(run.out));
        QCOMPARE(run.err, QString());
        // The program ended with 0 after its output was closed, not by SIGPIPE.
        QCOMPARE(readAll(status), QByteArray("0\n"));
        const QStringList rows = csvRows(readAll(csv));
        // All eight tests reached the CSV after printing stopped.
        QCOMPARE(rows.size(), 1 + 8);
        QVERIFY2(rows.last().startsWith(QStringLiteral("8,")), qPrintable(rows.last()));
    }

    // Loss on loopback in network namespaces of the test's own (nftables drops echo
    // requests and replies at random): lost tests end only after their time-out, later
    // than tests sent after them. The CSV still holds each test under its own number, in
    // the order of the numbers, with the time and result its printed line showed.
    void csvNumbersWithLoss()
    {
        // nft may be found on PATH or in /usr/sbin, which the script adds to PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty()
            && !QFileInfo::exists(QStringLiteral("/usr/sbin/nft")))
            QSKIP("nft (nftables) is not installed");
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("this machine allows no user and network namespaces");
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("loss.csv"));
        // The rule drops an ICMP or ICMPv6 packet on input when a random number mod 100 is below
        // 30, so about 30 of every 100. On loopback both the request and the reply pass the input
        // hook.
        const QString script = QStringLiteral(
            "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up || exit 90\n"
            "printf 'table inet loss {\\n chain input {\\n  type filter hook input priority 0;\\n"
            "  meta l4proto { icmp, ipv6-icmp } numgen random mod 100 < 30 drop\\n }\\n}\\n' | nft -f - || exit 91\n"
            "exec \"$0\" \"$@\"\n");
        // 80 tests 10 ms apart with a 300 ms time-out: a lost test ends about 300 ms after it was
        // sent, behind many later ones.
        const int count = 80;
        const Run run = runShell({QStringLiteral("-rn")}, script,
                                 {QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                  QString::number(count), QStringLiteral("--interval"), QStringLiteral("10"),
                                  QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("--csv"), csv});
        QVERIFY2(run.status == 0, qPrintable(QString::number(run.status) + run.err));
        // The printed lines, in the order the tests ended: number → time and result.
        QList<int> endOrder;
        QHash<int, QStringList> printed;
        // Test lines split on the ideographic space into number, time, … and result. Lines whose
        // first part is not a number, such as the summary, are skipped.
        for (const QString &line : run.out.split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QStringLiteral("　"));
            bool isNumber = false;
            const int number = parts.first().toInt(&isNumber);
            if (!isNumber || parts.size() < 3)
                continue;
            endOrder << number;
            printed.insert(number, {parts.at(1), parts.last()});
        }
        QCOMPARE(endOrder.size(), count);
        QList<int> sorted = endOrder;
        std::sort(sorted.begin(), sorted.end());
        // Sorted equal to the end order would mean no test ended late, and the CSV's order would
        // prove nothing.
        QVERIFY2(sorted != endOrder, "no test ended after a later one: the loss made no lost test");

        const QStringList rows = csvRows(readAll(csv));
        QCOMPARE(rows.size(), 1 + count);
        // Row n must hold test n, whatever order the tests ended in.
        for (int number = 1; number <= count; ++number) {
            const QStringList fields = rows.at(number).split(QLatin1Char(','));
            QCOMPARE(fields.at(0), QString::number(number));
            // Characters 11 to 22 of the date-time field must equal the time its printed line
            // showed.
            QCOMPARE(fields.at(1).mid(11, 12), printed.value(number).at(0)); // the clock time
            QCOMPARE(fields.at(6), printed.value(number).at(1));
        }
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
