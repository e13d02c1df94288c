// `romaris3 --route` as a user runs it: over the namespace chain, with bad input and bad
// options, stopped by Ctrl+C, and with its CSV file.
#include "route_chain_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

class TestRouteCommand : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Starts the program inside namespaces of its own that hold the chain (the scenario's
    // words passed to the script); the arguments reach the program as they are, never
    // through a shell's parsing.
    static void startInChain(QProcess &process, const QStringList &scenario, const QStringList &arguments)
    {
        const QString script = QStringLiteral(
            "chain=$1; words=$2; shift 2; sh \"$chain\" $words >/dev/null || exit 99; "
            "echo \"$(id -g) $(id -g)\" > /proc/sys/net/ipv4/ping_group_range || exit 98; exec \"$@\"");
        process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                             QStringLiteral("sh"), QStringLiteral(ROUTE_CHAIN_SCRIPT),
                                                             scenario.join(QLatin1Char(' ')), QStringLiteral(ROMARIS_EXE)}
                          + arguments);
    }

    struct Result {
        int code = -1;
        QString out, err;
    };

    static Result finish(QProcess &process, int waitMs = 30000)
    {
        Result result;
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished(2000);
            result.err = QStringLiteral("did not end");
            return result;
        }
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err += QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    // The table at the end, the exit status, and the CSV beside it.
    void traces_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("rows"); // the CSV's lines after its header
        QTest::addColumn<QString>("interval");
        QTest::newRow("v4") << QString() << QStringLiteral("198.18.0.2") << 0
                            << QStringList{QStringLiteral("1,192.0.2.2,"), QStringLiteral("2,192.0.2.6,"),
                                           QStringLiteral("3,192.0.2.10,"), QStringLiteral("4,198.18.0.2,")}
                            << QStringLiteral("200");
        // Shorter than the datagram socket allows: the rounds go through the ICMP helper.
        QTest::newRow("v4 at the helper's interval") << QString() << QStringLiteral("198.18.0.2") << 0
                            << QStringList{QStringLiteral("1,192.0.2.2,"), QStringLiteral("2,192.0.2.6,"),
                                           QStringLiteral("3,192.0.2.10,"), QStringLiteral("4,198.18.0.2,")}
                            << QStringLiteral("10");
        QTest::newRow("v6 bracketed, full-width") << QString() << QStringLiteral("［２００１:ｄｂ８:ｄ::２］") << 0
                            << QStringList{QStringLiteral("1,2001:db8:a::2,"), QStringLiteral("2,2001:db8:b::2,"),
                                           QStringLiteral("3,2001:db8:c::2,"), QStringLiteral("4,2001:db8:d::2,")}
                            << QStringLiteral("200");
        QTest::newRow("silent hop") << QStringLiteral("silent") << QStringLiteral("198.18.0.2") << 0
                            << QStringList{QStringLiteral("1,192.0.2.2,"), QStringLiteral("2,,,2,0,100.0,,,,,"),
                                           QStringLiteral("3,192.0.2.10,"), QStringLiteral("4,198.18.0.2,")}
                            << QStringLiteral("200");
        QTest::newRow("unreachable") << QStringLiteral("unreachable") << QStringLiteral("198.18.0.2") << 1
                            << QStringList{QStringLiteral("1,192.0.2.2,"), QStringLiteral("2,192.0.2.6,"),
                                           QStringLiteral("3,192.0.2.10,")}
                            << QStringLiteral("200");
    }
    void traces()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QStringList, rows);
        QFETCH(QString, interval);
        SKIP_WITHOUT_ROUTE_CHAIN();
        const QString csvPath = m_dir.filePath(QStringLiteral("route.csv"));
        QFile::remove(csvPath);
        QProcess process;
        startInChain(process, scenario.isEmpty() ? QStringList{} : QStringList{scenario},
                     {QStringLiteral("--route"), target, QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--interval"),
                      interval, QStringLiteral("--timeout"), QStringLiteral("500"), QStringLiteral("--max-hops"),
                      QStringLiteral("10"), QStringLiteral("--csv"), csvPath});
        const Result result = finish(process);
        QVERIFY2(result.code == code, qPrintable(QString::number(result.code) + QLatin1Char('\n') + result.out + result.err));
        QVERIFY(result.out.startsWith(QStringLiteral("経路テストの結果\n")));
        QVERIFY(!result.out.contains(QLatin1Char('\r')));
        if (code == 1)
            QVERIFY2(result.out.contains(QStringLiteral("経路：中継 3 で終わりました：ホストに到達できません")), qPrintable(result.out));
        else
            QVERIFY2(result.out.contains(QStringLiteral("中継数：4　初期TTL：64（応答TTL 61 ＋ 手前の中継 3、通常の初期値 64）")), qPrintable(result.out));
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("中継,応答アドレス,名前,送信,受信,損失率,最新ミリ秒,平均ミリ秒,最良ミリ秒,最悪ミリ秒,標準偏差ミリ秒"));
        QCOMPARE(lines.size(), rows.size() + 1);
        for (qsizetype i = 0; i < rows.size(); ++i)
            QVERIFY2(lines.at(i + 1).startsWith(rows.at(i)), qPrintable(lines.at(i + 1)));
    }

    // Whether the process is the program itself, with a handler of its own for SIGINT.
    static bool catchesInterrupt(qint64 pid)
    {
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);
        if (QFileInfo(proc + QStringLiteral("exe")).symLinkTarget().section(QLatin1Char('/'), -1) != QLatin1String("romaris3"))
            return false;
        QFile status(proc + QStringLiteral("status"));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:")) {
                bool ok = false;
                const quint64 caught = line.mid(7).trimmed().toULongLong(&ok, 16);
                return ok && (caught & (quint64(1) << (SIGINT - 1)));
            }
        }
        return false;
    }

    // Ctrl+C ends a long trace at once with the report so far.
    void interrupted()
    {
        SKIP_WITHOUT_ROUTE_CHAIN();
        QProcess process;
        startInChain(process, {}, {QStringLiteral("--route"), QStringLiteral("198.18.0.2"), QStringLiteral("--count"),
                                   QStringLiteral("1000"), QStringLiteral("--interval"), QStringLiteral("200")});
        QVERIFY(process.waitForStarted());
        // The chain takes a moment to build, longer on a busy machine; unshare and the shell
        // then hand their process over to the program (exec), which takes Ctrl+C as its own.
        const qint64 pid = process.processId();
        QTRY_VERIFY_WITH_TIMEOUT(catchesInterrupt(pid), 30000);
        // A round or more; the trace then runs for 200 s unless stopped.
        QTest::qWait(1000);
        ::kill(pid_t(pid), SIGINT);
        const Result result = finish(process, 10000);
        QVERIFY2(result.code == 0, qPrintable(QString::number(result.code) + QLatin1Char('\n') + result.out + result.err));
        QVERIFY2(result.out.contains(QStringLiteral("状態：途中で停止しました")), qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("   4  198.18.0.2")));
    }

    // Arguments and targets that cannot be traced: status 2 and one clear sentence,
    // without any network needed.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("setup"); // "no helper": namespaces of its own where only the datagram socket serves
        QTest::newRow("unspecified") << QStringList{QStringLiteral("--route"), QStringLiteral("::")}
                                     << QStringLiteral("romaris3：「::」は宛先を指さないアドレス（未指定アドレス）なので、経路を調べられません。\n") << QString();
        QTest::newRow("invalid name") << QStringList{QStringLiteral("--route"), QStringLiteral("a.invalid")}
                                      << QStringLiteral("romaris3：ホスト名「a.invalid」は存在しない名前のために予約されています。\n") << QString();
        QTest::newRow("shell text") << QStringList{QStringLiteral("--route"), QStringLiteral("`touch x`")}
                                    << QStringLiteral("romaris3：「`touch x`」はアドレスにもホスト名にも使えない文字列です。\n") << QString();
        QTest::newRow("too many hops") << QStringList{QStringLiteral("--route"), QStringLiteral("127.0.0.1"), QStringLiteral("--max-hops"), QStringLiteral("65")}
                                       << QStringLiteral("romaris3：--max-hops の値「65」が正しくありません。1～64の整数で指定してください。\n") << QString();
        QTest::newRow("with --ping") << QStringList{QStringLiteral("--route"), QStringLiteral("127.0.0.1"), QStringLiteral("--ping"), QStringLiteral("127.0.0.1")}
                                     << QStringLiteral("romaris3：--route と --ping は一緒に使えません。\n") << QString();
        QTest::newRow("no target") << QStringList{QStringLiteral("--route")}
                                   << QStringLiteral("romaris3：--route のあとに宛先（ホスト名またはＩＰアドレス）がありません。\n") << QString();
        QTest::newRow("csv to a device") << QStringList{QStringLiteral("--route"), QStringLiteral("127.0.0.1"), QStringLiteral("--csv"), QStringLiteral("/dev/null")}
                                         << QStringLiteral("romaris3：CSV ファイル「/dev/null」を書き込めません：") << QString();
        QTest::newRow("interval below the datagram socket's") << QStringList{QStringLiteral("--route"), QStringLiteral("127.0.0.1"), QStringLiteral("--interval"), QStringLiteral("50")}
                                  << QStringLiteral("romaris3：--interval は 200 ミリ秒以上にしてください（この利用者には ICMP ヘルパーが使えないため、データグラムソケットで送ります）。\n"
                                                    "使い方：romaris3 --route 宛先 [--count 回数] [--max-hops 数] [--interval ミリ秒] [--timeout ミリ秒] [--csv ファイル] [--no-history]\n")
                                  << QStringLiteral("no helper");
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(QString, setup);
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        if (setup.isEmpty()) {
            process.start(QStringLiteral(ROMARIS_EXE), arguments);
        } else {
            SKIP_WITHOUT_ROUTE_CHAIN();
            // The datagram socket allowed to this group, and no ICMP helper beside the program.
            const QString script = QStringLiteral(
                "helper=$1; shift; mount --bind /dev/null \"$helper\" || exit 97; "
                "echo \"$(id -g) $(id -g)\" > /proc/sys/net/ipv4/ping_group_range || exit 98; exec \"$@\"");
            const QString helper = QFileInfo(QStringLiteral(ROMARIS_EXE)).absolutePath() + QStringLiteral("/romaris3-icmp");
            process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                                 QStringLiteral("sh"), helper, QStringLiteral(ROMARIS_EXE)}
                              + arguments);
        }
        const Result result = finish(process, 10000);
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    }
};

QTEST_GUILESS_MAIN(TestRouteCommand)
#include "test_route_command.moc"
