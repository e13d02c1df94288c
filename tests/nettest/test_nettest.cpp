// Tests of the connection test: the time stamp, the report texts and the run through the window.
#include "nettest/ping_test.h"
#include "nettest/reports.h"
#include "platform/era_stamp.h"
#include "scripted_ping_control.h"
#include "shell/common_state.h"
#include "support/fixtures.h"
#include "shell/style.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <ctime>
#include <limits>

#include <unicode/locid.h>

using namespace Qt::StringLiterals;

// Each test gets a fresh window from MainWindowFixture whose ping control is a
// ScriptedPingControl. The tests drive the window through its selectors and start button. They
// then raise replies and ends on that control by hand, and check the viewer text, the status line,
// the questions the fake platform was asked and the busy colours.
class TestNetTest : public QObject {
    Q_OBJECT

    MainWindowFixture fixture;
    // Filled by registerAsPing when the window creates its control; held weakly so the test never
    // owns the control, and it dies with its window unless a test locks it.
    std::weak_ptr<ScriptedPingControl> latestControl;

    frmフォルダビュア *w() const { return fixture.window; }
    FakePlatform *fake() const { return fixture.fake.get(); }
    // The shared_ptr from lock() dies at the end of this expression, so the raw pointer stays
    // valid only while the window still owns the control; it is null once the control is gone.
    ScriptedPingControl *control() const { return latestControl.lock().get(); }

    // Builds the address through the window as a user would: empty host, attribute or country
    // arguments leave those selectors untouched, while the domain is always typed key by key.
    void buildPingAddress(const QString &host, const QString &domain, const QString &attr, const QString &country)
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        if (!host.isEmpty())
            chooseItem(w()->ホスト名選択, host);
        // Focus comes first so the typed keys reach the domain selector's editor and its
        // key-release handling runs.
        focusWidget(w()->ドメイン名選択);
        typeText(w()->ドメイン名選択, domain);
        if (!attr.isEmpty())
            chooseItem(w()->属性名選択, attr);
        if (!country.isEmpty())
            chooseItem(w()->国名選択, country);
    }

    // The answer is queued before the click because the confirmation question is asked during the
    // click and consumes the front of the queue.
    void clickStart(int answer)
    {
        fake()->answers.push_back(answer);
        // A click on a hidden button would not start anything, so the test stops here rather than
        // failing later on an unrelated check.
        QVERIFY(w()->cmdスタート->isVisible());
        QTest::mouseClick(w()->cmdスタート, Qt::LeftButton);
    }

    // Reports are joined with CR LF, so splitting on it gives one entry per report line, e.g.
    // index 5 is the address line.
    QStringList viewerLines() const { return w()->rtf結果表示->text().split(u"\r\n"_s); }

    // The eight controls whose background the busy state switches; verifyBusy checks each one.
    QList<QWidget *> colourSetControls() const
    {
        return {w()->コマンド選択, w()->ホスト名選択, w()->ドメイン名選択, w()->属性名選択,
                w()->国名選択,   w()->txtURL,     w()->imgcboブラウザ切り替え, w()->rtf結果表示};
    }

    void verifyBusy(bool busy)
    {
        // Busy means a wait cursor plus the threeDLight background on every control; idle means an
        // arrow cursor plus the info background.
        QCOMPARE(w()->cursor().shape(), busy ? Qt::WaitCursor : Qt::ArrowCursor);
        const QColor expected = busy ? colours::threeDLight() : colours::infoBackground();
        for (QWidget *c : colourSetControls())
            QVERIFY2(background(c) == expected, qPrintable(c->objectName()));
    }

    // The expected header of a test of an address with the scripted control.
    QStringList headerFor(const QString &address, int timeout) const
    {
        // Seven lines, with the address at index 5 and the timeout at index 6; the reply and
        // failure reports keep only the first six and move the timeout line to index 8.
        return {u"ロマリス３．０"_s,
                u"バージョン：Ver. 2. 3 11"_s,
                QString(),
                u"PING.OCX Ver.9.9 (scripted)"_s,
                u"コマンド：ping"_s,
                u"テストアドレス："_s + address,
                u"タイムアウト設定時間："_s + QString::number(timeout) + u"ミリ秒（１０００分の１秒です）"_s};
    }

private slots:
    void initTestCase()
    {
        // The stamp is Japanese whatever the machine's own locale.
        UErrorCode status = U_ZERO_ERROR;
        // With both ICU and Qt defaulting to US English, the Japanese era dates and
        // morning/afternoon marks must come from the stamp code itself, not from the default
        // locale.
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        QVERIFY(U_SUCCESS(status));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // If the two colours were equal, verifyBusy could not tell a busy window from an idle one.
        QVERIFY2(colours::threeDLight() != colours::infoBackground(), "the two colour sets must differ");
    }

    void init()
    {
        // Run before the window is built so that the control the window creates is a scripted one,
        // stored in latestControl.
        fixture.beforeWindow = [this] { ScriptedPingControl::registerAsPing(latestControl); };
        fixture.setUp();
        // Fails the test early if the window created no ping control.
        QVERIFY(control());
    }
    void cleanup() { fixture.tearDown(); }

    // --- the time stamp ---

    void timeStamp_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Times carry no zone, so they are local wall-clock values, which the stamp reads as they
        // stand.
        auto at = [](int y, int m, int d, int h, int min, int s) { return QDateTime(QDate(y, m, d), QTime(h, min, s)); };
        // The rows cover the era changes (Showa 64 to Heisei 1 on 8 January 1989, Heisei 31 to
        // Reiwa 1 on 1 May 2019) and the 12-hour clock: hour 0 shows as 午前 12, hour 12 as 午後 12,
        // hour 13 as 午後 1. The hour is unpadded, while minutes and seconds are padded, as in
        // 9:05:07.
        QTest::newRow("2003-03-05 afternoon") << at(2003, 3, 5, 15, 4, 5) << u"平成15年3月5日水曜日"_s << u"午後 3:04:05"_s;
        QTest::newRow("last day of Heisei") << at(2019, 4, 30, 10, 0, 0) << u"平成31年4月30日火曜日"_s << u"午前 10:00:00"_s;
        QTest::newRow("first day of Reiwa") << at(2019, 5, 1, 9, 5, 7) << u"令和1年5月1日水曜日"_s << u"午前 9:05:07"_s;
        QTest::newRow("last day of Showa") << at(1989, 1, 7, 23, 59, 59) << u"昭和64年1月7日土曜日"_s << u"午後 11:59:59"_s;
        QTest::newRow("first day of Heisei") << at(1989, 1, 8, 0, 0, 0) << u"平成1年1月8日日曜日"_s << u"午前 12:00:00"_s;
        QTest::newRow("midnight") << at(2024, 1, 1, 0, 0, 30) << u"令和6年1月1日月曜日"_s << u"午前 12:00:30"_s;
        QTest::newRow("noon") << at(2024, 2, 29, 12, 0, 0) << u"令和6年2月29日木曜日"_s << u"午後 12:00:00"_s;
        QTest::newRow("one before noon") << at(2024, 12, 31, 11, 59, 9) << u"令和6年12月31日火曜日"_s << u"午前 11:59:09"_s;
        QTest::newRow("one past noon") << at(2010, 10, 10, 13, 0, 0) << u"平成22年10月10日日曜日"_s << u"午後 1:00:00"_s;
    }
    void timeStamp()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QCOMPARE(eraDateText(moment), date);
        QCOMPARE(timeText(moment), time);
        // The full stamp is the date, then the time, then "JST", with no separators between them.
        QCOMPARE(::timeStamp(moment), date + time + u"JST"_s);
        // Each part comes from its own reading.
        const QDateTime other(QDate(2003, 3, 5), QTime(15, 4, 5));
        // The two-argument form takes the date from its first argument and the time from its
        // second: every row's date ends with the 15:04:05 of other, shown as 午後 3:04:05.
        QCOMPARE(::timeStamp(moment, other), date + u"午後 3:04:05JST"_s);
    }

    void stampIgnoresTheTimeZone()
    {
        // Both moments have the same wall clock of 23:30 in different zones, and both give the
        // same text, so the stamp formats the date and time fields without converting zones.
        const QDateTime utc(QDate(2019, 4, 30), QTime(23, 30, 0), QTimeZone::utc());
        const QDateTime tokyo(QDate(2019, 4, 30), QTime(23, 30, 0), QTimeZone("Asia/Tokyo"));
        QCOMPARE(::timeStamp(utc), u"平成31年4月30日火曜日午後 11:30:00JST"_s);
        QCOMPARE(::timeStamp(tokyo), u"平成31年4月30日火曜日午後 11:30:00JST"_s);
    }

    // --- report texts ---

    void hopEstimates_data()
    {
        QTest::addColumn<int>("ttl");
        QTest::addColumn<QStringList>("tails");
        // Each tail is 128, 255, 60 and 30 minus the TTL, followed by the TTL in brackets: for 54
        // that is 74, 201, 6 and −24. Negative estimates are kept as they are.
        QTest::newRow("54") << 54 << QStringList{u"：74(54)"_s, u"：201(54)"_s, u"：6(54)"_s, u"：-24(54)"_s};
        QTest::newRow("64") << 64 << QStringList{u"：64(64)"_s, u"：191(64)"_s, u"：-4(64)"_s, u"：-34(64)"_s};
        QTest::newRow("0") << 0 << QStringList{u"：128(0)"_s, u"：255(0)"_s, u"：60(0)"_s, u"：30(0)"_s};
        QTest::newRow("255") << 255 << QStringList{u"：-127(255)"_s, u"：0(255)"_s, u"：-195(255)"_s, u"：-225(255)"_s};
        QTest::newRow("negative") << -1 << QStringList{u"：129(-1)"_s, u"：256(-1)"_s, u"：61(-1)"_s, u"：31(-1)"_s};
        // 128 minus INT_MIN is 2147483776, beyond the int range, so the expected tails show the
        // subtraction done without int wraparound.
        QTest::newRow("lowest") << std::numeric_limits<int>::min()
                                << QStringList{u"：2147483776(-2147483648)"_s, u"：2147483903(-2147483648)"_s,
                                               u"：2147483708(-2147483648)"_s, u"：2147483678(-2147483648)"_s};
    }
    void hopEstimates()
    {
        QFETCH(int, ttl);
        QFETCH(QStringList, tails);
        // The last field is the line break the report is joined with; the other values are filler
        // that the hop lines do not use.
        const ReportValues values{u"T"_s, u"V"_s, u"P"_s, u"ping"_s, u"a"_s, u"1"_s, u"D"_s, u"C"_s, u"\r\n"_s};
        // The arguments after the values are the stamp, the replying address, the TTL and the
        // response time; a reply report has 16 lines, and indexes 12 to 15 hold the four hop
        // estimates.
        const QStringList lines = replyReport(values, u"S"_s, u"127.0.0.1"_s, ttl, 3).split(u"\r\n"_s);
        QCOMPARE(lines.size(), 16);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(lines.at(12 + i).endsWith(tails.at(i)), qPrintable(lines.at(12 + i)));
    }

    // --- the run through the window ---

    // A pasted line break or NUL in the address keeps every report at its number of lines.
    void reportsKeepTheirLines_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("CR LF") << u"127.0.0.1\r\nevil"_s;
        QTest::newRow("LF") << u"\nwww.example"_s;
        // The explicit length of 14 counts the nine characters of the address, the NUL and the
        // four letters after it, so the NUL stays inside the string.
        QTest::newRow("NUL") << QString::fromUtf16(u"127.0.0.1\0evil", 14);
    }
    void reportsKeepTheirLines()
    {
        QFETCH(QString, address);
        // Only the address and the line break are set; the other fields keep their defaults.
        ReportValues values;
        values.testAddress = address;
        values.lineBreak = u"\r\n"_s;
        // Sixteen lines despite the breaks in the address means that the address's own line breaks
        // do not split the report.
        const QStringList reply = replyReport(values, u"S"_s, u"127.0.0.1"_s, 64, 3).split(u"\r\n"_s);
        QCOMPARE(reply.size(), 16);
        QVERIFY(reply.at(5).startsWith(u"テストアドレス："_s));
        QVERIFY(!reply.at(5).contains(QChar(0)));
        // A failure report has 11 lines: the six header lines, owner, country, timeout, date and
        // the outcome line.
        QCOMPARE(failureReport(values, u"S"_s, TestFailure::Error).split(u"\r\n"_s).size(), 11);
    }

    void startWritesTheHeaderAndTurnsBusy()
    {
        // Set before the start so the header shows the control's timeout as read at the start:
        // 1234 gives "1234ミリ秒".
        control()->timeout = 1234;
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        QString statusWhileAsking, lineWhileAsking;
        // Records the status line and the URL field at the moment the confirmation is asked,
        // proving both are set before the dialog appears.
        fake()->onQuestion = [&](const FakePlatform::Question &) {
            statusWhileAsking = w()->statusLine();
            lineWhileAsking = w()->txtURL->text();
        };
        clickStart(Answer::Ok);

        QCOMPARE(fake()->questions.size(), 1);
        const FakePlatform::Question &q = fake()->questions.first();
        QCOMPARE(q.text, u"ping www.example.co.jpでよろしいですか？"_s);
        QCOMPARE(q.title, u"ロマリス３．０"_s);
        QCOMPARE(q.buttons, Buttons::OkCancel);
        QCOMPARE(q.icon, MessageIcon::Question);
        QCOMPARE(statusWhileAsking, u"アドレス確認ダイアログ"_s);
        QCOMPARE(lineWhileAsking, u"ping www.example.co.jp"_s);
        // Ok is stored as 1 in the shared state; the cancel test expects 2.
        QCOMPARE(state().intAnswer, std::int16_t(1));

        QCOMPARE(w()->rtf結果表示->text(), headerFor(u"www.example.co.jp"_s, 1234).join(u"\r\n"_s));
        QCOMPARE(w()->statusLine(), u"コマンドを実行しています。"_s);
        verifyBusy(true);
        QCOMPARE(control()->started, QStringList{u"www.example.co.jp"_s});
        QCOMPARE(w()->strTestAddress, u"www.example.co.jp"_s);
        // The timeout is also kept as text, "1234", not as a number.
        QCOMPARE(w()->strTimeout, u"1234"_s);
    }

    void startRereadsTheDomainText()
    {
        buildPingAddress(u"(IPアドレス)"_s, u"127.0.0"_s, QString(), QString());
        // Text that reached the selector without a key release.
        w()->ドメイン名選択->lineEdit()->setText(u"127.0.0.1"_s);
        // The answer is set directly here because clickStart uses a mouse click, which would move
        // the focus.
        fake()->answers = {Answer::Ok};
        w()->cmdスタート->click(); // a click that does not move the focus
        // The start itself copies the editor's text into the shared domain part, since no key
        // release or focus change has done it.
        QCOMPARE(state().strDomainPart, u"127.0.0.1"_s);
        QCOMPARE(fake()->questions.first().text, u"ping 127.0.0.1でよろしいですか？"_s);
        QCOMPARE(viewerLines().value(5), u"テストアドレス：127.0.0.1"_s);
        QCOMPARE(control()->started, QStringList{u"127.0.0.1"_s});
    }

    void cancelChangesOnlyTheStatusLine()
    {
        buildPingAddress(u"ftp"_s, u"example"_s, u"ne"_s, u"kr"_s);
        w()->rtf結果表示->setText(u"前の結果"_s);
        // Changed without key events, so only the start's own rereading can pick up "changed".
        w()->ドメイン名選択->lineEdit()->setText(u"changed"_s);
        clickStart(Answer::Cancel);
        QCOMPARE(w()->statusLine(), u"コマンド実行をキャンセルされました。"_s);
        QCOMPARE(state().intAnswer, std::int16_t(2));
        QCOMPARE(w()->rtf結果表示->text(), u"前の結果"_s);
        QVERIFY(control()->started.isEmpty());
        verifyBusy(false);
        // The address was still taken.
        QCOMPARE(state().strDomainPart, u"changed"_s);
        // The URL field and the kept address are rebuilt from the reread domain even though the
        // test was cancelled.
        QCOMPARE(w()->txtURL->text(), u"ping ftp.changed.ne.kr"_s);
        QCOMPARE(w()->strTestAddress, u"ftp.changed.ne.kr"_s);
    }

    void emptyAddressIsPassedOn()
    {
        // Only the command is chosen, so host, domain, attribute and country are all empty.
        chooseItem(w()->コマンド選択, u"ping"_s);
        clickStart(Answer::Ok);
        QCOMPARE(fake()->questions.first().text, u"ping でよろしいですか？"_s);
        // The empty address still reaches the control as one empty string; the start does not
        // refuse it.
        QCOMPARE(control()->started, QStringList{QString()});
        QCOMPARE(viewerLines().value(5), u"テストアドレス："_s);
    }

    void replyReplacesTheReport()
    {
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        clickStart(Answer::Ok);
        // Arguments are the replying address, the TTL and the response time in milliseconds.
        control()->reply(u"127.0.0.1"_s, 54, 17);
        // The timeout of 5000 is the scripted control's own, since this test sets none.
        QStringList expected = headerFor(u"www.example.co.jp"_s, 5000).mid(0, 6);
        // The owner and country lines name the co and jp selections; the stamp is taken when the
        // reply arrives, and the TTL of 54 gives the same hop estimates as in hopEstimates.
        expected << u"所有者属性：営利団体（企業など）"_s
                 << u"管理国名：日本"_s
                 << u"タイムアウト設定時間：5000ミリ秒（１０００分の１秒です）"_s
                 << u"テスト日：平成15年3月5日水曜日午後 3:04:05JST"_s
                 << u"ＤＮＳ返答のＩＰアドレス：127.0.0.1"_s
                 << u"サーバー反応時間：17ミリ秒（１０００分の１秒です）"_s
                 << u"Ｗｉｎｄｏｗｓ１２８設定時推定中継数（ＴＴＬ）：74(54)"_s
                 << u"ＵＮＩＸ２５５設定時推定中継数（ＴＴＬ）：201(54)"_s
                 << u"ＵＮＩＸ６０設定時推定中継数（ＴＴＬ）：6(54)"_s
                 << u"ＵＮＩＸ３０設定時推定中継数（ＴＴＬ）：-24(54)"_s;
        QCOMPARE(w()->rtf結果表示->text(), expected.join(u"\r\n"_s));
        // A reply leaves the window busy.
        QCOMPARE(w()->statusLine(), u"コマンドを実行しています。"_s);
        verifyBusy(true);
    }

    void theLastReplyWins()
    {
        buildPingAddress(u"(IPアドレス)"_s, u"127.0.0.1"_s, QString(), QString());
        clickStart(Answer::Ok);
        control()->reply(u"127.0.0.1"_s, 64, 1);
        // The timeout and the clock change between replies, so the second report proves that each
        // reply rereads both rather than reusing the first report.
        control()->timeout = 900;
        fake()->now = QDateTime(QDate(2019, 5, 1), QTime(0, 0, 1), QTimeZone("Asia/Tokyo"));
        control()->reply(u"::1"_s, 128, 250);
        const QStringList lines = viewerLines();
        QCOMPARE(lines.size(), 16);
        // With the "(IPアドレス)" host and no attribute or country chosen, these two lines keep only
        // their labels.
        QCOMPARE(lines.at(6), u"所有者属性："_s);
        QCOMPARE(lines.at(7), u"管理国名："_s);
        QCOMPARE(lines.at(8), u"タイムアウト設定時間：900ミリ秒（１０００分の１秒です）"_s);
        // The fake clock reads 00:00:01 in Tokyo on 1 May 2019, so the stamp shows Reiwa 1 and 午前
        // 12:00:01.
        QCOMPARE(lines.at(9), u"テスト日：令和1年5月1日水曜日午前 12:00:01JST"_s);
        QCOMPARE(lines.at(10), u"ＤＮＳ返答のＩＰアドレス：::1"_s);
        QCOMPARE(lines.at(11), u"サーバー反応時間：250ミリ秒（１０００分の１秒です）"_s);
        // A TTL of 128 gives 128 − 128 = 0 hops.
        QCOMPARE(lines.at(12), u"Ｗｉｎｄｏｗｓ１２８設定時推定中継数（ＴＴＬ）：0(128)"_s);
    }

    // The stamp labelled JST gives Japan's time whatever zone this machine is set to: the
    // clock is read in the machine's zone, as the real platform reads it.
    void stampIsJapanTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("localTime");
        // 14:53:41 UTC on 30 April 2019 is 23:53:41 on the last day of Heisei in Japan.
        QTest::newRow("UTC") << QByteArray("UTC") << QTime(14, 53, 41);
        // New York is four hours behind UTC in summer, so 10:53:41 there is 14:53:41 UTC.
        QTest::newRow("New York, summer time") << QByteArray("America/New_York") << QTime(10, 53, 41);
        QTest::newRow("Japan") << QByteArray("Asia/Tokyo") << QTime(23, 53, 41);
    }
    void stampIsJapanTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, localTime);
        // The prior TZ value and whether it was set at all are kept, so the variable can be
        // restored exactly, including being left unset.
        const QByteArray oldZone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ, so local time now follows the zone of the row.
        tzset();
        // A QDateTime without a zone is local time, so this moment means different instants under
        // different TZ values.
        fake()->now = QDateTime(QDate(2019, 4, 30), localTime);
        const QString stamp = japanTime(fake()->now).toString(Qt::ISODate);
        // The zone is restored before the comparison because a failing QCOMPARE returns at once
        // and would otherwise leave TZ changed for later tests.
        hadZone ? qputenv("TZ", oldZone) : qunsetenv("TZ");
        tzset();
        QCOMPARE(stamp, u"2019-04-30T23:53:41+09:00"_s);

        qputenv("TZ", zone);
        tzset();
        buildPingAddress(u"(IPアドレス)"_s, u"127.0.0.1"_s, QString(), QString());
        clickStart(Answer::Ok);
        control()->reply(u"127.0.0.1"_s, 64, 1);
        const QStringList lines = viewerLines();
        // Restored before the comparison for the same reason as above.
        hadZone ? qputenv("TZ", oldZone) : qunsetenv("TZ");
        tzset();
        QCOMPARE(lines.value(9), u"テスト日：平成31年4月30日火曜日午後 11:53:41JST"_s);
    }

    void testEnd_data()
    {
        QTest::addColumn<bool>("replied");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("outcome"); // the last line of a failure report, or "reply" / "header"
        const QString noReply = u"返答がありませんでした"_s, error = u"エラーで強制終了しました"_s;
        // End code 1 always gives the no-reply report and code 3 always gives the error report,
        // whether or not a reply came first.
        QTest::newRow("1 without reply") << false << 1 << noReply;
        QTest::newRow("3 without reply") << false << 3 << error;
        QTest::newRow("1 after a reply") << true << 1 << noReply;
        QTest::newRow("3 after a reply") << true << 3 << error;
        // Codes 0 and −1 after a reply leave the reply report in place; codes 0 and 2 without a
        // reply leave the header.
        QTest::newRow("0 after a reply") << true << 0 << u"reply"_s;
        QTest::newRow("0 without reply") << false << 0 << u"header"_s;
        QTest::newRow("2 without reply") << false << 2 << u"header"_s;
        QTest::newRow("-1 after a reply") << true << -1 << u"reply"_s;
    }
    void testEnd()
    {
        QFETCH(bool, replied);
        QFETCH(int, code);
        QFETCH(QString, outcome);
        // These are the attribute and country choices whose lines the failure report shows as 属性なし
        // and アメリカ.
        buildPingAddress(u"www"_s, u"example"_s, u"（属性なし）"_s, u"(空欄）"_s);
        clickStart(Answer::Ok);
        const QString header = w()->rtf結果表示->text();
        if (replied)
            control()->reply(u"127.0.0.1"_s, 64, 2);
        const QString beforeEnd = w()->rtf結果表示->text();
        // Changed just before the end, so a failure report's timeout line, 777, shows that the
        // timeout is read again when the test ends.
        control()->timeout = 777;
        control()->end(code);

        if (outcome == u"header"_s) {
            QCOMPARE(w()->rtf結果表示->text(), header);
        } else if (outcome == u"reply"_s) {
            QCOMPARE(w()->rtf結果表示->text(), beforeEnd);
        } else {
            const QStringList lines = viewerLines();
            QCOMPARE(lines.size(), 11);
            QCOMPARE(lines.mid(0, 6), headerFor(u"www.example"_s, 777).mid(0, 6));
            QCOMPARE(lines.at(6), u"所有者属性：属性なし"_s);
            QCOMPARE(lines.at(7), u"管理国名：アメリカ"_s);
            QCOMPARE(lines.at(8), u"タイムアウト設定時間：777ミリ秒（１０００分の１秒です）"_s);
            QCOMPARE(lines.at(9), u"テスト日：平成15年3月5日水曜日午後 3:04:05JST"_s);
            QCOMPARE(lines.at(10), outcome);
            // The last outcome line carries no trailing line break.
            QVERIFY(!w()->rtf結果表示->text().endsWith(u"\n"_s));
        }
        // Every end code, even one that leaves the viewer untouched, ends the test and the busy
        // state.
        QCOMPARE(w()->statusLine(), u"テスト終了しました"_s);
        verifyBusy(false);
    }

    // Where the system denies ICMP, the user is told why and how to allow it, once the
    // window has left its busy state; other failures say nothing beyond the report.
    void deniedIcmpIsExplained_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("denied");
        QTest::addColumn<bool>("told");
        const QString why = u"ICMP ソケットを開く権限がありません。"_s;
        QTest::newRow("denied") << 3 << why << true;
        QTest::newRow("other error") << 3 << QString() << false;
        QTest::newRow("no reply") << 1 << QString() << false;
    }
    void deniedIcmpIsExplained()
    {
        QFETCH(int, code);
        QFETCH(QString, denied);
        QFETCH(bool, told);
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        clickStart(Answer::Ok);
        // Taken after the start because the start's own confirmation question is already on the
        // list.
        const int asked = fixture.fake->questions.size();
        // Starts true so the check below fails if the explanation was asked without the callback
        // recording an idle cursor.
        bool busyWhileTold = true;
        fixture.fake->onQuestion = [&](const FakePlatform::Question &) {
            busyWhileTold = w()->cursor().shape() == Qt::WaitCursor;
        };
        control()->deniedBecause = denied;
        control()->end(code);
        // Cleared because the callback captures this test's locals by reference, and they are gone
        // after the test returns.
        fixture.fake->onQuestion = nullptr;
        QCOMPARE(fixture.fake->questions.size(), asked + (told ? 1 : 0));
        if (told) {
            QCOMPARE(fixture.fake->questions.last().text, denied);
            QCOMPARE(fixture.fake->questions.last().icon, MessageIcon::Exclamation);
            QVERIFY(!busyWhileTold);
        }
        // The report is written whether or not the user is told; the explanation adds a question,
        // not report lines.
        QVERIFY(viewerLines().last() == (code == 1 ? u"返答がありませんでした"_s : u"エラーで強制終了しました"_s));
        verifyBusy(false);
    }

    void secondStartWhileATestRuns()
    {
        buildPingAddress(u"www"_s, u"first"_s, u"co"_s, u"jp"_s);
        clickStart(Answer::Ok);
        QCOMPARE(viewerLines().value(5), u"テストアドレス：www.first.co.jp"_s);
        // The start button stays usable during the test.
        QVERIFY(w()->cmdスタート->isEnabled());
        focusWidget(w()->ドメイン名選択);
        // Cleared first so the typed text replaces "first" instead of being appended to it.
        w()->ドメイン名選択->lineEdit()->clear();
        typeText(w()->ドメイン名選択, u"second"_s);
        clickStart(Answer::Ok);
        // The second start runs the control again while the first test is still going; the control
        // is not stopped in between.
        QCOMPARE(control()->started, (QStringList{u"www.first.co.jp"_s, u"www.second.co.jp"_s}));
        QCOMPARE(viewerLines().value(5), u"テストアドレス：www.second.co.jp"_s);
        verifyBusy(true);

        // The first test's events are reported with the newest address.
        control()->reply(u"127.0.0.1"_s, 60, 5);
        QCOMPARE(viewerLines().value(5), u"テストアドレス：www.second.co.jp"_s);
        // The first end goes back to idle even though two starts are outstanding.
        control()->end(0);
        verifyBusy(false);
        // A second end after the window is already idle still writes its report, and the window
        // stays idle.
        control()->end(1);
        QCOMPARE(viewerLines().value(10), u"返答がありませんでした"_s);
        QCOMPARE(viewerLines().value(5), u"テストアドレス：www.second.co.jp"_s);
        verifyBusy(false);
    }

    // A second start that is cancelled still takes the new address; the running test
    // keeps the window busy and reports with that address.
    void cancelledStartWhileATestRuns()
    {
        buildPingAddress(u"www"_s, u"first"_s, u"co"_s, u"jp"_s);
        clickStart(Answer::Ok);
        // Changed without the focus, so that no focus change touches the colours; the start reads it.
        w()->ドメイン名選択->lineEdit()->setText(u"second"_s);
        clickStart(Answer::Cancel);
        QCOMPARE(w()->statusLine(), u"コマンド実行をキャンセルされました。"_s);
        QCOMPARE(control()->started, QStringList{u"www.first.co.jp"_s});
        // The cancelled start does not rewrite the viewer, but the next reply uses the address it
        // took.
        QCOMPARE(viewerLines().value(5), u"テストアドレス：www.first.co.jp"_s);
        verifyBusy(true);

        control()->reply(u"127.0.0.1"_s, 64, 3);
        QCOMPARE(viewerLines().value(5), u"テストアドレス：www.second.co.jp"_s);
        control()->end(0);
        QCOMPARE(w()->statusLine(), u"テスト終了しました"_s);
        verifyBusy(false);
    }

    // The launcher closes the window while a test runs; whatever the control still raises
    // afterwards reaches no window and asks nothing.
    void windowClosedWhileATestRuns()
    {
        // Held so the control outlives its window and can still raise events after the window is
        // destroyed.
        const std::shared_ptr<ScriptedPingControl> kept = latestControl.lock(); // outlives its window
        buildPingAddress(u"(IPアドレス)"_s, u"127.0.0.1"_s, QString(), QString());
        clickStart(Answer::Ok);
        chooseItem(w()->コマンド選択, u"MS CONFIG"_s);
        // Queues the answer for the question the MS CONFIG start asks before it acts.
        fake()->answers.push_back(Answer::Ok);
        // QPointer becomes null when the window is destroyed, and QTRY_VERIFY waits for a deletion
        // that happens later in the event loop.
        QPointer<frmフォルダビュア> window = w();
        QTest::mouseClick(w()->cmdMSCONFIGスタート, Qt::LeftButton);
        QTRY_VERIFY(window.isNull());
        // Cleared so neither w() nor the fixture's tearDown touches the destroyed window.
        fixture.window = nullptr;
        const qsizetype asked = fake()->questions.size();

        // A denial reason would normally make the end ask a question, so the unchanged count
        // proves that no window handled these events.
        kept->deniedBecause = u"ICMP ソケットを開く権限がありません。"_s;
        kept->reply(u"127.0.0.1"_s, 64, 1);
        kept->end(3);
        QCOMPARE(fake()->questions.size(), asked);
        QVERIFY(mainWindows().isEmpty());
    }

    void startThatThrowsEndsTheBusyState()
    {
        // The scripted start records the address and then throws, so started still lists it.
        control()->throwOnStart = true;
        buildPingAddress(u"(IPアドレス)"_s, u"127.0.0.1"_s, QString(), QString());
        clickStart(Answer::Ok);
        QCOMPARE(control()->started, QStringList{u"127.0.0.1"_s});
        const QStringList lines = viewerLines();
        // A start that throws leaves the 11-line error report, as an end with code 3 would.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.at(5), u"テストアドレス：127.0.0.1"_s);
        QCOMPARE(lines.at(10), u"エラーで強制終了しました"_s);
        QCOMPARE(w()->statusLine(), u"テスト終了しました"_s);
        verifyBusy(false);
    }

    void endRaisedInsideStartTest()
    {
        // The control raises an end with code 3 from inside its start call, before the start has
        // returned to the window.
        control()->endDuringStart = 3;
        buildPingAddress(u"(IPアドレス)"_s, u"127.0.0.1"_s, QString(), QString());
        clickStart(Answer::Ok);
        QCOMPARE(viewerLines().value(10), u"エラーで強制終了しました"_s);
        QCOMPARE(w()->statusLine(), u"テスト終了しました"_s);
        verifyBusy(false);
    }
};

QTEST_MAIN(TestNetTest)
#include "test_nettest.moc"
