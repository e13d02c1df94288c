// Tables of the repeated test's statistics, texts and CSV, and of the targets it accepts.
#include "components/continuous_test/continuous_test_run.h"
#include "components/continuous_test/continuous_test_statistics.h"
#include "components/continuous_test/continuous_test_texts.h"

#include <QTimeZone>
#include <QtTest>

using namespace continuous_test;

namespace {

// A list of tests: a positive number is a reply after that many microseconds, -1 a test
// without a reply.
using Tests = QList<qint64>;

// Feeds each entry to add() with "reached" set when the value is at least zero, so 0 counts as a
// reply and -1 as a lost test; the lost test's -1 goes in as its time too, and the tables below
// expect it to count for nothing in the times.
ContinuousTestStatistics statisticsOf(const Tests &tests)
{
    ContinuousTestStatistics s;
    for (const qint64 us : tests)
        s.add(us >= 0, us);
    return s;
}

// A fixed offset of +9 hours rather than a named zone, so no daylight-saving rule can move the
// expected texts; milliseconds default to 0.
QDateTime tokyo(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone(9 * 3600));
}

TestResult reply(int number, const QDateTime &at, const QString &from, int ttl, qint64 us)
{
    TestResult r;
    r.number = number;
    r.sentAt = at;
    r.outcome = Outcome::Reply;
    r.replier = from;
    r.ttl = ttl;
    r.microseconds = us;
    return r;
}

TestResult noReply(int number, const QDateTime &at)
{
    TestResult r;
    r.number = number;
    r.sentAt = at;
    r.outcome = Outcome::NoReply;
    return r;
}

// Builds on noReply so the number and stamp are set the same way; only the outcome and the reason
// differ.
TestResult error(int number, const QDateTime &at, const QString &why)
{
    TestResult r = noReply(number, at);
    r.outcome = Outcome::Error;
    r.reason = why;
    return r;
}

} // namespace

// These declarations let the QTest data columns below hold these types.
Q_DECLARE_METATYPE(Tests)
Q_DECLARE_METATYPE(continuous_test::TestResult)
Q_DECLARE_METATYPE(continuous_test::Summary)

class TestContinuousTestTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statistics_data()
    {
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QStringList>("times"); // minimum, average, maximum, deviation

        // The full-width dash stands for a figure with no replies behind it.
        const QStringList none{"－", "－", "－", "－"};
        // With nothing sent, the loss is also the dash rather than 0.0, as there is nothing to
        // divide by.
        QTest::newRow("no test") << Tests{} << 0ll << 0ll << "－" << none;
        QTest::newRow("one loopback reply") << Tests{34} << 1ll << 1ll << "0.0"
                                            << QStringList{"0.034", "0.034", "0.034", "0.000"};
        QTest::newRow("all lost") << Tests{-1, -1, -1} << 3ll << 0ll << "100.0" << none;
        // Replies of 1000 and 3000 µs: the mean is 2000 and the population deviation is
        // sqrt((1000² + 1000²) / 2) = 1000, so "1.000". One lost in three is 33.33…, shown as
        // 33.3.
        QTest::newRow("one of three lost") << Tests{1000, -1, 3000} << 3ll << 2ll << "33.3"
                                           << QStringList{"1.000", "2.000", "3.000", "1.000"};
        QTest::newRow("two of three lost") << Tests{-1, 500, -1} << 3ll << 1ll << "66.7"
                                           << QStringList{"0.500", "0.500", "0.500", "0.000"};
        QTest::newRow("one of eight lost") << Tests{1, 1, 1, 1, 1, 1, 1, -1} << 8ll << 7ll << "12.5"
                                           << QStringList{"0.001", "0.001", "0.001", "0.000"};
        // The mean is 2500, and the squared deviations add up to 5,000,000. Divided by 4 and
        // square-rooted this gives 1118.03 µs, so "1.118". Dividing by 3 would have given 1.291
        // instead.
        QTest::newRow("population deviation") << Tests{1000, 2000, 3000, 4000} << 4ll << 4ll << "0.0"
                                              << QStringList{"1.000", "2.500", "4.000", "1.118"};
        QTest::newRow("zero times") << Tests{0, 0} << 2ll << 2ll << "0.0"
                                    << QStringList{"0.000", "0.000", "0.000", "0.000"};
        // A mean of 1.5 µs is expected as "0.002" and a deviation of 0.5 µs as "0.001": halves
        // round up.
        QTest::newRow("rounding of the average") << Tests{1, 2} << 2ll << 2ll << "0.0"
                                                 << QStringList{"0.001", "0.002", "0.002", "0.001"};
        // Every test counts, however many: 100000 tests, one in a thousand lost, the rest
        // alternating 1 ms and 3 ms.
        Tests many;
        int replies = 0;
        // Every thousandth test is lost, giving 100 losses. The alternation follows the count of
        // replies rather than i, so the losses do not break it. That leaves 49950 replies at each
        // time, for a mean of 2000 and a deviation of 1000. The loss is 100 in 100000, shown as
        // 0.1.
        for (int i = 0; i < 100000; ++i)
            many << (i % 1000 == 999 ? -1 : (replies++ % 2 ? 3000 : 1000));
        QTest::newRow("hundred thousand tests") << many << 100000ll << 99900ll << "0.1"
                                                << QStringList{"1.000", "2.000", "3.000", "1.000"};
    }
    void statistics()
    {
        QFETCH(Tests, tests);
        QFETCH(qint64, sent);
        QFETCH(qint64, received);
        QFETCH(QString, loss);
        QFETCH(QStringList, times);
        const ContinuousTestStatistics s = statisticsOf(tests);
        QCOMPARE(s.sent(), sent);
        QCOMPARE(s.received(), received);
        QCOMPARE(lossText(s), loss);
        QCOMPARE((QStringList{minimumText(s), averageText(s), maximumText(s), standardDeviationText(s)}), times);
    }

    // Always three decimals and no grouping of thousands, even at five seconds.
    void milliseconds_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0ll << "0.000";
        QTest::newRow("loopback") << 34ll << "0.034";
        QTest::newRow("one and a bit") << 1234ll << "1.234";
        QTest::newRow("whole") << 20000ll << "20.000";
        QTest::newRow("time-out long") << 5000000ll << "5000.000";
    }
    void milliseconds()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        QCOMPARE(millisecondsText(microseconds), text);
    }

    void isoStamps_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("text");
        // The stamp keeps its own offset, and milliseconds are always written.
        QTest::newRow("Tokyo") << tokyo(2026, 4, 1, 9, 30, 0, 125) << "2026-04-01T09:30:00.125+09:00";
        QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59, 999), QTimeZone::utc())
                             << "2026-01-02T23:59:59.999+00:00";
        // An offset of -(3·3600 + 1800) = -12600 s is written as -03:30.
        QTest::newRow("half hour west") << QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0, 1), QTimeZone(-(3 * 3600 + 1800)))
                                        << "2026-12-31T00:00:00.001-03:30";
    }
    void isoStamps()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, text);
        QCOMPARE(isoStamp(at), text);
    }

    void testTexts_data()
    {
        QTest::addColumn<TestResult>("result");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("csv");
        const QDateTime at = tokyo(2026, 4, 1, 9, 30, 0, 125);
        // The line joins its parts with full-width spaces. The CSV gives number, ISO stamp, the
        // target passed to csvLine, replier, milliseconds, TTL and result, ended by CRLF.
        QTest::newRow("reply") << reply(12, at, "127.0.0.1", 64, 34)
                               << "12　09:30:00.125　127.0.0.1　0.034ミリ秒　TTL=64　応答あり"
                               << "12,2026-04-01T09:30:00.125+09:00,localhost,127.0.0.1,0.034,64,応答あり\r\n";
        QTest::newRow("IPv6 reply") << reply(1, at, "::1", 64, 1500)
                                    << "1　09:30:00.125　::1　1.500ミリ秒　TTL=64　応答あり"
                                    << "1,2026-04-01T09:30:00.125+09:00,localhost,::1,1.500,64,応答あり\r\n";
        // With no reply, the replier, time and TTL fields are left empty.
        QTest::newRow("no reply") << noReply(3, at) << "3　09:30:00.125　応答なし"
                                  << "3,2026-04-01T09:30:00.125+09:00,localhost,,,,応答なし\r\n";
        // In the CSV the whole reason field is quoted and each inner quote doubled, because it
        // holds a comma; the line text keeps the reason unchanged.
        QTest::newRow("error with a comma and a quote")
            << error(4, at, "宛先に届きませんでした（種別 3, コード \"1\"）。")
            << "4　09:30:00.125　エラー：宛先に届きませんでした（種別 3, コード \"1\"）。"
            << "4,2026-04-01T09:30:00.125+09:00,localhost,,,,\"エラー：宛先に届きませんでした（種別 3, コード \"\"1\"\"）。\"\r\n";
    }
    void testTexts()
    {
        QFETCH(TestResult, result);
        QFETCH(QString, line);
        QFETCH(QString, csv);
        QCOMPARE(testLine(result), line);
        QCOMPARE(csvLine(QStringLiteral("localhost"), result), csv);
    }

    void csvFrame()
    {
        // The UTF-8 byte order mark that starts the saved file.
        QCOMPARE(csvByteOrderMark(), QByteArray("\xEF\xBB\xBF"));
        QCOMPARE(csvHeader(), QStringLiteral("番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果\r\n"));
        // A field is quoted only when it holds a comma or a line break; "%" in an IPv6 zone id
        // stays bare.
        QCOMPARE(csvField(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
        QCOMPARE(csvField(QStringLiteral("line\r\nbreak")), QStringLiteral("\"line\r\nbreak\""));
        QCOMPARE(csvField(QStringLiteral("::1%lo")), QStringLiteral("::1%lo"));
    }

    void summaries_data()
    {
        QTest::addColumn<Summary>("summary");
        QTest::addColumn<QString>("text");
        Summary done;
        done.target = QStringLiteral("localhost");
        done.address = QStringLiteral("127.0.0.1");
        done.startedAt = tokyo(2026, 4, 1, 9, 30, 0);
        done.endedAt = tokyo(2026, 4, 1, 15, 4, 5);
        // The same tests as the one-of-three row, so the figures match it.
        done.statistics = statisticsOf({1000, -1, 3000});
        // The expected text gives dates in the Japanese era calendar with morning or afternoon and
        // JST. Lines are joined by CRLF with none after the last.
        QTest::newRow("finished") << done
                                  << "連続テストの結果\r\n"
                                     "宛先：localhost（127.0.0.1）\r\n"
                                     "開始：令和8年4月1日水曜日午前 9:30:00JST\r\n"
                                     "終了：令和8年4月1日水曜日午後 3:04:05JST\r\n"
                                     "状態：すべて終わりました\r\n"
                                     "送信：3回　受信：2回　損失率：33.3％\r\n"
                                     "最小：1.000ミリ秒　平均：2.000ミリ秒　最大：3.000ミリ秒　標準偏差：1.000ミリ秒";
        Summary stopped;
        // Target and address are the same here, so the summary names it once, without the
        // parenthesised address.
        stopped.target = QStringLiteral("::1");
        stopped.address = QStringLiteral("::1");
        // Read on a machine set to UTC: the stamps still give Japan's time.
        stopped.startedAt = QDateTime(QDate(2019, 4, 30), QTime(15, 0, 0), QTimeZone::utc());
        stopped.endedAt = QDateTime(QDate(2019, 5, 1), QTime(3, 0, 1), QTimeZone::utc());
        stopped.stopped = true;
        // Nothing answered, so every time is the dash and the loss is 100.0％.
        stopped.statistics = statisticsOf({-1, -1});
        QTest::newRow("stopped, nothing answered") << stopped
                                                   << "連続テストの結果\r\n"
                                                      "宛先：::1\r\n"
                                                      "開始：令和1年5月1日水曜日午前 12:00:00JST\r\n"
                                                      "終了：令和1年5月1日水曜日午後 12:00:01JST\r\n"
                                                      "状態：途中で停止しました\r\n"
                                                      "送信：2回　受信：0回　損失率：100.0％\r\n"
                                                      "最小：－　平均：－　最大：－　標準偏差：－";
    }
    void summaries()
    {
        QFETCH(Summary, summary);
        QFETCH(QString, text);
        QCOMPARE(summaryText(summary), text);
    }
};

// Builds main() on a QCoreApplication, with no GUI needed for these text checks.
QTEST_GUILESS_MAIN(TestContinuousTestTexts)
#include "test_continuous_test_texts.moc"
