// The ICMP helper as its parent meets it: a real helper process on a socket pair, sending
// echo requests to loopback through its raw sockets (root only), refusing every request it
// must refuse while staying up, and gone once its parent is gone.
#include "components/helper/icmp_helper_protocol.h"

#include <QFile>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace icmpHelper;

namespace {

// Starts the helper with fd as its channel; returns its pid or -1.
pid_t spawnHelper(int fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, channelFd);
    const std::string parent = std::to_string(::getpid());
    char path[] = ROMARIS_HELPER;
    char *argv[] = {path, const_cast<char *>(parent.c_str()), nullptr};
    char *envp[] = {nullptr};
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, path, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// A field of /proc/PID/status, or empty when the process is gone or a zombie.
QByteArray statusField(pid_t pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("State:") && line.contains("zombie"))
            return {};
    }
    for (const QByteArray &line : lines) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

struct Helper {
    int fd = -1;
    pid_t pid = -1;
    Message ready;

    ~Helper()
    {
        if (fd >= 0)
            ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    bool start()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        fd = pair[0];
        // Never descriptor 3 itself: dup2 onto itself would keep close-on-exec.
        const int child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
        ::close(pair[1]);
        pid = spawnHelper(child);
        ::close(child);
        return pid > 0 && next(ready, 5000) && ready.kind == Kind::Ready;
    }

    bool sendRaw(const std::vector<std::uint8_t> &bytes) const
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    bool request(std::uint32_t tag, const std::string &address, std::uint16_t payload = 56, std::uint8_t ttl = 0) const
    {
        return sendRaw(encodeRequest(tag, std::uint16_t(tag), ttl, payload, address));
    }

    bool next(Message &message, int ms) const
    {
        pollfd waiter{fd, POLLIN, 0};
        if (::poll(&waiter, 1, ms) != 1)
            return false;
        std::uint8_t bytes[messageSize + 1];
        const ssize_t length = ::recv(fd, bytes, sizeof bytes, 0);
        return length > 0 && parseMessage(bytes, std::size_t(length), message);
    }

    // The messages about tag until its last one (Refused, a failed Sent, or Answer).
    QList<Message> conversation(std::uint32_t tag, int ms = 3000) const
    {
        QList<Message> out;
        Message message;
        while (next(message, ms)) {
            if (message.tag != tag)
                continue;
            out << message;
            if (message.kind == Kind::Refused || message.kind == Kind::Answer
                || (message.kind == Kind::Sent && message.error != 0))
                break;
        }
        return out;
    }
};

QString describe(const QList<Message> &messages)
{
    QStringList out;
    for (const Message &m : messages) {
        switch (m.kind) {
        case Kind::Ready: out << QStringLiteral("ready"); break;
        case Kind::Sent: out << QStringLiteral("sent %1").arg(m.error); break;
        case Kind::Refused: out << QStringLiteral("refused %1").arg(QString::fromLatin1(refusalName(m.refusal))); break;
        case Kind::Answer: out << QStringLiteral("answer %1 ttl %2").arg(int(m.answer)).arg(m.ttl); break;
        }
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

class TestIcmpHelper : public QObject {
    Q_OBJECT

    // A started helper that holds its raw sockets, or a skip.
#define START_HELPER(helper) \
    Helper helper; \
    QVERIFY2(helper.start(), "the helper did not start"); \
    if (helper.ready.error == EPERM || helper.ready.error == EACCES) \
        QSKIP("no raw ICMP sockets for this user (run as root, or give the helper cap_net_raw)");

    void expectEcho(const Helper &helper, std::uint32_t tag, const std::string &address)
    {
        QVERIFY(helper.request(tag, address));
        const QList<Message> messages = helper.conversation(tag);
        QCOMPARE(describe(messages), QStringLiteral("sent 0, answer 1 ttl 64"));
        const Message &answer = messages.last();
        QVERIFY(answer.receivedNs >= messages.first().sentNs);
        QVERIFY(answer.receivedNs - messages.first().sentNs < 1000000000);
        const bool v6 = address.find(':') != std::string::npos;
        QCOMPARE(int(answer.family), v6 ? 6 : 4);
        const std::uint8_t v4Loopback[4] = {127, 0, 0, 1};
        const std::uint8_t v6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        QVERIFY(std::memcmp(answer.address, v6 ? v6Loopback : v4Loopback, v6 ? 16 : 4) == 0);
    }

private Q_SLOTS:
    // Echo over both families; the helper runs with no capability left once its sockets
    // are open.
    void answersLoopback()
    {
        START_HELPER(helper);
        expectEcho(helper, 1, "127.0.0.1");
        if (helper.ready.error6 == 0)
            expectEcho(helper, 2, "::1");
        QCOMPARE(statusField(helper.pid, "CapEff"), QByteArray("0000000000000000"));
        QCOMPARE(statusField(helper.pid, "CapPrm"), QByteArray("0000000000000000"));
        QCOMPARE(statusField(helper.pid, "NoNewPrivs"), QByteArray("1"));
    }

    void refusesAndStaysUp_data()
    {
        QTest::addColumn<QByteArray>("request"); // the whole record
        QTest::addColumn<QString>("refusal");
        const auto make = [](const std::string &address, std::uint16_t payload = 56) {
            const std::vector<std::uint8_t> bytes = encodeRequest(77, 77, 0, payload, address);
            return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
        };
        QTest::newRow("name") << make("localhost") << "not numeric";
        QTest::newRow("short IPv4 form") << make("127.1") << "not numeric";
        QTest::newRow("broadcast") << make("255.255.255.255") << "broadcast";
        QTest::newRow("IPv4 multicast") << make("224.0.0.1") << "multicast";
        QTest::newRow("IPv6 multicast") << make("ff02::1") << "multicast";
        QTest::newRow("IPv4 unspecified") << make("0.0.0.0") << "unspecified";
        QTest::newRow("IPv6 unspecified") << make("::") << "unspecified";
        QTest::newRow("IPv4-mapped") << make("::ffff:127.0.0.1") << "unsupported";
        QTest::newRow("oversized payload") << make("127.0.0.1", std::uint16_t(maxPayload + 1)) << "payload size";
        QTest::newRow("payload shorter than the token") << make("127.0.0.1", 8) << "payload size";
        QByteArray wrongVersion = make("127.0.0.1");
        wrongVersion[0] = 9;
        QTest::newRow("wrong version") << wrongVersion << "malformed";
        QTest::newRow("length disagrees") << make("127.0.0.1") + "x" << "malformed";
        QTest::newRow("oversized record") << make("127.0.0.1") + QByteArray(4000, '1') << "malformed";
        QByteArray nul = make("127.0.0.1");
        nul[int(requestHeaderSize) + 3] = '\0';
        QTest::newRow("NUL in the address") << nul << "not numeric";
    }
    void refusesAndStaysUp()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, refusal);
        START_HELPER(helper);
        QVERIFY(helper.sendRaw(std::vector<std::uint8_t>(request.begin(), request.end())));
        QCOMPARE(describe(helper.conversation(77)), QStringLiteral("refused ") + refusal);
        expectEcho(helper, 78, "127.0.0.1");
    }

    // A flood is cut at the burst the helper allows; the helper still answers afterwards.
    void floodIsRefused()
    {
        START_HELPER(helper);
        const int flood = 1000;
        int sent = 0, refused = 0;
        Message message;
        const auto count = [&](const Message &m) {
            if (m.kind == Kind::Sent && m.error == 0)
                ++sent;
            else if (m.kind == Kind::Refused && m.refusal == Refusal::Rate)
                ++refused;
        };
        // As fast as the channel takes them, reading whatever the helper says meanwhile.
        QElapsedTimer clock;
        clock.start();
        for (std::uint32_t tag = 1; tag <= std::uint32_t(flood) && clock.elapsed() < 20000;) {
            const std::vector<std::uint8_t> bytes = encodeRequest(tag, std::uint16_t(tag), 0, 56, "127.0.0.1");
            if (::send(helper.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(bytes.size())) {
                ++tag;
                continue;
            }
            QVERIFY(errno == EAGAIN || errno == EWOULDBLOCK);
            while (helper.next(message, 0))
                count(message);
            if (helper.next(message, 50))
                count(message);
        }
        while ((sent + refused < flood) && helper.next(message, 1000))
            count(message);
        // Every request was judged.
        QVERIFY2(sent + refused == flood, qPrintable(QStringLiteral("%1 sent, %2 refused").arg(sent).arg(refused)));
        // The answers of the flood drain; then a request goes through again.
        while (helper.next(message, 300)) {
        }
        expectEcho(helper, 5000, "127.0.0.1");
    }

    // A parent that reads nothing for a while (a busy window) loses no answer, though the
    // channel's queue holds only a few messages.
    void slowParentLosesNothing()
    {
        START_HELPER(helper);
        // More messages than the channel's buffer holds, within the rate: 50 requests every 10 ms.
        const int requests = 300;
        for (std::uint32_t tag = 1; tag <= std::uint32_t(requests); ++tag) {
            QVERIFY(helper.request(tag, tag % 2 || helper.ready.error6 ? "127.0.0.1" : "::1"));
            if (tag % 50 == 0)
                QTest::qSleep(12);
        }
        QTest::qSleep(1500); // longer than any wait a helper might give a full channel
        // Every request is accounted for: sent and answered, or, where a busy machine let
        // more than the rate pile up before the helper read them, refused for the rate.
        // None goes unanswered.
        int sent = 0, answered = 0, refused = 0;
        Message message;
        while (answered + refused < requests && helper.next(message, 2000)) {
            sent += message.kind == Kind::Sent && message.error == 0;
            answered += message.kind == Kind::Answer && message.answer == AnswerType::EchoReply;
            refused += message.kind == Kind::Refused && message.refusal == Refusal::Rate;
        }
        QCOMPARE(sent + refused, requests);
        QCOMPARE(answered, sent);
        QVERIFY2(sent >= requests / 2, qPrintable(QStringLiteral("only %1 of %2 sent").arg(sent).arg(requests)));
    }

    // A parent killed with SIGKILL leaves no helper; one that closes the channel sees it end.
    void endsWithItsParent()
    {
        {
            START_HELPER(helper);
            ::close(helper.fd);
            helper.fd = -1;
            int status = 0;
            QCOMPARE(::waitpid(helper.pid, &status, 0), helper.pid);
            helper.pid = -1;
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        int report[2];
        QVERIFY(::pipe2(report, O_CLOEXEC) == 0);
        const pid_t parent = ::fork();
        QVERIFY(parent >= 0);
        if (parent == 0) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
                _exit(1);
            const int child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
            // The helper checks its parent's pid: this process's, not the test's.
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, child, channelFd);
            const std::string self = std::to_string(::getpid());
            char path[] = ROMARIS_HELPER;
            char *argv[] = {path, const_cast<char *>(self.c_str()), nullptr};
            char *envp[] = {nullptr};
            pid_t helper = -1;
            if (::posix_spawn(&helper, path, &actions, nullptr, argv, envp) != 0)
                _exit(1);
            ::write(report[1], &helper, sizeof helper);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        pid_t helper = -1;
        const bool reported = ::read(report[0], &helper, sizeof helper) == sizeof helper;
        ::close(report[0]);
        QTest::qWait(200); // the helper is up and serving
        const bool wasRunning = reported && !statusField(helper, "PPid").isEmpty();
        ::kill(parent, SIGKILL);
        ::waitpid(parent, nullptr, 0);
        QVERIFY(reported);
        QVERIFY(wasRunning);
        QTRY_VERIFY_WITH_TIMEOUT(statusField(helper, "PPid").isEmpty(), 3000);
    }
};

QTEST_GUILESS_MAIN(TestIcmpHelper)
#include "test_icmp_helper.moc"
