// The command line's history as a user meets it: runs of --ping, --monitor and --route
// recorded (or not, with --no-history), `--history` listing them, `--history-export`
// writing the very CSV the run itself wrote, a history that cannot be opened, and two
// runs recording at once. The program runs as itself, its history in a temporary
// XDG_DATA_HOME, and its tests go to loopback or the namespace chain only.
#include "app/command_line.h"
#include "app/command_line_history.h"
#include "app/command_line_route.h"
#include "components/history/history_store.h"
#include "components/history/history_texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>

using namespace commandLine;

namespace {

// Outcome of one child process: its exit code, or -1 when it crashed or never ended normally, and
// everything it wrote on standard output and standard error, decoded as UTF-8.
struct Result {
    int code = -1;
    QString out, err;
};

// Waits up to waitMs for the process. On a timeout it kills the process, gives the kill two
// seconds, and prefixes the error text with a line saying so, so that a hung run fails with a
// readable message instead of blocking the suite.
Result finish(QProcess &process, int waitMs = 60000)
{
    Result result;
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.err = QStringLiteral("did not end\n");
    }
    // A killed or crashed process has a meaningless exit code, so anything but a normal exit is
    // reported as -1, which no test expects.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Returns an empty array when the file cannot be opened, so a missing CSV fails the size and
// content comparisons that follow.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test starts the program as a separate process against a private history folder. Most of
// them read that history back afterwards through the program's own --history or through
// history::HistoryStore directly.
class TestHistoryCommand : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lies inside m_dir, so each run of the suite starts from a fresh, empty data folder.
    QString m_data;          // XDG_DATA_HOME of the program's runs
    // Why namespaced runs must be skipped on this machine; empty means they can run.
    QString m_noNamespaces;
    // Set once the namespace probe has run, so unshare is tried at most once per test process.
    bool m_checked = false;

    // The history file the program is expected to keep under XDG_DATA_HOME; tests open, hash or
    // check it at this path.
    QString historyPath() const { return m_data + QStringLiteral("/romaris3/history.sqlite"); }

    // The system environment with the data folder redirected, plus a fixed locale and time zone so
    // the printed texts and the times in reports and CSV files do not depend on the machine.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
        return env;
    }

    // Starts with a history of its own.
    void clearHistory()
    {
        // Removing the whole folder and recreating it empty gives each test a history with no
        // earlier runs, whatever an earlier test left there.
        QDir(m_data).removeRecursively();
        QDir().mkpath(m_data);
    }

    // Probes once whether an unprivileged user plus network plus mount namespace can be created,
    // and whether the ip tool is present in /usr/sbin or /sbin. On failure it stores the reason,
    // which the namespaced tests pass to QSKIP.
    bool namespacesUsable()
    {
        if (!m_checked) {
            m_checked = true;
            QProcess probe;
            probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
            // A probe that hangs for five seconds, crashes or exits non-zero counts as unusable;
            // its standard error is kept in the skip message.
            if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                m_noNamespaces = QStringLiteral("this machine does not allow unprivileged user and network namespaces (unshare -rnm): ")
                    + QString::fromUtf8(probe.readAllStandardError()).trimmed();
            else if (QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
                m_noNamespaces = QStringLiteral("ip (iproute2) is not installed");
        }
        return m_noNamespaces.isEmpty();
    }

    // The program with only its own history: no network at all.
    void start(QProcess &process, const QStringList &arguments) const
    {
        process.setProcessEnvironment(environment());
        // ROMARIS_EXE is a path supplied to the build as a macro; the program gets no namespace,
        // so only runs that need no network, such as listing and exporting, go through here.
        process.start(QStringLiteral(ROMARIS_EXE), arguments);
    }

    // The program in network namespaces of its own whose loopback answers ICMP on the
    // datagram socket, or with the route chain of three routers (`chain`). The arguments
    // reach the program as they are, never through a shell's parsing.
    void startInNamespace(QProcess &process, bool chain, const QStringList &arguments) const
    {
        // In the script, $0 is "sh", $1 is the route chain script and the rest is the program and
        // its arguments. The chain variant runs that script to build the routers; the other brings
        // up loopback and ignores $1. Both shift it away, allow the current group to open ICMP
        // datagram sockets through ping_group_range, and exec the program so its exit code becomes
        // the child's. Exit codes 99 and 98 mark a failed setup step.
        const QString script = chain
            ? QStringLiteral("sh \"$1\" >/dev/null || exit 99; shift; "
                             "echo \"$(id -g) $(id -g)\" > /proc/sys/net/ipv4/ping_group_range || exit 98; exec \"$@\"")
            : QStringLiteral("ip link set dev lo up || exit 99; shift; "
                             "echo \"$(id -g) $(id -g)\" > /proc/sys/net/ipv4/ping_group_range || exit 98; exec \"$@\"");
        // The same environment as a plain run, so a namespaced run records into the same history
        // that a later plain --history reads.
        process.setProcessEnvironment(environment());
        // The script and every argument are separate list elements, so a target with spaces or
        // quotes reaches the program unchanged.
        process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                             QStringLiteral("sh"), QStringLiteral(ROUTE_CHAIN_SCRIPT),
                                                             QStringLiteral(ROMARIS_EXE)}
                          + arguments);
    }

    // Starts the program without namespaces and waits for it with finish's default timeout.
    Result runProgram(const QStringList &arguments)
    {
        QProcess process;
        start(process, arguments);
        return finish(process);
    }

    // Like runProgram, but inside fresh namespaces; chain selects the three-router chain instead
    // of bare loopback.
    Result runInNamespace(const QStringList &arguments, bool chain = false)
    {
        QProcess process;
        startInNamespace(process, chain, arguments);
        return finish(process);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Only the path is set here; the folder itself is created by clearHistory in each test
        // that needs it.
        m_data = m_dir.filePath(QStringLiteral("data"));
        // The store and runsWithoutAHistory open SQLite through Qt, so without this driver every
        // later test would fail for an unrelated reason.
        QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")), "Qt's SQLite driver (libqt6sql6-sqlite) is not installed");
    }

    void parsesHistoryOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // In an error row only the error column is compared, and the other columns are
        // placeholders.
        QTest::addColumn<int>("mode"); // -1: an error
        QTest::addColumn<QString>("target");
        // -1 stands for no --limit given, and run 0 for no --history-export number.
        QTest::addColumn<int>("limit");
        QTest::addColumn<qint64>("run");
        QTest::addColumn<QString>("error");
        QTest::newRow("list") << QStringList{"--history"} << int(HistoryRequest::Mode::List) << "" << -1 << qint64(0) << "";
        // A non-ASCII target and the inline --limit=5 form must both come back exactly as given.
        QTest::newRow("list, target and limit") << QStringList{"--history", "--target", "例え.テスト", "--limit=5"}
                                                << int(HistoryRequest::Mode::List) << "例え.テスト" << 5 << qint64(0) << "";
        QTest::newRow("export") << QStringList{"--history-export", "42", "--csv", "a.csv"} << int(HistoryRequest::Mode::Export)
                                << "" << -1 << qint64(42) << "";
        // The options may come in either order and in the --name=value form.
        QTest::newRow("export inline") << QStringList{"--csv=b.csv", "--history-export=7"} << int(HistoryRequest::Mode::Export)
                                       << "" << -1 << qint64(7) << "";
        QTest::newRow("export without a file") << QStringList{"--history-export", "1"} << -1 << "" << -1 << qint64(0)
                                               << "--history-export には --csv で書き出すファイルを指定してください。";
        QTest::newRow("export number zero") << QStringList{"--history-export", "0", "--csv", "a"} << -1 << "" << -1 << qint64(0)
                                            << "--history-export の値「0」が正しくありません。1～999999999の整数で指定してください。";
        QTest::newRow("export a word") << QStringList{"--history-export", "一", "--csv", "a"} << -1 << "" << -1 << qint64(0)
                                       << "--history-export の値「一」が正しくありません。1～999999999の整数で指定してください。";
        QTest::newRow("both modes") << QStringList{"--history", "--history-export", "1", "--csv", "a"} << -1 << "" << -1 << qint64(0)
                                    << "--history と --history-export は一緒に使えません。";
        QTest::newRow("list with a file") << QStringList{"--history", "--csv", "a"} << -1 << "" << -1 << qint64(0)
                                          << "--csv は --history-export と一緒に使ってください（--history は一覧を表示します）。";
        QTest::newRow("limit zero") << QStringList{"--history", "--limit", "0"} << -1 << "" << -1 << qint64(0)
                                    << "--limit の値「0」が正しくありません。1～999999999件の整数で指定してください。";
        QTest::newRow("with a test") << QStringList{"--history", "--ping", "127.0.0.1"} << -1 << "" << -1 << qint64(0)
                                     << "--history と --ping は一緒に使えません。";
        QTest::newRow("value for --history") << QStringList{"--history=all"} << -1 << "" << -1 << qint64(0)
                                             << "--history は値をとりません。";
        QTest::newRow("empty target") << QStringList{"--history", "--target", ""} << -1 << "" << -1 << qint64(0)
                                      << "--target の宛先が空です。";
        QTest::newRow("twice") << QStringList{"--history", "--limit", "1", "--limit", "2"} << -1 << "" << -1 << qint64(0)
                               << "--limit が２回以上指定されています。";
        // --no-history belongs to the test runs, so alongside --history it is an unknown option.
        QTest::newRow("unknown") << QStringList{"--history", "--no-history"} << -1 << "" << -1 << qint64(0)
                                 << "「--no-history」というオプションはありません。";
    }
    void parsesHistoryOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, target);
        QFETCH(int, limit);
        QFETCH(qint64, run);
        QFETCH(QString, error);
        // Every row, including the bad ones, must be recognised as a history request, so that its
        // error comes from parseHistory rather than from the normal parser.
        QVERIFY(asksForHistory(arguments));
        const HistoryRequest request = parseHistory(arguments);
        QCOMPARE(request.error, error);
        // An error row has only its message to check.
        if (mode < 0)
            return;
        QCOMPARE(int(request.mode), mode);
        QCOMPARE(request.target, target);
        QCOMPARE(request.limit, limit);
        QCOMPARE(request.run, run);
    }

    // --no-history is a flag of the three runs; --help and --version still win.
    void parsesNoHistory()
    {
        // Recording is on by default and switched off only by the flag, in either position and for
        // --monitor and --route as well as --ping.
        QVERIFY(parse({"--ping", "127.0.0.1"}).recordHistory);
        QVERIFY(!parse({"--ping", "127.0.0.1", "--no-history"}).recordHistory);
        QVERIFY(!parse({"--no-history", "--monitor", "::1", "--count", "3"}).recordHistory);
        QCOMPARE(parse({"--ping", "127.0.0.1", "--no-history=yes"}).error, QStringLiteral("--no-history は値をとりません。"));
        QVERIFY(!parseRoute({"--route", "198.18.0.2", "--no-history"}).recordHistory);
        QVERIFY(parseRoute({"--route", "198.18.0.2"}).recordHistory);
        // With --help the request is not treated as a history request, so help is printed instead.
        // A ping carrying --no-history is not one either.
        QVERIFY(!asksForHistory({"--history", "--help"}));
        QVERIFY(!asksForHistory({"--ping", "127.0.0.1", "--no-history"}));
        QVERIFY(usageText(QStringLiteral("romaris3")).contains(QStringLiteral("--history-export 番号 --csv ファイル")));
    }

    // The list: one line per run, newest first, each starting with its number, as the
    // history's own texts write it; filtered by target and limited. A history never
    // recorded lists nothing and makes no file.
    void listsRuns()
    {
        // An empty history is listed as nothing with exit code 0, and listing must not create the
        // file.
        clearHistory();
        Result result = runProgram({QStringLiteral("--history")});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, QString());
        QVERIFY(!QFile::exists(historyPath()));

        // A fixed instant in a +9 hour zone; each run begins one minute after the previous one.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1765600000123, QTimeZone(9 * 3600));
        // The middle target holds SQL syntax; it must be stored and listed as plain text, and
        // later it is the one found by a text filter.
        const QStringList targets{QStringLiteral("127.0.0.1"), QStringLiteral("'; DROP TABLE runs; --"), QStringLiteral("::1")};
        QList<history::RunInfo> made;
        {
            // The store lives in this block, so it is closed before the program opens the same
            // file.
            history::HistoryStore store;
            QVERIFY2(store.open(historyPath()), qPrintable(store.lastMessage()));
            for (qsizetype i = 0; i < targets.size(); ++i) {
                // i = 0, 1, 2 give kinds 1, 2, 3, one run of each.
                const history::Kind kind = history::Kind(int(i % 3) + 1);
                const qint64 id = store.beginRun(kind, targets.at(i), start.addSecs(60 * i), {});
                history::RunInfo final;
                // For i = 1 this records sent 20 and received 18, so each run's numbers differ
                // from the others.
                final.sent = 10 * (i + 1);
                final.received = 9 * (i + 1);
                final.lossPercent = 10;
                final.meanUs = 1234;
                store.endRun(id, final);
                // Prepending keeps made newest first, the order the list prints.
                made.prepend(*store.run(id));
            }
        }
        result = runProgram({QStringLiteral("--history")});
        QCOMPARE(result.code, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QStringList expected;
        // The expected lines are built with history::listLine, so the comparison checks the order,
        // filtering and limit, not the exact wording.
        for (const history::RunInfo &run : made)
            expected << history::listLine(run, run.target);
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        // made.first() is the run with i = 2, kind 3, and its line must start with its number
        // followed by the route-test label and the start day written out.
        QVERIFY(result.out.startsWith(QString::number(made.first().id) + QStringLiteral("　経路テスト　令和7年12月13日土曜日")));

        result = runProgram({QStringLiteral("--history"), QStringLiteral("--target"), QStringLiteral("DROP TABLE")});
        // With made newest first, index 1 is the run whose target contains "DROP TABLE", so the
        // filter matches part of a target.
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{expected.at(1)});
        result = runProgram({QStringLiteral("--history"), QStringLiteral("--limit"), QStringLiteral("2")});
        // A limit of 2 keeps the two newest lines.
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected.mid(0, 2));
        result = runProgram({QStringLiteral("--history"), QStringLiteral("--target"), QStringLiteral("nowhere")});
        // A filter that matches nothing still exits 0 and prints nothing.
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, QString());

        // A run that is not there, a file that cannot be written, a bad option.
        result = runProgram({QStringLiteral("--history-export"), QStringLiteral("999"), QStringLiteral("--csv"),
                             m_dir.filePath(QStringLiteral("none.csv"))});
        // A run number that is not in the history gives exit code 1 and one message line, and no
        // CSV file is created.
        QCOMPARE(result.code, 1);
        QCOMPARE(result.err, QStringLiteral("romaris3：番号 999 の実行は履歴にありません。\n"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.csv"))));
        // Naming a folder as the CSV target gives exit code 2 and a message saying the path is a
        // folder.
        result = runProgram({QStringLiteral("--history-export"), QString::number(made.first().id), QStringLiteral("--csv"), m_dir.path()});
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.contains(QStringLiteral("フォルダーです")), qPrintable(result.err));
        // A missing option value gives exit code 2, the message, and then the usage text.
        result = runProgram({QStringLiteral("--history"), QStringLiteral("--limit")});
        QCOMPARE(result.code, 2);
        QVERIFY(result.err.startsWith(QStringLiteral("romaris3：--limit のあとに値がありません。\n使い方：romaris3 --history")));
    }

    // Each run of the command line is recorded; its export is the very CSV the run wrote
    // itself, byte for byte; --no-history records nothing.
    void recordsAndExportsRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("chain");
        QTest::addColumn<QString>("kind");
        // The label the list prints in its second field.
        QTest::addColumn<int>("tests");
        // How many tests the run makes: the count times the number of targets, for example 8 × 2 =
        // 16. The route row uses 0, which skips the line-count checks.
        QTest::addColumn<QString>("listed"); // the target as the list shows it
        QTest::newRow("monitor") << QStringList{"--monitor", "127.0.0.1", "--count", "30", "--interval", "10"} << false
                                 << "連続テスト" << 30 << "127.0.0.1";
        QTest::newRow("monitor ::1, bracketed") << QStringList{"--monitor", "[::1]", "--count", "5", "--interval", "10"} << false
                                               << "連続テスト" << 5 << "::1";
        // Two targets in one comma-separated word are listed as typed, brackets included.
        QTest::newRow("monitor of two targets") << QStringList{"--monitor", "127.0.0.1,[::1]", "--count", "8", "--interval", "10"}
                                               << false << "連続テスト" << 16 << "127.0.0.1,[::1]";
        // Two targets given as separate words are listed joined by one space.
        QTest::newRow("monitor of two words") << QStringList{"--monitor", "127.0.0.1", "::1", "--count", "4", "--interval", "20"}
                                             << false << "連続テスト" << 8 << "127.0.0.1 ::1";
        // The route row runs through the three-router chain; the timeout and hop limit keep the
        // run short.
        QTest::newRow("route") << QStringList{"--route", "198.18.0.2", "--count", "2", "--interval", "200", "--timeout", "500",
                                              "--max-hops", "10"}
                               << true << "経路テスト" << 0 << "198.18.0.2";
    }
    void recordsAndExportsRuns()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, chain);
        QFETCH(QString, kind);
        QFETCH(int, tests);
        QFETCH(QString, listed);
        // Every row needs a namespace, so the whole test is skipped with the stored reason when
        // namespaces cannot be used.
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
        clearHistory();
        const QString own = m_dir.filePath(QStringLiteral("own.csv"));
        const QString exported = m_dir.filePath(QStringLiteral("exported.csv"));
        // Stale files from an earlier row would make the byte comparisons pass or fail for the
        // wrong reason.
        QFile::remove(own);
        QFile::remove(exported);

        // The run writes its own CSV, which is the reference the export is compared with.
        Result result = runInNamespace(arguments + QStringList{QStringLiteral("--csv"), own}, chain);
        QVERIFY2(result.code == 0, qPrintable(QString::number(result.code) + QLatin1Char('\n') + result.out + result.err));
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        result = runProgram({QStringLiteral("--history")});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        // Fields of a list line are separated by full-width spaces: 0 is the run number, 1 the
        // kind label, 3 the target as listed and 4 the number of tests.
        const QStringList fields = lines.first().split(QStringLiteral("　"));
        QCOMPARE(fields.value(1), kind);
        QCOMPARE(fields.value(3), listed);
        const QString number = fields.value(0);

        result = runProgram({QStringLiteral("--history-export"), number, QStringLiteral("--csv"), exported});
        QVERIFY2(result.code == 0, qPrintable(result.err));
        const QByteArray ownBytes = fileBytes(own);
        // More than three bytes means more than a byte-order mark, so the run really wrote
        // something.
        QVERIFY(ownBytes.size() > 3);
        // A comma or a space in the listed target means the run had several targets.
        const bool several = listed.contains(QLatin1Char(',')) || listed.contains(QLatin1Char(' '));
        if (!several) {
            QCOMPARE(fileBytes(exported), ownBytes);
        } else {
            // Several targets: the run's CSV lists its tests as they ended, the history's as they
            // were sent; the same lines, each with its own target.
            const auto lines = [](const QByteArray &bytes) {
                QStringList list = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
                // Element 0, which holds the byte-order mark and the header, stays in place; the
                // test lines are sorted so that two files listing the same lines in different
                // orders compare equal.
                std::sort(list.begin() + 1, list.end());
                return list;
            };
            const QByteArray exportedBytes = fileBytes(exported);
            QVERIFY(exportedBytes.startsWith("\xEF\xBB\xBF"));
            QCOMPARE(lines(exportedBytes), lines(ownBytes));
            // A reply line repeats the address in its target and reply-address columns, so each
            // target's address pair appears once per test to it: with 16 tests over two targets, 8
            // each.
            QCOMPARE(QString::fromUtf8(exportedBytes).count(QStringLiteral(",::1,::1,")), tests / 2);
            QCOMPARE(QString::fromUtf8(exportedBytes).count(QStringLiteral(",127.0.0.1,127.0.0.1,")), tests / 2);
        }
        if (tests) {
            // A header line plus one CRLF-ended line per test, for example 30 tests give 31.
            QCOMPARE(QString::fromUtf8(ownBytes).count(QStringLiteral("\r\n")), tests + 1);
            QCOMPARE(fields.value(4), QString::number(tests));
        }

        // Once more without recording: the history keeps its one run.
        result = runInNamespace(arguments + QStringList{QStringLiteral("--no-history")}, chain);
        QCOMPARE(result.code, 0);
        result = runProgram({QStringLiteral("--history")});
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);
    }

    // One connection test: its report as printed, its outcome and response time.
    void recordsASingleTest_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("received");
        // A loopback ping exits 0 with one reply. A name under .invalid cannot be resolved, exits
        // with 2 and has nothing received.
        QTest::newRow("reply") << "127.0.0.1" << 0 << 1;
        QTest::newRow("a name that does not exist") << "存在しない.invalid" << 2 << 0;
    }
    void recordsASingleTest()
    {
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(int, received);
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
        clearHistory();
        // The ping runs in a namespace, and its history is then read directly through the store.
        const Result result = runInNamespace({QStringLiteral("--ping"), target});
        QVERIFY2(result.code == code, qPrintable(result.out + result.err));
        history::HistoryStore store;
        QVERIFY(store.open(historyPath()));
        const QList<history::RunInfo> runs = store.runs();
        QCOMPARE(runs.size(), 1);
        const history::RunInfo &run = runs.first();
        QCOMPARE(run.kind, history::Kind::Single);
        QCOMPARE(run.target, target);
        QCOMPARE(run.received, qint64(received));
        QString report = run.reportText;
        // The stored report uses CRLF line ends; converted to LF and with the final newline added
        // it must equal what the run printed.
        report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(report + QLatin1Char('\n'), result.out);
        const QList<history::TestRow> tests = store.tests(run.id);
        QCOMPARE(tests.size(), 1);
        // Its CSV is the repeated test's layout with its one test.
        const QString csvPath = m_dir.filePath(QStringLiteral("single.csv"));
        const Result exported = runProgram({QStringLiteral("--history-export"), QString::number(run.id), QStringLiteral("--csv"), csvPath});
        QVERIFY2(exported.code == 0, qPrintable(exported.err));
        const QByteArray bytes = fileBytes(csvPath);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // mid(3) drops the byte-order mark checked above; SkipEmptyParts drops the empty piece
        // after the last CRLF, leaving header and test.
        const QStringList csv = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(csv.size(), 2);
        QCOMPARE(csv.at(0), QStringLiteral("番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果"));
        // The single test is numbered 1, as in a repeated test's CSV.
        QVERIFY2(csv.at(1).startsWith(QStringLiteral("1,")), qPrintable(csv.at(1)));
        // A reply row ends with the TTL column and the reply label; an error row ends with the
        // error label followed by the stored reason.
        QVERIFY2(csv.at(1).endsWith(received ? QStringLiteral(",64,応答あり") : QStringLiteral("エラー：") + tests.first().reason),
                 qPrintable(csv.at(1)));
        if (received) {
            QCOMPARE(tests.first().outcome, history::Outcome::Reply);
            QCOMPARE(tests.first().replier, QStringLiteral("127.0.0.1"));
            // Zero microseconds is allowed, since a loopback reply can be that fast.
            QVERIFY(tests.first().microseconds >= 0);
            QVERIFY(tests.first().ttl > 0);
        } else {
            QCOMPARE(tests.first().outcome, history::Outcome::Error);
            QVERIFY(!tests.first().reason.isEmpty());
        }
    }

    // A history that cannot be opened (here a newer program's file) leaves the run as it
    // was, with one sentence on standard error, and the file untouched.
    void runsWithoutAHistory()
    {
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
        clearHistory();
        // The history folder must exist before SQLite can create the file in it.
        QDir().mkpath(QFileInfo(historyPath()).absolutePath());
        {
            // A separately named connection, so it cannot clash with any default connection in
            // this process.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(historyPath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // A schema_version table holding 9, which the program must reject as written by a
            // newer program.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE schema_version(version INTEGER NOT NULL)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO schema_version VALUES(9)")));
            db.close();
        }
        // The QSqlDatabase handle went out of scope with the block above; removing the connection
        // only after that avoids Qt's warning about a connection still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        // A hash of the file before the run, compared afterwards to show the program did not write
        // to it.
        const QByteArray before = QCryptographicHash::hash(fileBytes(historyPath()), QCryptographicHash::Sha256);
        const Result result = runInNamespace({QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                              QStringLiteral("3"), QStringLiteral("--interval"), QStringLiteral("10")});
        QVERIFY2(result.code == 0, qPrintable(result.out + result.err));
        // The monitor still runs and prints its results, with exit code 0.
        QVERIFY(result.out.contains(QStringLiteral("連続テストの結果")));
        // Exactly one line on standard error: the message naming the file and the format number 9.
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("romaris3：履歴のファイル「")), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("新しいロマリスの形式（9）")), qPrintable(result.err));
        QCOMPARE(QCryptographicHash::hash(fileBytes(historyPath()), QCryptographicHash::Sha256), before);
        const Result listed = runProgram({QStringLiteral("--history")});
        // Listing, unlike a test run, cannot go on without the history, so it fails with exit code
        // 2 and the same reason.
        QCOMPARE(listed.code, 2);
        QVERIFY(listed.err.contains(QStringLiteral("新しいロマリスの形式（9）")));
    }

    // Two repeated tests record into one history at once, from two processes: neither
    // says a word on standard error, and both runs are whole.
    void twoRunsAtOnce()
    {
        if (!namespacesUsable())
            QSKIP(qPrintable(m_noNamespaces));
        clearHistory();
        // A long run keeps both processes recording at the same time.
        const QStringList arguments{QStringLiteral("--monitor"), QStringLiteral("127.0.0.1"), QStringLiteral("--count"),
                                    QStringLiteral("300"), QStringLiteral("--interval"), QStringLiteral("10")};
        QProcess first, second;
        // Both are started before either is waited for, so their runs overlap; each finish call
        // then waits up to the default 60 seconds.
        startInNamespace(first, false, arguments);
        startInNamespace(second, false, arguments);
        const Result a = finish(first), b = finish(second);
        // Any warning on standard error, such as a failed write to the shared file, fails the
        // test.
        QVERIFY2(a.code == 0 && a.err.isEmpty(), qPrintable(a.err));
        QVERIFY2(b.code == 0 && b.err.isEmpty(), qPrintable(b.err));
        history::HistoryStore store;
        QVERIFY(store.open(historyPath()));
        const QList<history::RunInfo> runs = store.runs();
        QCOMPARE(runs.size(), 2);
        for (const history::RunInfo &run : runs) {
            // Each run must have all 300 tests sent and stored, and an end time, so neither
            // process lost rows or left its run unfinished.
            QCOMPARE(run.sent, 300);
            QCOMPARE(store.tests(run.id).size(), 300);
            QVERIFY(run.endedAt.isValid());
        }
    }
};

// Runs the tests with a QCoreApplication, since no window is needed.
QTEST_GUILESS_MAIN(TestHistoryCommand)
#include "test_history_command.moc"
