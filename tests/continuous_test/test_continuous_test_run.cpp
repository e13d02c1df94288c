// The repeated-test engine on the real ping control, on 127.0.0.1 and ::1 only.
#include "components/continuous_test/continuous_test_run.h"
#include "components/ping/icmp_ping_control.h"
#include "components/ping/ping_target.h"
#include "support/loopback_checks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QtTest>

#include <set>

#include <time.h>

using namespace continuous_test;

namespace {

using Pairs = QList<QPair<int, int>>;

// Everything a run said, in order.
struct Recorder {
    QList<TestResult> tests;
    int finished = 0;
    int testsAfterFinish = 0;

    void attach(ContinuousTestRun &run)
    {
        QObject::connect(&run, &ContinuousTestRun::testEnded, &run, [this](const TestResult &r) {
            if (finished)
                ++testsAfterFinish;
            tests << r;
        });
        QObject::connect(&run, &ContinuousTestRun::finished, &run, [this] { ++finished; });
    }
};

// A control whose tests end only when the test says so, in any order; it sends nothing.
class HeldPingControl final : public NumberedPingControl {
public:
    quint64 started = 0;
    int Timeout() const override { return 1000; }
    QString Version() const override { return QStringLiteral("held"); }
    void StartTest(const QString &) override { startNumberedTest(QString()); }
    quint64 startNumberedTest(const QString &) override { return ++started; }
    quint64 requestsSent() const override { return started; }
    QString lastSentAddress() const override { return QStringLiteral("127.0.0.1"); }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }
    // Test 1 went unanswered; every other got a reply whose time is its number.
    void end(quint64 test)
    {
        if (test == 1)
            Q_EMIT TestOutcome(test, 1, QString(), -1, -1, QString());
        else
            Q_EMIT TestOutcome(test, 0, QStringLiteral("127.0.0.1"), 64, qint64(test) * 1000, QString());
    }
};

// A control that answers every test at once with a reply (or, made to fail, sends nothing and
// fails its first test), and notes which control sent when.
class AnsweringPingControl final : public NumberedPingControl {
public:
    AnsweringPingControl(int lane, std::vector<std::pair<int, qint64>> *sends, bool sendsNothing)
        : m_lane(lane), m_sends(sends), m_sendsNothing(sendsNothing) {}
    int Timeout() const override { return 1000; }
    QString Version() const override { return QStringLiteral("answering"); }
    void StartTest(const QString &) override { startNumberedTest(QString()); }
    quint64 startNumberedTest(const QString &) override
    {
        const quint64 id = ++m_started;
        QElapsedTimer now;
        now.start();
        m_sends->push_back({m_lane, now.msecsSinceReference()});
        QTimer::singleShot(0, this, [this, id] {
            if (m_sendsNothing)
                Q_EMIT TestOutcome(id, 3, QString(), -1, -1, QStringLiteral("名前を解決できませんでした。"));
            else
                Q_EMIT TestOutcome(id, 0, QStringLiteral("127.0.0.%1").arg(m_lane + 1), 64, 100, QString());
        });
        return id;
    }
    quint64 requestsSent() const override { return m_sendsNothing ? 0 : m_started; }
    QString lastSentAddress() const override { return QStringLiteral("127.0.0.%1").arg(m_lane + 1); }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }

private:
    int m_lane;
    std::vector<std::pair<int, qint64>> *m_sends;
    bool m_sendsNothing;
    quint64 m_started = 0;
};

// Makes answering controls, counting them in `made`; the one made as number `failing`
// (from 0) sends nothing.
ContinuousTestRun::ControlFactory answering(int &made, std::vector<std::pair<int, qint64>> &sends, int failing = -1)
{
    return [&made, &sends, failing](int) {
        const int lane = made++;
        return std::unique_ptr<NumberedPingControl>(std::make_unique<AnsweringPingControl>(lane, &sends, lane == failing));
    };
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

class TestContinuousTestRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A program that runs the engine loads no window library.
    void loadsNoWindowLibrary()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray text = maps.readAll();
        QVERIFY(text.contains("libQt6Core"));
        QVERIFY2(!text.contains("libQt6Gui") && !text.contains("libQt6Widgets"), "a window library is loaded");
    }

    // The ICMP helper allows 10 ms, datagram sockets 200 ms; the run tells which it would use.
    // Where this process may open a raw socket (root), the helper it starts may too.
    void minimumInterval()
    {
        ContinuousTestRun run;
        const NumberedPingControl::SocketKind kind = run.socketKind();
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw >= 0) {
            ::close(raw);
            QCOMPARE(kind, NumberedPingControl::SocketKind::Raw);
            QCOMPARE(run.minimumIntervalMs(), 10);
        } else {
            QVERIFY(kind != NumberedPingControl::SocketKind::Raw);
            QCOMPARE(run.minimumIntervalMs(), 200);
        }
        QCOMPARE(ContinuousTestRun::minimumIntervalMs(NumberedPingControl::SocketKind::Raw), 10);
        QCOMPARE(ContinuousTestRun::minimumIntervalMs(NumberedPingControl::SocketKind::Datagram), 200);
        QCOMPARE(ContinuousTestRun::minimumIntervalMs(NumberedPingControl::SocketKind::None), 200);
    }

    void loopbackRun_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("IPv6") << "::1" << "::1";
        QTest::newRow("IPv6 in brackets") << "[::1]" << "::1";
        // A name may resolve to either loopback: a stock Debian maps localhost to ::1 too.
        QTest::newRow("name") << "localhost" << "";
        QTest::newRow("full-width address") << "１２７．０．０．１" << "127.0.0.1";
    }
    void loopbackRun()
    {
        QFETCH(QString, target);
        QFETCH(QString, address);
        if (address.contains(QLatin1Char(':')) && !hasIpv6Loopback())
            QSKIP("this machine has no IPv6 on loopback");
        REQUIRE_ICMP();
        ContinuousTestRun run;
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(run.start({target, 6, 1, 2000})); // the interval comes up to the minimum
        QCOMPARE(run.settings().intervalMs, run.minimumIntervalMs());
        QVERIFY(run.isRunning());
        QCOMPARE(run.stateSentence(), QStringLiteral("連続テストを実行しています。"));
        QVERIFY(!run.start({target, 6, 1, 2000})); // one run at a time
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 10000);
        QCOMPARE(run.state(), ContinuousTestRun::State::Finished);
        QCOMPARE(run.stateSentence(), QStringLiteral("連続テストが終わりました。"));
        if (address.isEmpty()) {
            QVERIFY2(run.address() == QStringLiteral("127.0.0.1") || run.address() == QStringLiteral("::1"),
                     qPrintable(run.address()));
            address = run.address();
        }
        QCOMPARE(run.address(), address);

        QCOMPARE(recorder.tests.size(), 6);
        std::set<int> numbers;
        for (const TestResult &r : recorder.tests) {
            numbers.insert(r.number);
            QCOMPARE(r.outcome, Outcome::Reply);
            QCOMPARE(r.replier, address);
            QCOMPARE(r.ttl, 64);
            QVERIFY2(r.microseconds >= 0 && r.microseconds < 500000, qPrintable(QString::number(r.microseconds)));
            QVERIFY(r.sentAt >= run.startedAt() && r.sentAt <= run.endedAt());
        }
        QCOMPARE(numbers, (std::set<int>{1, 2, 3, 4, 5, 6}));
        // Tests go out one interval apart.
        const qint64 span = run.test(5).sentAt.toMSecsSinceEpoch() - run.test(0).sentAt.toMSecsSinceEpoch();
        QVERIFY2(span >= 5 * run.settings().intervalMs - 5, qPrintable(QString::number(span)));

        const ContinuousTestStatistics &s = run.statistics();
        QCOMPARE(s.sent(), 6);
        QCOMPARE(s.received(), 6);
        QCOMPARE(lossText(s), QStringLiteral("0.0"));
        QVERIFY(s.minimumMs() <= s.averageMs() && s.averageMs() <= s.maximumMs() && s.maximumMs() < 500);

        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QVERIFY(run.writeCsv(csv));
        const QByteArray bytes = csv.data();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 8); // header, six tests, and nothing after the last CR LF
        QCOMPARE(lines.last(), QString());
        QCOMPARE(lines.first(), QStringLiteral("番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果"));
        for (int i = 1; i <= 6; ++i) {
            const QStringList fields = lines[i].split(QLatin1Char(','));
            QCOMPARE(fields.size(), 7);
            QCOMPARE(fields[0], QString::number(i));
            QVERIFY2(QDateTime::fromString(fields[1], Qt::ISODateWithMs).isValid(), qPrintable(fields[1]));
            QVERIFY2(fields[1].endsWith(QStringLiteral("+09:00")), qPrintable(fields[1]));
            QCOMPARE(fields[2], run.target());
            QCOMPARE(fields[3], address);
            QVERIFY(fields[4].contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$"))));
            QCOMPARE(fields[6], QStringLiteral("応答あり"));
        }

        const QString summary = summaryText(run.summary());
        QVERIFY2(summary.contains(QStringLiteral("送信：6回　受信：6回　損失率：0.0％")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("令和")));
    }

    // Targets the run refuses, with the sentence the state line shows; nothing is sent.
    void cannotRun_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << "" << "テストするアドレスが空です。";
        QTest::newRow("ten thousand characters") << QString(10000, QLatin1Char('x')) << "長すぎます";
        QTest::newRow("a label of 64 bytes") << QString(64, QLatin1Char('a')) + QStringLiteral(".example") << "1番目のラベル";
        // Twenty kanji: 60 bytes in UTF-8, 64 as "xn--" and Punycode.
        QString kanji;
        for (int i = 0; i < 20; ++i)
            kanji += QChar(0x4E00 + i * 997);
        QTest::newRow("a Japanese label long in its ASCII form") << "a." + kanji + ".jp" << "2番目のラベル";
        QTest::newRow("control characters") << "127.0.0.1\r\n" << "使えない文字列";
        QTest::newRow("shell metacharacters") << "127.0.0.1; touch /tmp/romaris-owned" << "使えない文字列";
        QTest::newRow("command substitution") << "$(touch /tmp/romaris-owned)" << "使えない文字列";
        QTest::newRow("reserved name") << "存在しない.invalid" << "予約";
        QTest::newRow("emoji under the reserved name") << "😀.invalid" << "予約";
    }
    void cannotRun()
    {
        QFETCH(QString, target);
        QFETCH(QString, why);
        QFile::remove(QStringLiteral("/tmp/romaris-owned"));
        ContinuousTestRun run;
        Recorder recorder;
        recorder.attach(run);
        run.start({target, 10, 10, 1000});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 3000);
        QCOMPARE(run.state(), ContinuousTestRun::State::CannotRun);
        QVERIFY2(run.stateSentence().startsWith(QStringLiteral("連続テストを実行できません：")), qPrintable(run.stateSentence()));
        QVERIFY2(run.failureReason().contains(why), qPrintable(run.failureReason()));
        QVERIFY(recorder.tests.isEmpty());
        QCOMPARE(run.statistics().sent(), 0);
        QVERIFY(run.address().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/romaris-owned")));
        QTest::qWait(50);
        QCOMPARE(recorder.finished, 1);
    }

    // A target that cannot be tested gets the same sentence from the connection test's
    // control as from the repeated test: the one the target path gives.
    void sameSentenceAsTheSingleTest_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("empty") << QString();
        QTest::newRow("control characters") << QStringLiteral("127.0.0.1\r\n");
        QTest::newRow("shell metacharacters") << QStringLiteral("127.0.0.1;id");
        QTest::newRow("ten thousand characters") << QString(10000, QLatin1Char('x'));
        QTest::newRow("reserved name") << QStringLiteral("存在しない.invalid");
        QTest::newRow("zone naming no interface") << QStringLiteral("fe80::1%nosuchif0");
    }
    void sameSentenceAsTheSingleTest()
    {
        QFETCH(QString, target);
        const QString expected = PingTarget::fromText(target).reason;
        QVERIFY(!expected.isEmpty());

        const std::unique_ptr<IcmpPingControl> control = createPingControl(1000);
        int ends = 0;
        QObject::connect(control.get(), &PingControl::TestEnd, control.get(), [&ends](int code) {
            QCOMPARE(code, 3);
            ++ends;
        });
        control->StartTest(target);
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 2000);
        QCOMPARE(control->lastFailureReason(), expected);
        QCOMPARE(control->requestsSent(), quint64(0));

        ContinuousTestRun run;
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(!run.start({target, 3, 10, 1000}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 2000);
        QCOMPARE(run.failureReason(), expected);
        QCOMPARE(run.stateSentence(), cannotRunSentence(expected));
    }

    // Typed targets are split at spaces, commas and "、", in half and full width; a tab or a
    // line break separates nothing, so the target path refuses the text with it.
    void splitTargets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("one") << "127.0.0.1" << QStringList{"127.0.0.1"};
        QTest::newRow("spaces and commas") << " 127.0.0.1 ,, ::1  localhost," << QStringList{"127.0.0.1", "::1", "localhost"};
        QTest::newRow("full width") << QStringLiteral("ａ\u3000ｂ，ｃ、ｄ") << QStringList{"ａ", "ｂ", "ｃ", "ｄ"};
        QTest::newRow("brackets and zones stay whole") << "[::1] fe80::1%lo" << QStringList{"[::1]", "fe80::1%lo"};
        QTest::newRow("tab and line break") << "127.0.0.1\t::1\r\n" << QStringList{"127.0.0.1\t::1\r\n"};
        QTest::newRow("nothing") << QStringLiteral(" \u3000、,") << QStringList{};
    }
    void splitTargets()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, targets);
        QCOMPARE(ContinuousTestRun::splitTargets(text), targets);
    }

    // Three loopback addresses in one run: each has its own numbers, figures, address and
    // summary; the CSV holds every test of each with its own target.
    void severalTargetsOnLoopback()
    {
        REQUIRE_ICMP();
        ContinuousTestRun run;
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(run.start({QStringLiteral("127.0.0.1,127.0.0.2、127.0.0.3"), 4, 10, 2000}));
        QCOMPARE(run.targetCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 10000);
        QCOMPARE(run.state(), ContinuousTestRun::State::Finished);
        QCOMPARE(run.stateSentence(), QStringLiteral("連続テストが終わりました。"));
        QCOMPARE(recorder.tests.size(), 12);
        std::map<int, std::set<int>> numbers;
        for (const TestResult &r : recorder.tests) {
            numbers[r.target].insert(r.number);
            QCOMPARE(r.outcome, Outcome::Reply);
            QCOMPARE(r.replier, QStringLiteral("127.0.0.%1").arg(r.target + 1));
        }
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(numbers[i], (std::set<int>{1, 2, 3, 4}));
            QCOMPARE(run.target(i), QStringLiteral("127.0.0.%1").arg(i + 1));
            QCOMPARE(run.address(i), run.target(i));
            QCOMPARE(run.statistics(i).sent(), 4);
            QCOMPARE(run.statistics(i).received(), 4);
            QVERIFY(run.targetFailure(i).isEmpty());
        }

        QBuffer csv;
        QVERIFY(csv.open(QIODevice::WriteOnly));
        QVERIFY(run.writeCsv(csv));
        QStringList rows = QString::fromUtf8(csv.data().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        rows.removeFirst();
        QCOMPARE(rows.size(), 12);
        QStringList expected;
        for (const TestResult &r : recorder.tests) // in the order they ended
            expected << QStringLiteral("%1,127.0.0.%2").arg(r.number).arg(r.target + 1);
        QStringList written;
        for (const QString &row : rows) {
            const QStringList fields = row.split(QLatin1Char(','));
            QCOMPARE(fields.at(3), fields.at(2)); // each reply came from its own target
            written << fields.at(0) + QLatin1Char(',') + fields.at(2);
        }
        QCOMPARE(written, expected);

        const QString summary = summaryText(run.summaries());
        QCOMPARE(summary.count(QStringLiteral("送信：4回　受信：4回　損失率：0.0％")), 3);
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(summary.contains(QStringLiteral("\r\n宛先：127.0.0.%1\r\n").arg(i)), qPrintable(summary));
        QCOMPARE(summary.count(QStringLiteral("開始：")), 1);
    }

    // Each interval sends one test to every target in turn, spread over the interval rather
    // than all at once.
    void testsSpreadOverTheInterval()
    {
        std::vector<std::pair<int, qint64>> sends;
        int made = 0;
        ContinuousTestRun run;
        run.setControlFactory(answering(made, sends));
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(run.start({QStringLiteral("a b c d"), 3, 200, 1000}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 5000);
        QCOMPARE(int(sends.size()), 12);
        std::vector<qint64> gaps;
        for (std::size_t i = 0; i < sends.size(); ++i) {
            QCOMPARE(sends[i].first, int(i % 4)); // round and round, in the order typed
            if (i > 0)
                gaps.push_back(sends[i].second - sends[i - 1].second);
        }
        std::sort(gaps.begin(), gaps.end());
        // A quarter of the interval apart; the median stands firm against a late timer.
        QVERIFY2(gaps[gaps.size() / 2] >= 25, qPrintable(QString::number(gaps[gaps.size() / 2])));
        QVERIFY(sends.back().second - sends.front().second >= 2 * 200);
    }

    // A bad target is named with its reason and the others run; so is one whose first test
    // could send nothing, once it is known.
    void badTargetAmongGoodOnes()
    {
        std::vector<std::pair<int, qint64>> sends;
        int made = 0;
        ContinuousTestRun run;
        // Controls are made for the good targets only: the second is "unresolvable"'s.
        run.setControlFactory(answering(made, sends, 1));
        Recorder recorder;
        recorder.attach(run);
        QList<int> failed;
        QObject::connect(&run, &ContinuousTestRun::targetFailed, &run, [&failed](int index) { failed << index; });
        QVERIFY(run.start({QStringLiteral("127.0.0.1 $(id) unresolvable 127.0.0.4"), 5, 10, 1000}));
        QCOMPARE(run.targetCount(), 4);
        QVERIFY2(run.targetFailure(1).contains(QStringLiteral("使えない文字列")), qPrintable(run.targetFailure(1)));
        QVERIFY2(run.stateSentence().startsWith(QStringLiteral("連続テストを実行しています。\u3000「$(id)」はテストしません：")),
                 qPrintable(run.stateSentence()));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 5000);
        QCOMPARE(run.state(), ContinuousTestRun::State::Finished);
        QCOMPARE(failed, QList<int>{2});
        QCOMPARE(run.targetFailure(2), QStringLiteral("名前を解決できませんでした。"));
        QCOMPARE(run.statistics(0).sent(), 5);
        QCOMPARE(run.statistics(1).sent(), 0);
        QCOMPARE(run.statistics(2).sent(), 0);
        QCOMPARE(run.statistics(3).sent(), 5);
        QCOMPARE(recorder.tests.size(), 10);
        const QString summary = summaryText(run.summaries());
        QVERIFY2(summary.contains(QStringLiteral("宛先：unresolvable\r\nテストしませんでした：名前を解決できませんでした。")),
                 qPrintable(summary));
    }

    // Up to 32 targets run; a 33rd refuses the run, and so does a list with no good target.
    void targetLimits_data()
    {
        QTest::addColumn<int>("targets");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("why");
        QTest::newRow("32") << 32 << "" << "";
        QTest::newRow("33") << 33 << "" << QStringLiteral("宛先は32個までです（33個あります）。");
        QTest::newRow("only bad ones") << 0 << "$(id) `id`" << QStringLiteral("「$(id)」はテストしません：");
    }
    void targetLimits()
    {
        QFETCH(int, targets);
        QFETCH(QString, extra);
        QFETCH(QString, why);
        QStringList typed;
        for (int i = 1; i <= targets; ++i)
            typed << QStringLiteral("127.0.0.%1").arg(i);
        if (!extra.isEmpty())
            typed << extra;
        std::vector<std::pair<int, qint64>> sends;
        int made = 0;
        ContinuousTestRun run;
        run.setControlFactory(answering(made, sends));
        Recorder recorder;
        recorder.attach(run);
        const bool started = run.start({typed.join(QLatin1Char(' ')), 2, 10, 1000});
        QCOMPARE(started, why.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 5000);
        if (why.isEmpty()) {
            QCOMPARE(run.state(), ContinuousTestRun::State::Finished);
            QCOMPARE(recorder.tests.size(), 2 * targets);
            QCOMPARE(made, targets);
        } else {
            QCOMPARE(run.state(), ContinuousTestRun::State::CannotRun);
            QVERIFY2(run.failureReason().startsWith(why), qPrintable(run.failureReason()));
            QVERIFY(sends.empty());
        }
    }

    // A kept run comes back as it was: one target's tests in the order of their numbers,
    // several targets' in the order they ended, each test of a target once.
    void restoresAKeptRun_data()
    {
        QTest::addColumn<QString>("targets");
        QTest::addColumn<Pairs>("kept");     // target, number
        QTest::addColumn<Pairs>("restored");
        QTest::newRow("one target")
            << "127.0.0.1" << Pairs{{0, 3}, {0, 1}, {0, 2}, {0, 1}}
            << Pairs{{0, 1}, {0, 2}, {0, 3}};
        QTest::newRow("two targets")
            << "127.0.0.1 ::1" << Pairs{{1, 1}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}}
            << Pairs{{1, 1}, {0, 1}, {0, 2}, {1, 2}};
    }
    void restoresAKeptRun()
    {
        QFETCH(QString, targets);
        QFETCH(Pairs, kept);
        QFETCH(Pairs, restored);
        const QDateTime start = QDateTime::fromString(QStringLiteral("2026-04-01T09:30:00.000+09:00"), Qt::ISODateWithMs);
        std::vector<TestResult> tests;
        for (const auto &[target, number] : kept) {
            TestResult r;
            r.target = target;
            r.number = number;
            r.sentAt = start.addMSecs(number * 1000 + target);
            r.outcome = Outcome::Reply;
            r.replier = target == 0 ? QStringLiteral("127.0.0.1") : QStringLiteral("::1");
            r.ttl = 64;
            r.microseconds = 250;
            tests.push_back(r);
        }
        ContinuousTestRun run;
        QVERIFY(run.restore({targets, 3, 1000, 2000}, QStringLiteral("127.0.0.1"), start, start.addSecs(5), true, tests));
        QCOMPARE(run.state(), ContinuousTestRun::State::Stopped);
        QCOMPARE(run.targetCount(), int(ContinuousTestRun::splitTargets(targets).size()));
        Pairs logged;
        for (qint64 i = 0; i < run.testCount(); ++i) {
            const TestResult r = run.test(i);
            logged << qMakePair(r.target, r.number);
            QCOMPARE(r.sentAt, start.addMSecs(r.number * 1000 + r.target));
            QCOMPARE(r.sentAt.offsetFromUtc(), 9 * 3600);
        }
        QCOMPARE(logged, restored);
        QCOMPARE(run.address(0), QStringLiteral("127.0.0.1"));
        if (run.targetCount() > 1) {
            QCOMPARE(run.address(1), QStringLiteral("::1"));
            QCOMPARE(run.statistics(1).sent(), 2);
        }
        QVERIFY(summaryText(run.summaries()).contains(QStringLiteral("途中で停止しました")));
    }

    // A window's thread held up for several intervals gets one test per target when it
    // comes back, not a burst of every turn it missed.
    void noBurstAfterAHoldUp()
    {
        std::vector<std::pair<int, qint64>> sends;
        int made = 0;
        ContinuousTestRun run;
        run.setControlFactory(answering(made, sends));
        QVERIFY(run.start({QStringLiteral("a b"), 100, 50, 1000}));
        QTRY_VERIFY_WITH_TIMEOUT(sends.size() >= 2, 2000);
        QThread::msleep(400); // eight intervals pass without the event loop
        const std::size_t before = sends.size();
        QTest::qWait(10);
        QVERIFY2(sends.size() - before <= 2, qPrintable(QString::number(sends.size() - before)));
        run.stop();
    }

    // Stopping ends the run at once: no test is reported after it, and every figure covers
    // the tests that ended before it.
    void stopEndsAtOnce()
    {
        REQUIRE_ICMP();
        ContinuousTestRun run;
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(run.start({QStringLiteral("127.0.0.1"), 100000, 10, 2000}));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.tests.size() >= 3, 5000);
        run.stop();
        QCOMPARE(run.state(), ContinuousTestRun::State::Stopped);
        QCOMPARE(recorder.finished, 1);
        const int seen = recorder.tests.size();
        QTest::qWait(400);
        QCOMPARE(recorder.tests.size(), seen);
        QCOMPARE(recorder.testsAfterFinish, 0);
        QCOMPARE(run.statistics().sent(), seen);
        QCOMPARE(run.testCount(), seen);
        QVERIFY(summaryText(run.summary()).contains(QStringLiteral("途中で停止しました")));
        run.stop(); // a second stop changes nothing
        QCOMPARE(recorder.finished, 1);
        // And the same run object starts again afresh.
        QVERIFY(run.start({QStringLiteral("127.0.0.1"), 2, 10, 2000}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 2, 5000);
        QCOMPARE(run.statistics().sent(), 2);
        QCOMPARE(run.testCount(), 2);
    }

    // A slot that stops the run from inside a test's report is the last to hear of it.
    void stopFromInsideAReport()
    {
        REQUIRE_ICMP();
        ContinuousTestRun run;
        Recorder recorder;
        recorder.attach(run);
        QObject::connect(&run, &ContinuousTestRun::testEnded, &run, [&run](const TestResult &r) {
            if (r.number == 2)
                run.stop();
        });
        QVERIFY(run.start({QStringLiteral("127.0.0.1"), 50, 10, 2000}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 5000);
        QTest::qWait(200);
        QCOMPARE(recorder.testsAfterFinish, 0);
        QCOMPARE(run.state(), ContinuousTestRun::State::Stopped);
    }

    void destroyedWhileRunning()
    {
        REQUIRE_ICMP();
        Recorder recorder;
        {
            ContinuousTestRun run;
            recorder.attach(run);
            QVERIFY(run.start({QStringLiteral("localhost"), 1000, 10, 2000}));
            QTest::qWait(60);
        }
        const int seen = recorder.tests.size();
        QTest::qWait(300);
        QCOMPARE(recorder.tests.size(), seen);
    }

    // The recent history is bounded; the statistics and the full log are not.
    void boundedHistory()
    {
        REQUIRE_ICMP();
        ContinuousTestRun run;
        run.setRecentLimit(3);
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(run.start({QStringLiteral("127.0.0.1"), 12, 10, 2000}));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 10000);
        QCOMPARE(int(run.recent().size()), 3);
        QCOMPARE(run.statistics().sent(), 12);
        QCOMPARE(run.testCount(), 12);
        for (qint64 i = 0; i < 12; ++i)
            QCOMPARE(run.test(i).number, int(i + 1));
        QCOMPARE(run.recent().back().number, recorder.tests.last().number);
    }

    // Tests end in any order (a lost one only after its whole time-out); the log and the
    // CSV follow the tests' numbers, and each row keeps its own test's result.
    void logFollowsNumbers_data()
    {
        QTest::addColumn<QList<int>>("endOrder");
        QTest::addColumn<bool>("stopAfter");
        QTest::newRow("in order") << QList<int>{1, 2, 3, 4, 5, 6} << false;
        QTest::newRow("the lost first test ends last") << QList<int>{2, 3, 4, 5, 6, 1} << false;
        QTest::newRow("shuffled") << QList<int>{3, 1, 6, 2, 5, 4} << false;
        QTest::newRow("stopped with tests in flight") << QList<int>{5, 2, 4} << true;
    }
    void logFollowsNumbers()
    {
        QFETCH(QList<int>, endOrder);
        QFETCH(bool, stopAfter);
        HeldPingControl *control = nullptr;
        ContinuousTestRun run;
        run.setControlFactory([&control](int) {
            auto made = std::make_unique<HeldPingControl>();
            control = made.get();
            return std::unique_ptr<NumberedPingControl>(std::move(made));
        });
        Recorder recorder;
        recorder.attach(run);
        QVERIFY(run.start({QStringLiteral("127.0.0.1"), 6, 10, 1000}));
        QTRY_COMPARE_WITH_TIMEOUT(run.testsStarted(), 6, 5000);
        for (const int number : endOrder)
            control->end(quint64(number));
        if (stopAfter)
            run.stop();
        QCOMPARE(recorder.finished, 1);

        QList<int> reported;
        for (const TestResult &result : recorder.tests)
            reported << result.number;
        QCOMPARE(reported, endOrder);
        QList<int> expected = endOrder;
        std::sort(expected.begin(), expected.end());
        QList<int> logged;
        for (qint64 i = 0; i < run.testCount(); ++i)
            logged << run.test(i).number;
        QCOMPARE(logged, expected);

        QBuffer csv;
        QVERIFY(csv.open(QIODevice::WriteOnly));
        QVERIFY(run.writeCsv(csv));
        QStringList rows = QString::fromUtf8(csv.data().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        rows.removeFirst();
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QStringList fields = rows.at(i).split(QLatin1Char(','));
            const int number = expected.at(i);
            QCOMPARE(fields.at(0), QString::number(number));
            QCOMPARE(fields.at(4), number == 1 ? QString() : QStringLiteral("%1.000").arg(number));
            QCOMPARE(fields.at(6), number == 1 ? QStringLiteral("応答なし") : QStringLiteral("応答あり"));
        }
    }

    // Every socket a run opened is closed once it is over.
    void leavesNoDescriptor()
    {
        REQUIRE_ICMP();
        const int before = openDescriptors();
        {
            ContinuousTestRun run;
            Recorder recorder;
            recorder.attach(run);
            QVERIFY(run.start({QStringLiteral("127.0.0.1"), 30, 10, 2000}));
            QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 10000);
            QVERIFY(run.start({QStringLiteral("127.0.0.1"), 1000, 10, 2000}));
            QTest::qWait(50);
            run.stop();
        }
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), before, 2000);
    }
};

int main(int argc, char **argv)
{
    // The CSV stamps carry the local offset; the test fixes the zone it expects.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    QCoreApplication app(argc, argv);
    TestContinuousTestRun test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_continuous_test_run.moc"
