// The repeated-test window driven as a user drives it: the real ping control on 127.0.0.1
// and ::1, and inside network namespaces of the test's own with tc netem loss and delay.
#include "components/continuous_test/continuous_test_run.h"
#include "components/ping/icmp_ping_control.h"
#include "components/ping/numbered_ping_control.h"
#include "shell/common_state.h"
#include "shell/menu_sets.h"
#include "support/fixtures.h"
#include "support/loopback_checks.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/response_chart.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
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
#include <QHeaderView>
#include <QScrollBar>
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

// Replaces a line edit's text as a user does: select all, then type (also beyond Latin-1).
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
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


// A control that answers from a script and sends nothing: "R" a reply after `microseconds`,
// "L" no reply, "E" a first test that could send nothing (as for a name that does not
// exist); past its end every test gets a reply.
class ScriptedPingControl final : public NumberedPingControl {
public:
    ScriptedPingControl(QString script, qint64 microseconds) : m_script(std::move(script)), m_microseconds(microseconds) {}
    int Timeout() const override { return 1000; }
    QString Version() const override { return u"scripted"_s; }
    void StartTest(const QString &address) override { startNumberedTest(address); }
    quint64 startNumberedTest(const QString &) override
    {
        const quint64 test = ++m_started;
        const QChar step = test <= quint64(m_script.size()) ? m_script[int(test - 1)] : u'R';
        if (step != u'E')
            ++m_sent;
        QTimer::singleShot(1, this, [this, test, step] {
            if (step == u'R')
                Q_EMIT TestOutcome(test, 0, u"127.0.0.1"_s, 64, m_microseconds, QString());
            else if (step == u'L')
                Q_EMIT TestOutcome(test, 1, QString(), -1, -1, QString());
            else
                Q_EMIT TestOutcome(test, 3, QString(), -1, -1, u"その名前のホストは見つかりません。"_s);
            Q_EMIT TestEnd(step == u'R' ? 0 : step == u'L' ? 1 : 3);
        });
        return test;
    }
    quint64 requestsSent() const override { return m_sent; }
    QString lastSentAddress() const override { return m_sent ? u"127.0.0.1"_s : QString(); }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }

private:
    QString m_script;
    qint64 m_microseconds;
    quint64 m_started = 0;
    quint64 m_sent = 0;
};

// Gives the run's targets scripted controls in the order they are made (the order of the
// targets that can be tested): the k-th the k-th script, replying after (k + 1) * 250 µs.
void scriptTargets(frm連続テスト &w, const QStringList &scripts)
{
    auto made = std::make_shared<int>(0);
    w.run().setControlFactory([scripts, made](int) {
        const int k = (*made)++;
        return std::make_unique<ScriptedPingControl>(scripts.value(k), qint64(k + 1) * 250);
    });
}

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A row of lst宛先別 as its cells read, joined by spaces.
QString targetRow(frm連続テスト &w, int row)
{
    QStringList cells;
    for (int column = 0; column < w.lst宛先別->model()->columnCount(); ++column)
        cells << w.lst宛先別->model()->index(row, column).data().toString();
    return cells.join(u' ');
}

// The figure labels as they read, joined by spaces in the order of lst宛先別's columns.
QString figureLabels(frm連続テスト &w)
{
    QStringList texts;
    for (QLabel *l : {w.lbl送信, w.lbl受信, w.lbl損失率, w.lbl最小, w.lbl平均, w.lbl最大, w.lbl標準偏差})
        texts << l->text();
    return texts.join(u' ');
}

void chooseRow(QTableView *view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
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
        // Whole on a 1280×1024 desktop, with room for a title bar and a panel.
        QVERIFY2(w.width() <= 1280 && w.height() + 80 <= 1024, qPrintable(u"%1x%2"_s.arg(w.width()).arg(w.height())));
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

    // Several targets on loopback, separated every way a user may: a row each in lst宛先別
    // with its own figures, a line each on the chart, each test named in lst結果, and every
    // target in the summary.
    void severalTargetsOnLoopback_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("IPv4, IPv6 and a name") << u"127.0.0.1, ::1、localhost"_s
                                               << QStringList{u"127.0.0.1"_s, u"::1"_s, u"localhost"_s};
        QTest::newRow("one address twice, full-width separators") << u"127.0.0.1，　127.0.0.1"_s
                                                                  << QStringList{u"127.0.0.1"_s, u"127.0.0.1"_s};
    }
    void severalTargetsOnLoopback()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, targets);
        if (typed.contains(u"::1"_s) && !hasIpv6Loopback())
            QSKIP("this machine has no IPv6 on loopback");
        REQUIRE_ICMP();
        constexpr int count = 15;
        const int n = int(targets.size());
        frm連続テスト &w = openFromMenu();
        startFromWindow(w, typed, count);
        QVERIFY(waitForEnd(w, 30000));
        QCOMPARE(w.lbl状態->text(), u"連続テストが終わりました。"_s);

        QAbstractItemModel *rows = w.lst宛先別->model();
        QStringList headers;
        for (int column = 0; column < rows->columnCount(); ++column)
            headers << rows->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{u"宛先"_s, u"送信"_s, u"受信"_s, u"損失率"_s, u"最小"_s, u"平均"_s, u"最大"_s,
                                       u"標準偏差"_s, u"状態"_s}));
        QCOMPARE(rows->rowCount(), n);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(rows->index(i, 0).data().toString(), targets[i]);
            QCOMPARE(rows->index(i, 1).data().toString(), QString::number(count));
            QCOMPARE(rows->index(i, 2).data().toString(), QString::number(count));
            QCOMPARE(rows->index(i, 3).data().toString(), u"0.0"_s);
            for (int column = 4; column <= 7; ++column)
                QVERIFY2(isMilliseconds(rows->index(i, column).data().toString()), qPrintable(targetRow(w, i)));
            QCOMPARE(rows->index(i, 8).data().toString(), u"終了"_s);
        }
        // The labels show the first target.
        QCOMPARE(w.chosenTarget(), 0);
        QCOMPARE(w.lst宛先別->currentIndex().row(), 0);
        QCOMPARE(figureLabels(w) + u" 終了"_s, targetRow(w, 0).section(u' ', 1));

        QCOMPARE(w.chart().seriesCount(), n);
        QCOMPARE(w.chart().legendNames(), targets);
        QCOMPARE(w.chart().replyPoints(), n * count);
        QCOMPARE(w.chart().lostPoints(), 0);

        // Each test names its target, in a column after the number.
        QAbstractItemModel *tests = w.lst結果->model();
        QCOMPARE(tests->rowCount(), n * count);
        QVERIFY(!w.lst結果->isColumnHidden(6));
        QCOMPARE(tests->headerData(6, Qt::Horizontal).toString(), u"宛先"_s);
        QCOMPARE(w.lst結果->horizontalHeader()->visualIndex(6), 1);
        QMap<QString, int> perTarget;
        for (int row = 0; row < tests->rowCount(); ++row) {
            ++perTarget[tests->index(row, 6).data().toString()];
            QCOMPARE(tests->index(row, 5).data().toString(), u"応答あり"_s);
        }
        for (const QString &target : targets)
            QCOMPARE(perTarget.value(target), count * int(targets.count(target)));

        QTest::mouseClick(w.cmdコピー, Qt::LeftButton);
        QCOMPARE(fixture.fake->clipboard, continuous_test::summaryText(w.run().summaries()));
        for (const QString &target : targets)
            QVERIFY2(fixture.fake->clipboard.contains(u"宛先："_s + target), qPrintable(fixture.fake->clipboard));
        QCOMPARE(w.txt集計->toPlainText().count(u"宛先："_s), n);
    }

    // Choosing a row of lst宛先別 shows its target's figures in the labels; a new run shows
    // the first target's again. Scripted controls give each target figures of its own.
    void choosingATargetShowsItsFigures()
    {
        frm連続テスト &w = openFromMenu();
        const QStringList targets{u"127.0.0.1"_s, u"::1"_s, u"localhost"_s};
        const QStringList scripts{u"RRRR"_s, u"RLRL"_s, u"LLLL"_s};
        scriptTargets(w, scripts);
        startFromWindow(w, targets.join(u' '), 4);
        QVERIFY(waitForEnd(w, 20000));
        // The k-th target replies after (k + 1) * 250 µs.
        const QStringList figures{u"4 4 0.0 0.250 0.250 0.250 0.000"_s, u"4 2 50.0 0.500 0.500 0.500 0.000"_s,
                                  u"4 0 100.0 － － － －"_s};
        QCOMPARE(figureLabels(w), figures[0]);
        for (const int row : {1, 2, 0, 2}) {
            chooseRow(w.lst宛先別, row);
            QCOMPARE(w.chosenTarget(), row);
            QCOMPARE(figureLabels(w), figures[row]);
            QCOMPARE(targetRow(w, row), targets[row] + u' ' + figures[row] + u" 終了"_s);
        }
        QCOMPARE(w.chart().replyPoints(), 6);
        QCOMPARE(w.chart().lostPoints(), 6);
        // Each name beside the colour of its line, each colour its own.
        QSet<QRgb> colors;
        for (int row = 0; row < 3; ++row) {
            const QColor color = w.lst宛先別->model()->index(row, 0).data(Qt::DecorationRole).value<QColor>();
            QVERIFY(color.isValid());
            QCOMPARE(color, w.chart().seriesColor(row));
            colors.insert(color.rgb());
        }
        QCOMPARE(colors.size(), 3);

        scriptTargets(w, scripts);
        QTest::mouseClick(w.cmd開始, Qt::LeftButton);
        QCOMPARE(w.chosenTarget(), 0);
        QCOMPARE(w.lst宛先別->currentIndex().row(), 0);
        QCOMPARE(figureLabels(w), u"0 0 － － － － －"_s);
        QVERIFY(waitForEnd(w, 20000));
        QCOMPARE(figureLabels(w), figures[0]);
    }

    // A target that cannot be tested is named with its reason in its row and in the state
    // line, while the others run to their end: one refused before the run, and one whose
    // first test could send nothing.
    void badTargetAmongGoodOnes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("scripts"); // empty: the real control on loopback
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("why");
        QTest::newRow("a reserved name") << u"127.0.0.1 存在しない.invalid 127.0.0.1"_s << QStringList()
                                         << u"存在しない.invalid"_s << u"予約されています"_s;
        QTest::newRow("a first test that sends nothing") << u"127.0.0.1 ::1 localhost"_s
                                                         << QStringList{QString(), u"E"_s, QString()} << u"::1"_s
                                                         << u"その名前のホストは見つかりません。"_s;
    }
    void badTargetAmongGoodOnes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, scripts);
        QFETCH(QString, bad);
        QFETCH(QString, why);
        if (scripts.isEmpty())
            REQUIRE_ICMP();
        frm連続テスト &w = openFromMenu();
        if (!scripts.isEmpty())
            scriptTargets(w, scripts);
        // A second's run, however short the interval this user may have.
        const int count = std::max(5, 1000 / w.minimumInterval());
        startFromWindow(w, typed, count);
        const QString named = u"「"_s + bad + u"」はテストしません："_s;
        QVERIFY(runUntil([&] { return w.lbl状態->text().contains(named); }, 5000));
        QVERIFY2(w.run().isRunning(), qPrintable(w.lbl状態->text()));
        QVERIFY2(w.lbl状態->text().startsWith(u"連続テストを実行しています。"_s), qPrintable(w.lbl状態->text()));
        QVERIFY2(w.lbl状態->text().contains(why), qPrintable(w.lbl状態->text()));
        const QString state = w.lst宛先別->model()->index(1, 8).data().toString();
        QVERIFY2(state.startsWith(u"テストしません："_s) && state.contains(why), qPrintable(state));
        QCOMPARE(w.lst宛先別->model()->index(0, 8).data().toString(), u"テスト中"_s);

        QVERIFY(waitForEnd(w, 30000));
        QVERIFY2(w.lbl状態->text().startsWith(u"連続テストが終わりました。　"_s + named), qPrintable(w.lbl状態->text()));
        for (const int row : {0, 2}) {
            QCOMPARE(w.lst宛先別->model()->index(row, 1).data().toString(), QString::number(count));
            QCOMPARE(w.lst宛先別->model()->index(row, 8).data().toString(), u"終了"_s);
        }
        QCOMPARE(w.lst宛先別->model()->index(1, 0).data().toString(), bad);
        QCOMPARE(w.lst宛先別->model()->index(1, 1).data().toString(), u"0"_s);
        QCOMPARE(w.lst宛先別->model()->index(1, 8).data().toString(), state);
        QCOMPARE(w.lst結果->model()->rowCount(), 2 * count);
        // A line for each target, and the legend names those with tests.
        QCOMPARE(w.chart().seriesCount(), 3);
        QStringList tested = continuous_test::ContinuousTestRun::splitTargets(typed);
        tested.removeAt(1);
        QCOMPARE(w.chart().legendNames(), tested);
        QVERIFY2(w.txt集計->toPlainText().contains(u"テストしませんでした："_s), qPrintable(w.txt集計->toPlainText()));
    }

    // However fast tests end, the labels and both tables are drawn at most every
    // refreshIntervalMs, far fewer times than tests end, and the run's end shows at once.
    void redrawsAreThrottled_data()
    {
        QTest::addColumn<int>("targets");
        QTest::addColumn<bool>("scripted");
        QTest::addColumn<int>("count");
        QTest::newRow("32 scripted targets") << 32 << true << 30;
        QTest::newRow("3 targets on loopback at the shortest interval") << 3 << false << 200;
    }
    void redrawsAreThrottled()
    {
        QFETCH(int, targets);
        QFETCH(bool, scripted);
        QFETCH(int, count);
        if (!scripted)
            REQUIRE_ICMP();
        frm連続テスト &w = openFromMenu();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (scripted)
            scriptTargets(w, QStringList(targets, QString()));
        PaintCounter label(w.lbl送信);
        PaintCounter figures(w.lst宛先別->viewport());
        int figureUpdates = 0;
        int rowInserts = 0;
        QObject::connect(w.lst宛先別->model(), &QAbstractItemModel::dataChanged, &w, [&] { ++figureUpdates; });
        QObject::connect(w.lst結果->model(), &QAbstractItemModel::rowsInserted, &w, [&] { ++rowInserts; });
        QString atEnd;
        QObject::connect(&w.run(), &continuous_test::ContinuousTestRun::finished, &w, [&] {
            atEnd = u"%1 %2 %3"_s.arg(w.lbl送信->text(), w.lst宛先別->model()->index(targets - 1, 1).data().toString())
                        .arg(w.lst結果->model()->rowCount());
        });
        QElapsedTimer clock;
        clock.start();
        startFromWindow(w, QStringList(targets, u"127.0.0.1"_s).join(u' '), count);
        QVERIFY(waitForEnd(w, 60000));
        const qint64 elapsedMs = clock.elapsed();
        const qint64 tests = w.run().testCount();
        QCOMPARE(tests, qint64(targets) * count);
        QCOMPARE(atEnd, u"%1 %1 %2"_s.arg(count).arg(std::min<qint64>(tests, frm連続テスト::tableRows)));

        const QString seen = u"%1 tests (%2 of the first target) in %3 ms: label painted %4 times, lst宛先別 %5 times "
                             "(%6 updates), %7 insertions into lst結果"_s
                                 .arg(tests).arg(count).arg(elapsedMs).arg(label.paints).arg(figures.paints)
                                 .arg(figureUpdates).arg(rowInserts);
        qInfo("%s", qPrintable(seen));
        // A drawing at most every refreshIntervalMs (lst結果 every tableIntervalMs), and one
        // at the start and at the end.
        const qint64 most = elapsedMs / frm連続テスト::refreshIntervalMs + 4;
        QVERIFY2(figures.paints <= most && rowInserts <= elapsedMs / frm連続テスト::tableIntervalMs + 4, qPrintable(seen));
        QVERIFY2(label.paints <= most, qPrintable(seen));
        // Only the cells whose text changed are told: here the counts of each row, each time.
        QVERIFY2(figureUpdates <= most * targets, qPrintable(seen));
        // Drawn per test, both tables would be drawn as often as tests end, and the labels as
        // often as the first target's end (where those end faster than the labels are drawn).
        QVERIFY2(figures.paints * 4 < tests && rowInserts * 4 < tests, qPrintable(seen));
        if (w.minimumInterval() < frm連続テスト::refreshIntervalMs)
            QVERIFY2(label.paints * 2 < count, qPrintable(seen));
    }

    // A kept run shows as it ended: its targets, figures, chart, tables and summary; the
    // program's texts in 状態 last until another run shows.
    void showsAKeptRun_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("perTarget");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("one target") << u"127.0.0.1"_s << 7 << false;
        QTest::newRow("two targets, stopped") << u"127.0.0.1 ::1"_s << 7 << true;
        QTest::newRow("three targets, more tests than the chart and the table keep") << u"127.0.0.1,::1、localhost"_s
                                                                                    << 900 << false;
    }
    void showsAKeptRun()
    {
        QFETCH(QString, typed);
        QFETCH(int, perTarget);
        QFETCH(bool, stopped);
        const QStringList targets = continuous_test::ContinuousTestRun::splitTargets(typed);
        const int n = int(targets.size());
        // Round after round, the k-th target losing every test whose number leaves k when
        // divided by 5.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        std::vector<continuous_test::TestResult> tests;
        for (int number = 1; number <= perTarget; ++number)
            for (int k = 0; k < n; ++k) {
                continuous_test::TestResult r;
                r.number = number;
                r.target = k;
                r.sentAt = start.addMSecs(qint64(number) * 10 + k);
                r.outcome = number % 5 == k ? continuous_test::Outcome::NoReply : continuous_test::Outcome::Reply;
                if (r.outcome == continuous_test::Outcome::Reply) {
                    r.replier = targets[k];
                    r.ttl = 64;
                    r.microseconds = 100 * (k + 1);
                }
                tests.push_back(r);
            }
        continuous_test::Settings settings;
        settings.target = typed;
        settings.count = perTarget;
        settings.intervalMs = 10;
        frm連続テスト &w = openFromMenu();
        QVERIFY(w.記録表示(settings, targets[0], start, start.addSecs(60), stopped, tests));

        QCOMPARE(w.txt連続テスト宛先->text(), typed);
        QAbstractItemModel *rows = w.lst宛先別->model();
        QCOMPARE(rows->rowCount(), n);
        int lostShown = 0;
        for (int k = 0; k < n; ++k) {
            int lost = 0;
            for (int number = 1; number <= perTarget; ++number) {
                lost += number % 5 == k;
                lostShown += number % 5 == k && number > perTarget - frm連続テスト::chartPoints;
            }
            QCOMPARE(rows->index(k, 0).data().toString(), targets[k]);
            QCOMPARE(rows->index(k, 1).data().toString(), QString::number(perTarget));
            QCOMPARE(rows->index(k, 2).data().toString(), QString::number(perTarget - lost));
            QCOMPARE(rows->index(k, 8).data().toString(), stopped ? u"停止"_s : u"終了"_s);
        }
        QCOMPARE(figureLabels(w) + (stopped ? u" 停止"_s : u" 終了"_s), targetRow(w, 0).section(u' ', 1));
        QCOMPARE(w.chart().seriesCount(), n);
        QCOMPARE(w.chart().legendNames(), (n == 1 ? QStringList{u"応答時間"_s, u"損失"_s} : targets));
        QCOMPARE(w.chart().replyPoints() + w.chart().lostPoints(), n * std::min(perTarget, frm連続テスト::chartPoints));
        QCOMPARE(w.chart().lostPoints(), lostShown);

        QAbstractItemModel *shown = w.lst結果->model();
        QCOMPARE(shown->rowCount(), std::min(n * perTarget, frm連続テスト::tableRows));
        QCOMPARE(w.lst結果->isColumnHidden(6), n == 1);
        QTRY_COMPARE(w.lst結果->horizontalScrollBar()->maximum(), 0); // every column in sight
        const int last = shown->rowCount() - 1;
        QCOMPARE(shown->index(last, 0).data().toString(), QString::number(perTarget));
        QCOMPARE(shown->index(last, 6).data().toString(), targets.last());
        QCOMPARE(w.txt集計->toPlainText().count(u"宛先："_s), n);
        QTest::mouseClick(w.cmdコピー, Qt::LeftButton);
        QCOMPARE(fixture.fake->clipboard, continuous_test::summaryText(w.run().summaries()));

        // The program's text joins the last target's state, until another run shows.
        const QString ended = stopped ? u"停止"_s : u"終了"_s;
        w.宛先状態設定(n - 1, u"ダウン"_s);
        w.宛先状態設定(n, u"ない宛先"_s);
        w.宛先状態設定(-1, u"ない宛先"_s);
        QCOMPARE(rows->index(n - 1, 8).data().toString(), ended + u"　ダウン"_s);
        QCOMPARE(rows->rowCount(), n);
        QVERIFY(w.記録表示(settings, targets[0], start, start.addSecs(60), stopped, tests));
        QCOMPARE(rows->index(n - 1, 8).data().toString(), ended);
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
