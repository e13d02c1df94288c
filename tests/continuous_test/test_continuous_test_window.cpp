// The repeated-test window driven as a user drives it: the real ping control on 127.0.0.1
// and ::1, and inside network namespaces of the test's own with tc netem loss and delay.
#include "components/continuous_test/continuous_test_run.h"
#include "components/ping/icmp_ping_control.h"
#include "shell/common_state.h"
#include "shell/menu_sets.h"
#include "support/fixtures.h"
#include "support/loopback_checks.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/response_chart.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <linux/capability.h>
#include <net/if.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr const char *netemVariable = "ROMARIS_CONTINUOUS_TEST_NETEM";

int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Replaces a line edit's text as a user does: select all, then type.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void typeInto(QSpinBox *spin, int value)
{
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Tab);
}

bool isMilliseconds(const QString &text)
{
    static const QRegularExpression pattern(u"^\\d+\\.\\d{3}$"_s);
    return pattern.match(text).hasMatch();
}

// Starts a run from the window with the given target, count and the shortest interval.
void startFromWindow(frm連続テスト &w, const QString &target, int count, int timeoutMs = 2000)
{
    typeInto(w.txt連続テスト宛先, target);
    typeInto(w.spn回数, count);
    typeInto(w.spn間隔, w.minimumInterval());
    typeInto(w.spnタイムアウト, timeoutMs);
    QTest::mouseClick(w.cmd開始, Qt::LeftButton);
}

// Waits, serving events, until the window's run is over; false when it did not end in time.
bool waitForEnd(frm連続テスト &w, int waitMs)
{
    if (w.run().isRunning()) {
        QEventLoop loop;
        QObject::connect(&w.run(), &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !w.run().isRunning();
}

// A host behind a TUN device of the namespace's own that answers every ICMP echo request
// sent to it after a fixed delay: a delay on kernels built without netem. It runs on a
// thread of its own for the rest of the scenario process.
constexpr const char *delayedHostAddress = "10.77.0.2";

bool startDelayedHost(int delayMs, QString *problem)
{
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) {
        *problem = u"/dev/net/tun: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strcpy(request.ifr_name, "romaris0");
    if (::ioctl(tun, TUNSETIFF, &request) != 0) {
        *problem = u"TUNSETIFF: "_s + QString::fromLocal8Bit(std::strerror(errno));
        ::close(tun);
        return false;
    }
    for (const QStringList &arguments : {QStringList{u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, u"romaris0"_s},
                                         QStringList{u"link"_s, u"set"_s, u"romaris0"_s, u"up"_s}}) {
        QProcess ip;
        ip.start(u"ip"_s, arguments);
        if (!ip.waitForFinished(10000) || ip.exitCode() != 0) {
            *problem = u"ip "_s + arguments.join(u' ') + u": "_s + QString::fromLocal8Bit(ip.readAllStandardError().trimmed());
            ::close(tun);
            return false;
        }
    }
    std::thread([tun, delayMs] {
        using Clock = std::chrono::steady_clock;
        std::deque<std::pair<Clock::time_point, QByteArray>> due;
        in_addr host{};
        ::inet_pton(AF_INET, delayedHostAddress, &host);
        for (;;) {
            int waitMs = -1;
            if (!due.empty())
                waitMs = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(due.front().first - Clock::now()).count()));
            pollfd ready{tun, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) > 0 && (ready.revents & POLLIN)) {
                char buffer[2048];
                const ssize_t size = ::read(tun, buffer, sizeof buffer);
                // An IPv4 echo request to the host: the same packet back as its reply.
                if (size >= 28 && (buffer[0] & 0xF0) == 0x40 && buffer[9] == IPPROTO_ICMP
                    && std::memcmp(buffer + 16, &host, 4) == 0) {
                    const int header = (buffer[0] & 0x0F) * 4;
                    if (size >= header + 8 && quint8(buffer[header]) == 8) {
                        QByteArray reply(buffer, int(size));
                        char *ip = reply.data();
                        char source[4];
                        std::memcpy(source, ip + 12, 4); // swapping the addresses keeps the header's sum
                        std::memcpy(ip + 12, ip + 16, 4);
                        std::memcpy(ip + 16, source, 4);
                        char *icmp = ip + header;
                        icmp[0] = 0; // echo reply: the sum grows by what the type lost
                        quint32 sum = (quint32(quint8(icmp[2])) << 8 | quint8(icmp[3])) + 0x0800;
                        sum = (sum & 0xFFFF) + (sum >> 16);
                        icmp[2] = char(sum >> 8);
                        icmp[3] = char(sum & 0xFF);
                        due.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs), reply);
                    }
                }
            }
            while (!due.empty() && due.front().first <= Clock::now()) {
                const QByteArray &reply = due.front().second;
                if (::write(tun, reply.constData(), std::size_t(reply.size())) < 0)
                    std::fprintf(stderr, "delayed host: %s\n", std::strerror(errno));
                due.pop_front();
            }
        }
    }).detach();
    return true;
}

// The netem scenario run inside the namespace: prints "figures sent received loss min avg max".
int runNetemChild(int argc, char **argv)
{
    const QStringList config = QString::fromLocal8Bit(qgetenv(netemVariable)).split(u';');
    // Loopback of the new namespace is down until we raise it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        return std::printf("setup-failed lo\n"), 2;
    request.ifr_flags |= IFF_UP;
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        return std::printf("setup-failed lo up\n"), 2;
    ::close(fd);
    QProcess process;
    const QString impairment = config.value(1);
    if (impairment == u"denied"_s) {
        // Neither kind of ICMP socket for this process: no datagram sockets for any group,
        // and CAP_NET_RAW gone from the bounding set and from the process itself.
        QFile range(u"/proc/sys/net/ipv4/ping_group_range"_s);
        if (!range.open(QIODevice::WriteOnly) || range.write("1 0\n") < 0)
            return std::printf("setup-failed ping_group_range\n"), 2;
        range.close();
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0 || ::syscall(SYS_capget, &header, data) != 0)
            return std::printf("setup-failed capabilities\n"), 2;
        const unsigned bit = 1u << (CAP_NET_RAW % 32);
        for (auto *word : {&data[CAP_NET_RAW / 32].effective, &data[CAP_NET_RAW / 32].permitted,
                           &data[CAP_NET_RAW / 32].inheritable})
            *word &= ~bit;
        if (::syscall(SYS_capset, &header, data) != 0)
            return std::printf("setup-failed capabilities\n"), 2;
    } else if (impairment.startsWith(u"tun-delay "_s)) {
        QString problem;
        if (!startDelayedHost(impairment.mid(10).toInt(), &problem)) {
            std::printf("skip a delayed host cannot be set up in this namespace: %s\n", qPrintable(problem));
            return 0;
        }
    } else if (impairment.startsWith(u"nft "_s)) {
        // Incoming ICMP dropped at random on loopback: a request or its reply is lost.
        process.start(u"nft"_s, {u"-f"_s, u"-"_s});
        process.write(QStringLiteral("table inet romaris {\n chain input {\n  type filter hook input priority 0;\n"
                                     "  meta l4proto { icmp, ipv6-icmp } numgen random mod 100 < %1 drop\n }\n}\n")
                          .arg(impairment.mid(4).toInt()).toUtf8());
        process.closeWriteChannel();
    } else {
        QStringList tc{u"qdisc"_s, u"add"_s, u"dev"_s, u"lo"_s, u"root"_s, u"netem"_s};
        tc << impairment.split(u' ', Qt::SkipEmptyParts);
        process.start(u"tc"_s, tc);
    }
    if (impairment != u"denied"_s && !impairment.startsWith(u"tun-delay "_s)
        && (!process.waitForFinished(10000) || process.exitCode() != 0)) {
        std::printf("skip \"%s\" cannot be set up in this namespace: %s\n", qPrintable(process.program() + u' ' + process.arguments().join(u' ')),
                    process.readAllStandardError().trimmed().constData());
        return 0;
    }

    QApplication app(argc, argv);
    std::unique_ptr<FakePlatform> fake = std::make_unique<FakePlatform>();
    setPlatform(fake.get());
    auto *w = new frm連続テスト(config.value(0));
    w->show();
    startFromWindow(*w, config.value(0), config.value(2).toInt());
    if (!waitForEnd(*w, 120000))
        return std::printf("setup-failed the run did not end\n"), 2;
    std::printf("interval %d\n", w->minimumInterval());
    std::printf("figures %s %s %s %s %s %s %s\n", qPrintable(w->lbl送信->text()), qPrintable(w->lbl受信->text()),
                qPrintable(w->lbl損失率->text()), qPrintable(w->lbl最小->text()), qPrintable(w->lbl平均->text()),
                qPrintable(w->lbl最大->text()), qPrintable(w->lbl状態->text()));
    std::printf("rows %d chart %d %d\n", w->lst結果->model()->rowCount(), w->chart().replyPoints(), w->chart().lostPoints());
    delete w;
    return 0;
}

} // namespace

class TestContinuousTestWindow : public QObject {
    Q_OBJECT

    MainWindowFixture fixture;
    QPointer<frm連続テスト> window;

    frm連続テスト &openFromMenu()
    {
        fixture.window->mnu連続テスト->trigger();
        window = continuous_test::windowOrNull();
        [&] { QVERIFY(window); }();
        return *window;
    }

private Q_SLOTS:
    void init()
    {
        fixture.beforeWindow = [] {
            components::registerFactory(u"PINGLib.Ping"_s, [] {
                return std::static_pointer_cast<Component>(std::make_shared<IcmpPingControl>(3000));
            });
        };
        fixture.setUp();
    }
    void cleanup()
    {
        delete window.data();
        fixture.tearDown();
    }

    // The menu item is there in every view, and opens the window filled with the test
    // address, at its defaults, once.
    void opensFromTheMenu()
    {
        frmフォルダビュア &main = *fixture.window;
        QCOMPARE(main.mnu連続テスト->text(), u"連続テスト…"_s);
        mdlメニュー設定::ブラウザメニュー非表示(main);
        QVERIFY(main.mnu連続テスト->isVisible());
        mdlメニュー設定::HTML変換メニュー表示(main);
        QVERIFY(main.mnu連続テスト->isVisible());

        state().strHostPart = u"www."_s;
        state().strDomainPart = u"例え"_s;
        state().strAttrPart = u".co"_s;
        state().strCountryPart = u".jp"_s;
        frm連続テスト &w = openFromMenu();
        QCOMPARE(w.txt連続テスト宛先->text(), u"www.例え.co.jp"_s);
        QCOMPARE(w.spn回数->value(), 100);
        QCOMPARE(w.spn回数->minimum(), 1);
        QCOMPARE(w.spn回数->maximum(), 100000);
        QCOMPARE(w.spn間隔->value(), 1000);
        QCOMPARE(w.spn間隔->minimum(), w.run().minimumIntervalMs());
        QVERIFY(w.minimumInterval() == 10 || w.minimumInterval() == 200);
        QCOMPARE(w.spnタイムアウト->value(), 5000);
        QVERIFY(w.cmd開始->isEnabled());
        QVERIFY(!w.cmd停止->isEnabled());
        QVERIFY(!w.cmd保存->isEnabled());
        QVERIFY(!w.cmdコピー->isEnabled());
        for (QLabel *figure : {w.lbl最小, w.lbl平均, w.lbl最大, w.lbl標準偏差, w.lbl損失率})
            QCOMPARE(figure->text(), u"－"_s);
        QCOMPARE(w.lbl送信->text(), u"0"_s);
        for (const char16_t *name : {u"txt連続テスト宛先", u"spn回数", u"spn間隔", u"spnタイムアウト", u"cmd開始", u"cmd停止",
                                     u"cmd保存", u"cmdコピー", u"lbl送信", u"lbl受信", u"lbl損失率", u"lbl最小", u"lbl平均",
                                     u"lbl最大", u"lbl標準偏差", u"lbl状態", u"cht応答時間", u"lst結果"})
            QVERIFY2(w.findChild<QWidget *>(QString::fromUtf16(name)), qPrintable(QString::fromUtf16(name)));
        // The chart library beside the program was loaded: the chart is Qt Charts' view.
        QVERIFY2(w.cht応答時間->inherits("QChartView"), w.cht応答時間->metaObject()->className());

        // Choosing the item again brings the same window forward, as it is.
        typeInto(w.txt連続テスト宛先, u"127.0.0.1"_s);
        main.mnu連続テスト->trigger();
        QCOMPARE(continuous_test::windowOrNull(), &w);
        QCOMPARE(w.txt連続テスト宛先->text(), u"127.0.0.1"_s);
    }

    // At its opening size every control keeps the margin of the left edge from every edge.
    void controlsKeepAMargin()
    {
        frm連続テスト &w = openFromMenu();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int margin = w.lbl送信->x(); // where the rows start on the left
        QVERIFY(margin >= 8);
        const QRect inside = w.rect().adjusted(margin, margin, -margin, -margin);
        int checked = 0;
        for (QWidget *control : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible() || control->geometry() == w.rect())
                continue; // the background
            ++checked;
            QVERIFY2(inside.contains(control->geometry()),
                     qPrintable(u"%1 at %2,%3 %4x%5 in %6x%7"_s.arg(control->objectName(), QString::number(control->x()),
                                                                 QString::number(control->y()), QString::number(control->width()),
                                                                 QString::number(control->height()), QString::number(w.width()),
                                                                 QString::number(w.height()))));
        }
        QVERIFY(checked > 20);
    }

    void runsOnLoopback_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("replier");
        QTest::newRow("IPv4") << u"127.0.0.1"_s << u"127.0.0.1"_s;
        QTest::newRow("IPv6") << u"::1"_s << u"::1"_s;
    }
    void runsOnLoopback()
    {
        QFETCH(QString, target);
        QFETCH(QString, replier);
        if (replier.contains(u':') && !hasIpv6Loopback())
            QSKIP("this machine has no IPv6 on loopback");
        REQUIRE_ICMP();
        frm連続テスト &w = openFromMenu();
        typeInto(w.txt連続テスト宛先, target);
        typeInto(w.spn回数, 20);
        typeInto(w.spn間隔, w.minimumInterval());
        QTest::mouseClick(w.cmd開始, Qt::LeftButton);
        // Running: only stopping makes sense.
        QVERIFY(!w.cmd開始->isEnabled());
        QVERIFY(w.cmd停止->isEnabled());
        QVERIFY(!w.spn回数->isEnabled());
        QCOMPARE(w.lbl状態->text(), u"連続テストを実行しています。"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!w.run().isRunning(), 20000);

        QCOMPARE(w.lbl状態->text(), u"連続テストが終わりました。"_s);
        QVERIFY(w.cmd開始->isEnabled());
        QVERIFY(!w.cmd停止->isEnabled());
        QCOMPARE(w.lbl送信->text(), u"20"_s);
        QCOMPARE(w.lbl受信->text(), u"20"_s);
        QCOMPARE(w.lbl損失率->text(), u"0.0"_s);
        for (QLabel *figure : {w.lbl最小, w.lbl平均, w.lbl最大, w.lbl標準偏差})
            QVERIFY2(isMilliseconds(figure->text()), qPrintable(figure->text()));
        QVERIFY(w.lbl最小->text().toDouble() <= w.lbl平均->text().toDouble());
        QVERIFY(w.lbl平均->text().toDouble() <= w.lbl最大->text().toDouble());
        QVERIFY(w.lbl最大->text().toDouble() < 500);

        QAbstractItemModel *rows = w.lst結果->model();
        QCOMPARE(rows->rowCount(), 20);
        QCOMPARE(rows->headerData(3, Qt::Horizontal).toString(), u"応答時間（ミリ秒）"_s);
        QCOMPARE(rows->index(0, 2).data().toString(), replier);
        QVERIFY(isMilliseconds(rows->index(0, 3).data().toString()));
        QCOMPARE(rows->index(0, 4).data().toString(), u"64"_s);
        QCOMPARE(rows->index(0, 5).data().toString(), u"応答あり"_s);
        QCOMPARE(w.chart().replyPoints(), 20);
        QCOMPARE(w.chart().lostPoints(), 0);

        const QString summary = w.txt集計->toPlainText();
        QVERIFY2(summary.contains(u"送信：20回　受信：20回　損失率：0.0％"_s), qPrintable(summary));
        QTest::mouseClick(w.cmdコピー, Qt::LeftButton);
        QCOMPARE(fixture.fake->clipboard, continuous_test::summaryText(w.run().summary()));
        QVERIFY(fixture.fake->clipboard.contains(u"\r\n宛先："_s + target));

        QTemporaryDir dir;
        fixture.fake->saveAnswers = {dir.filePath(u"結果"_s)};
        QTest::mouseClick(w.cmd保存, Qt::LeftButton);
        QFile saved(dir.filePath(u"結果.csv"_s));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果\r\n"));
        QCOMPARE(bytes.count("\r\n"), 21);
        QCOMPARE(bytes.count('\n'), 21);
        QVERIFY(w.lbl状態->text().startsWith(u"ＣＳＶファイルに保存しました"_s));
        QCOMPARE(fixture.fake->saveDialogs.size(), 1);
        QVERIFY(fixture.fake->questions.isEmpty());
    }

    // The main window's single test works while a run goes on.
    void singleTestDuringARun()
    {
        REQUIRE_ICMP();
        frm連続テスト &w = openFromMenu();
        startFromWindow(w, u"127.0.0.1"_s, 100000);
        QVERIFY(w.run().isRunning());

        frmフォルダビュア &main = *fixture.window;
        chooseItem(main.コマンド選択, u"ping"_s);
        chooseItem(main.ホスト名選択, u"(IPアドレス)"_s);
        focusWidget(main.ドメイン名選択);
        typeText(main.ドメイン名選択, u"127.0.0.1"_s);
        fixture.fake->answers = {Answer::Ok};
        QTest::mouseClick(main.cmdスタート, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main.statusLine(), u"テスト終了しました"_s, 10000);
        QVERIFY(main.rtf結果表示->text().contains(u"ＤＮＳ返答のＩＰアドレス：127.0.0.1"_s));
        QVERIFY(w.run().isRunning());
        const int before = w.lbl送信->text().toInt();
        QTRY_VERIFY_WITH_TIMEOUT(w.lbl送信->text().toInt() > before, 5000);

        QTest::mouseClick(w.cmd停止, Qt::LeftButton);
        QCOMPARE(w.lbl状態->text(), u"連続テストを停止しました。"_s);
        QVERIFY(w.txt集計->toPlainText().contains(u"途中で停止しました"_s));
        QCOMPARE(w.lbl送信->text().toLongLong(), w.run().testCount());
        QVERIFY(w.lst結果->model()->rowCount() <= frm連続テスト::tableRows);
    }

    // Every bad input gives the clear sentence or a normal run; nothing is executed.
    void badInput_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sentence"); // empty: a normal run with replies
        QTest::newRow("empty") << QString() << u"テストするアドレスが空です。"_s;
        QTest::newRow("ten thousand characters") << QString(10000, u'a') << u"宛先が長すぎます（10000文字）"_s;
        QTest::newRow("shell metacharacters") << u"127.0.0.1;touch /tmp/romaris-owned|$(id)`id`&&>x"_s
                                              << u"使えない文字列"_s;
        QTest::newRow("control characters") << u"127.0.0.1\u0007\u001b[2J"_s << u"使えない文字列"_s;
        QTest::newRow("emoji under the reserved name") << u"😀😀.invalid"_s << u"予約されています"_s;
        QTest::newRow("reserved name") << u"存在しない.invalid"_s << u"予約されています"_s;
        QTest::newRow("IPv6 without brackets") << u"::1"_s << QString();
        QTest::newRow("IPv6 with brackets") << u"[::1]"_s << QString();
        QTest::newRow("IPv6 with zone id") << u"::1%lo"_s << QString();
        QTest::newRow("IPv6 with brackets and zone id") << u"[::1%lo]"_s << QString();
    }
    void badInput()
    {
        QFETCH(QString, target);
        QFETCH(QString, sentence);
        if (sentence.isEmpty()) {
            if (!hasIpv6Loopback())
                QSKIP("this machine has no IPv6 on loopback");
            REQUIRE_ICMP();
        }
        QFile::remove(u"/tmp/romaris-owned"_s);
        frm連続テスト &w = openFromMenu();
        // Pasted, as control characters cannot be typed.
        w.txt連続テスト宛先->setText(target);
        typeInto(w.spn回数, 3);
        typeInto(w.spn間隔, w.minimumInterval());
        QTest::mouseClick(w.cmd開始, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.run().isRunning(), 10000);
        if (sentence.isEmpty()) {
            QCOMPARE(w.lbl状態->text(), u"連続テストが終わりました。"_s);
            QCOMPARE(w.lbl受信->text(), u"3"_s);
            QCOMPARE(w.lst結果->model()->index(0, 2).data().toString(), u"::1"_s);
        } else {
            QVERIFY2(w.lbl状態->text().startsWith(u"連続テストを実行できません："_s), qPrintable(w.lbl状態->text()));
            QVERIFY2(w.lbl状態->text().contains(sentence), qPrintable(w.lbl状態->text()));
            QVERIFY(w.lbl状態->text().size() < 200);
            QCOMPARE(w.lbl送信->text(), u"0"_s);
            QVERIFY(w.txt集計->toPlainText().isEmpty());
            QVERIFY(!w.cmd保存->isEnabled());
            QVERIFY(w.cmd開始->isEnabled());
        }
        QVERIFY(!QFile::exists(u"/tmp/romaris-owned"_s));
    }

    // Closing the window during a run stops it: no event after, no socket left open.
    void closingStopsTheRun()
    {
        REQUIRE_ICMP();
        const int descriptors = openDescriptors();
        frm連続テスト &w = openFromMenu();
        int events = 0;
        bool closed = false;
        int afterClose = 0;
        QObject::connect(&w.run(), &continuous_test::ContinuousTestRun::testEnded, fixture.window, [&](const continuous_test::TestResult &) {
            ++events;
            if (closed)
                ++afterClose;
        });
        startFromWindow(w, u"127.0.0.1"_s, 100000);
        QTRY_VERIFY_WITH_TIMEOUT(events >= 3, 5000);
        QVERIFY(w.close());
        closed = true;
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 2000); // deleted on close
        QTest::qWait(300);
        QCOMPARE(afterClose, 0);
        QVERIFY(!continuous_test::windowOrNull());
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), descriptors, 2000);
    }

    // A failed save says why, leaves the file that was there alone and keeps the run.
    void failedSaveKeepsTheRun()
    {
        REQUIRE_ICMP();
        frm連続テスト &w = openFromMenu();
        startFromWindow(w, u"127.0.0.1"_s, 60);
        QVERIFY(waitForEnd(w, 20000));
        QCOMPARE(w.run().testCount(), 60);

        QTemporaryDir dir;
        const QString existing = dir.filePath(u"前回.csv"_s);
        {
            QFile old(existing);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        // No such folder; a folder itself; a file that may grow to 1000 bytes only (the
        // system refuses the rest mid-way, as a full disk does).
        QVERIFY(QDir(dir.path()).mkdir(u"フォルダ.csv"_s));
        fixture.fake->saveAnswers = {dir.filePath(u"ない/結果.csv"_s), dir.filePath(u"フォルダ.csv"_s), existing};
        QTest::mouseClick(w.cmd保存, Qt::LeftButton);
        QTest::mouseClick(w.cmd保存, Qt::LeftButton);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QTest::mouseClick(w.cmd保存, Qt::LeftButton);
        setrlimit(RLIMIT_FSIZE, &previous);

        QCOMPARE(fixture.fake->questions.size(), 3);
        for (const FakePlatform::Question &q : fixture.fake->questions) {
            QVERIFY2(q.text.startsWith(u"ＣＳＶファイルを保存できませんでした（"_s), qPrintable(q.text));
            QVERIFY2(!q.text.contains(u"（）"_s), qPrintable(q.text)); // a reason is given
            QCOMPARE(q.title, u"連続テスト"_s);
        }
        QFile old(existing);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"前回.csv"_s});
        // The run is still there to save elsewhere.
        QCOMPARE(w.run().testCount(), 60);
        QVERIFY(w.cmd保存->isEnabled());
        fixture.fake->saveAnswers = {existing};
        QTest::mouseClick(w.cmd保存, Qt::LeftButton);
        old.close();
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll().count("\r\n"), 61);
    }

    // Runs the scenario child inside fresh user and network namespaces; its output, or
    // nothing after a skip.
    QString runChild(const QString &config)
    {
        QProcess probe;
        probe.start(u"unshare"_s, {u"-rn"_s, u"true"_s});
        if (!probe.waitForFinished(5000) || probe.exitCode() != 0) {
            QTest::qSkip(qPrintable(u"this machine does not allow user and network namespaces: "_s + probe.readAllStandardError()),
                         __FILE__, __LINE__);
            return {};
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(netemVariable), config);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        child.setProcessEnvironment(env);
        child.start(u"unshare"_s, {u"-rn"_s, QCoreApplication::applicationFilePath()});
        [&] { QVERIFY(child.waitForFinished(150000)); }();
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        [&] { QVERIFY2(child.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError()))); }();
        for (const QString &line : out.split(u'\n')) {
            if (line.startsWith(u"skip "_s)) {
                QTest::qSkip(qPrintable(line.mid(5)), __FILE__, __LINE__);
                return {};
            }
        }
        return out;
    }

    // Where the system denies ICMP the state line says so, with both remedies.
    void icmpDeniedSaysWhy()
    {
        if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
            QSKIP("unshare (util-linux) is not installed");
        const QString out = runChild(u"127.0.0.1;denied;5"_s);
        if (QTest::currentTestFailed() || out.isEmpty())
            return;
        const QStringList lines = out.split(u'\n');
        QCOMPARE(lines.filter(QRegularExpression(u"^interval "_s)).value(0), u"interval 200"_s);
        const QString state = lines.filter(QRegularExpression(u"^figures "_s)).value(0).section(u' ', 7);
        QVERIFY2(state.startsWith(u"連続テストを実行できません："_s), qPrintable(out));
        QVERIFY2(state.contains(u"net.ipv4.ping_group_range"_s) && state.contains(u"setcap cap_net_raw+ep"_s), qPrintable(out));
        QVERIFY2(lines.filter(QRegularExpression(u"^figures "_s)).value(0).startsWith(u"figures 0 0 －"_s), qPrintable(out));
    }

    // Inside a network namespace of the test's own, loopback is given loss and delay with
    // tc netem; the window's figures follow.
    void netemLossAndDelay_data()
    {
        QTest::addColumn<QString>("netem");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("minLoss");
        QTest::addColumn<double>("maxLoss");
        QTest::addColumn<double>("minRtt"); // milliseconds
        QTest::addColumn<QString>("target");
        // Delay applies on the way out and back over loopback: the round trip takes twice.
        QTest::newRow("delay 30 ms, IPv4") << u"delay 30ms"_s << 20 << 0.0 << 0.0 << 60.0 << u"127.0.0.1"_s;
        QTest::newRow("delay 30 ms, IPv6") << u"delay 30ms"_s << 20 << 0.0 << 0.0 << 60.0 << u"::1"_s;
        // Each of request and reply is lost with 20 %: 36 % of the tests are lost.
        QTest::newRow("loss 20 %") << u"loss 20% delay 5ms"_s << 300 << 22.0 << 50.0 << 10.0 << u"127.0.0.1"_s;
        // A delay without netem: a host behind a TUN device answers after 30 ms (one way).
        QTest::newRow("delay 30 ms by a TUN host, IPv4") << u"tun-delay 30"_s << 20 << 0.0 << 0.0 << 30.0
                                                        << QString::fromLatin1(delayedHostAddress);
        // The same loss made by nftables, for kernels built without netem.
        QTest::newRow("loss 20 % by nftables, IPv4") << u"nft 20"_s << 300 << 22.0 << 50.0 << 0.0 << u"127.0.0.1"_s;
        QTest::newRow("loss 20 % by nftables, IPv6") << u"nft 20"_s << 300 << 22.0 << 50.0 << 0.0 << u"::1"_s;
    }
    void netemLossAndDelay()
    {
        QFETCH(QString, netem);
        QFETCH(int, count);
        QFETCH(double, minLoss);
        QFETCH(double, maxLoss);
        QFETCH(double, minRtt);
        QFETCH(QString, target);
        const QString tool = netem.startsWith(u"nft "_s) ? u"nft"_s : netem.startsWith(u"tun-"_s) ? u"ip"_s : u"tc"_s;
        if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty() || QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(u"unshare (util-linux) or "_s + tool + u" is not installed"_s));
        const QString out = runChild(target + u';' + netem + u';' + QString::number(count));
        if (QTest::currentTestFailed() || out.isEmpty())
            return;
        const QStringList lines = out.split(u'\n');
        const QStringList figures = lines.filter(QRegularExpression(u"^figures "_s)).value(0).split(u' ');
        QVERIFY2(figures.size() >= 8, qPrintable(out));
        QCOMPARE(figures[1], QString::number(count));
        const double loss = figures[3].toDouble();
        QVERIFY2(loss >= minLoss && loss <= maxLoss, qPrintable(out));
        QCOMPARE(figures[2].toInt(), count - qRound(loss * count / 100.0));
        const double minimum = figures[4].toDouble();
        const double average = figures[5].toDouble();
        const double maximum = figures[6].toDouble();
        QVERIFY2(minimum >= minRtt - 0.5 && minimum <= average && average <= maximum, qPrintable(out));
        QVERIFY2(average < minRtt + 100.0, qPrintable(out)); // nothing waits far beyond the delay
        QCOMPARE(figures[7], u"連続テストが終わりました。"_s);
        const QStringList chart = lines.filter(QRegularExpression(u"^rows "_s)).value(0).split(u' ');
        QCOMPARE(chart.value(1), QString::number(count));
        QCOMPARE(chart.value(3).toInt() + chart.value(4).toInt(), std::min(count, frm連続テスト::chartPoints));
        QCOMPARE(chart.value(4).toInt() > 0, maxLoss > 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(netemVariable))
        return runNetemChild(argc, argv);
    QApplication app(argc, argv);
    TestContinuousTestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_continuous_test_window.moc"
