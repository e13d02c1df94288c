// The route trace's texts: figures, the CSV, the hop count and the initial TTL, the table.
#include "components/route_trace/route_texts.h"

#include <QTimeZone>

#include <QTest>

// Lets Hop values be stored in QTest data columns and fetched with QFETCH in the data-driven tests
// below.
Q_DECLARE_METATYPE(route_trace::Hop)

namespace {

// Each microseconds value counts as one sent probe that was answered after that many microseconds.
// Each of the `lost` extra probes is sent but never answered. One empty name is added per address
// so the names list lines up with the addresses.
route_trace::Hop hop(int number, const QStringList &addresses, std::initializer_list<qint64> microseconds, int lost)
{
    route_trace::Hop h;
    h.number = number;
    h.addresses = addresses;
    for (int i = 0; i < addresses.size(); ++i)
        h.names << QString();
    for (const qint64 us : microseconds) {
        h.statistics.sent();
        h.statistics.add(us);
    }
    for (int i = 0; i < lost; ++i)
        h.statistics.sent();
    return h;
}

} // namespace

class TestRouteTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void csvLines_data()
    {
        QTest::addColumn<route_trace::Hop>("hop");
        QTest::addColumn<QString>("line");
        // Answers of 1000 and 3000 µs show as 1.000 and 3.000 ms, with a mean of 2.000. The last
        // answer, 3.000, is the latest. The deviation is 1.000, since each answer lies 1 ms from
        // the mean.
        QTest::newRow("answered") << hop(1, {QStringLiteral("192.0.2.2")}, {1000, 3000}, 0)
                                  << QStringLiteral("1,192.0.2.2,,2,2,0.0,3.000,2.000,1.000,3.000,1.000\r\n");
        // Two answers plus one lost probe give 3 sent and a loss of 1/3, shown as 33.3. Equal
        // times give a deviation of 0.000.
        QTest::newRow("one in three lost") << hop(2, {QStringLiteral("192.0.2.6")}, {34, 34}, 1)
                                           << QStringLiteral("2,192.0.2.6,,3,2,33.3,0.034,0.034,0.034,0.034,0.000\r\n");
        // With nothing received the loss is 100.0, and every time column stays empty.
        QTest::newRow("silent") << hop(3, {}, {}, 4) << QStringLiteral("3,,,4,0,100.0,,,,,\r\n");
        // With nothing sent the loss is left empty rather than shown as 0.0 or 100.0.
        QTest::newRow("nothing ended yet") << hop(4, {}, {}, 0) << QStringLiteral("4,,,0,0,,,,,,\r\n");
        // Several answering addresses share one field, joined by " / ".
        QTest::newRow("load balanced") << hop(5, {QStringLiteral("192.0.2.9"), QStringLiteral("192.0.2.13")}, {1500}, 0)
                                       << QStringLiteral("5,192.0.2.9 / 192.0.2.13,,1,1,0.0,1.500,1.500,1.500,1.500,0.000\r\n");
    }
    void csvLines()
    {
        QFETCH(route_trace::Hop, hop);
        QFETCH(QString, line);
        QCOMPARE(route_trace::csvLine(hop), line);
    }

    void csvFile()
    {
        route_trace::Hop named = hop(1, {QStringLiteral("192.0.2.2")}, {1000}, 0);
        // A name holding a comma and quotes must be wrapped in quotes, with its inner quotes
        // doubled.
        named.names = QStringList{QStringLiteral("r1,\"east\"")};
        const QByteArray bytes = route_trace::csvBytes({named});
        // The file begins with the UTF-8 byte order mark and a header row, and every row ends in
        // CRLF.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + QStringLiteral(
            "中継,応答アドレス,名前,送信,受信,損失率,最新ミリ秒,平均ミリ秒,最良ミリ秒,最悪ミリ秒,標準偏差ミリ秒\r\n"
            "1,192.0.2.2,\"r1,\"\"east\"\"\",1,1,0.0,1.000,1.000,1.000,1.000,0.000\r\n").toUtf8());
    }

    void initialTtl_data()
    {
        QTest::addColumn<int>("replyTtl");
        QTest::addColumn<int>("targetHop");
        QTest::addColumn<QString>("text");
        QTest::newRow("linux target four hops away") << 61 << 4 << QStringLiteral("初期TTL：64（応答TTL 61 ＋ 手前の中継 3、通常の初期値 64）");
        QTest::newRow("windows target") << 118 << 11 << QStringLiteral("初期TTL：128（応答TTL 118 ＋ 手前の中継 10、通常の初期値 128）");
        QTest::newRow("router") << 250 << 6 << QStringLiteral("初期TTL：255（応答TTL 250 ＋ 手前の中継 5、通常の初期値 255）");
        // The initial TTL is the reply TTL plus the hops before the target: 60 + (10 − 1) = 69.
        // The usual value shown is the first of 64, 128 and 255 that is not below it, here 128.
        QTest::newRow("between the usual") << 60 << 10 << QStringLiteral("初期TTL：69（応答TTL 60 ＋ 手前の中継 9、通常の初期値 128）");
        // 255 + 2 = 257 lies above every usual value, so that part shows "－".
        QTest::newRow("beyond 255") << 255 << 3 << QStringLiteral("初期TTL：257（応答TTL 255 ＋ 手前の中継 2、通常の初期値 －）");
        // -1 for both values stands for a target that never answered.
        QTest::newRow("no reply") << -1 << -1 << QStringLiteral("初期TTL：－（宛先から応答がありません）");
    }
    void initialTtl()
    {
        QFETCH(int, replyTtl);
        QFETCH(int, targetHop);
        QFETCH(QString, text);
        QCOMPARE(route_trace::initialTtlText(replyTtl, targetHop), text);
    }

    void hopCount()
    {
        QCOMPARE(route_trace::hopCountText(4), QStringLiteral("中継数：4"));
        // -1 stands for a target that never answered.
        QCOMPARE(route_trace::hopCountText(-1), QStringLiteral("中継数：－（宛先から応答がありません）"));
    }

    // Columns line up whatever the width of the characters in them.
    void alignedTable()
    {
        route_trace::Hop first = hop(1, {QStringLiteral("192.0.2.2")}, {1000}, 0);
        first.names = QStringList{QStringLiteral("経路.example")};
        const route_trace::Hop second = hop(2, {}, {}, 1);
        // Exactly three pieces means a header and two rows, with no line break after the last row.
        const QStringList lines = route_trace::tableText({first, second}).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("中継  アドレス   名前          送信  受信  損失率（％）   最新   平均   最良   最悪  標準偏差"));
        QCOMPARE(lines.at(1), QStringLiteral("   1  192.0.2.2  経路.example     1     1           0.0  1.000  1.000  1.000  1.000     0.000"));
        QCOMPARE(lines.at(2), QStringLiteral("   2  ???                         1     0         100.0     －     －     －     －        －"));
    }

    void report()
    {
        route_trace::Report report;
        report.target = QStringLiteral("example.jp");
        report.address = QStringLiteral("192.0.2.99");
        // The start time is fixed in Asia/Tokyo, so the formatted lines end in JST.
        report.startedAt = QDateTime(QDate(2026, 4, 1), QTime(9, 30), QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
        report.endedAt = report.startedAt.addSecs(10);
        report.rounds = 10;
        route_trace::Hop last = hop(1, {QStringLiteral("192.0.2.99")}, {1000}, 0);
        last.isTarget = true;
        // At hop 1 no hops come before the target, so the initial TTL is 64 + 0.
        last.replyTtl = 64;
        report.hops = {last};
        report.targetHop = 1;
        const QStringList lines = route_trace::reportText(report).split(QStringLiteral("\r\n"));
        // The eighth line is empty and separates the summary from the table.
        QCOMPARE(lines.mid(0, 8), (QStringList{
            QStringLiteral("経路テストの結果"),
            QStringLiteral("宛先：example.jp（192.0.2.99）"),
            QStringLiteral("開始：令和8年4月1日水曜日午前 9:30:00JST"),
            QStringLiteral("終了：令和8年4月1日水曜日午前 9:30:10JST"),
            QStringLiteral("状態：すべて終わりました　回数：10回"),
            QStringLiteral("経路：宛先まで 1 中継"),
            QStringLiteral("中継数：1　初期TTL：64（応答TTL 64 ＋ 手前の中継 0、通常の初期値 64）"),
            QString(),
        }));
        // The 8 summary lines are followed by the table header and one hop row.
        QCOMPARE(lines.size(), 10);
    }
};

// The texts need no application object, so the test runs without one.
QTEST_APPLESS_MAIN(TestRouteTexts)
#include "test_route_texts.moc"
