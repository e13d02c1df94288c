// The program's side of the ICMP helper.
#include "components/ping/icmp_helper_client.h"

#include "components/ping/clock_and_errno.h"
#include "platform/install_layout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// The one shared client. QPointer turns null once the object is deleted, and shutDown clears it
// too, so shared() then starts a new helper instead of handing out a dead one.
QPointer<IcmpHelperClient> g_client;

using systemCall::errnoText;

// The folder of the running program, from the kernel's own record of it.
QString programFolder()
{
    // The /proc/self/exe link names the running executable itself, whatever argv[0] or the working
    // folder were.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Waits up to ms for the first message on fd.
bool readReady(int fd, icmpHelper::Message &ready, int ms)
{
    // The deadline is kept on the monotonic clock, so changes to the wall clock neither stretch
    // nor cut the wait. Each poll gets only the time still left, so a retry after EINTR does not
    // start the full wait again.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // With ms 5000 and 1.2 s already gone, left is 3800 and poll waits at most 3.8 s more.
        const int left = ms - int((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0)
            return false;
        pollfd waiter{fd, POLLIN, 0};
        const int result = ::poll(&waiter, 1, left);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        // SOCK_SEQPACKET cuts a longer datagram to the buffer. One spare byte beyond messageSize
        // means an over-long message arrives with a length above messageSize rather than looking
        // exactly right.
        std::uint8_t bytes[icmpHelper::messageSize + 1];
        const ssize_t length = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The first message decides: anything but a well-formed Ready, or an error from recv, ends
        // the wait as failure with no second try.
        return length > 0 && icmpHelper::parseMessage(bytes, std::size_t(length), ready)
            && ready.kind == icmpHelper::Kind::Ready;
    }
}

// Collects the helper's exit status so it does not stay behind as a zombie; a pid of 0 or less
// means there is no child to wait for.
void reap(qint64 pid)
{
    if (pid <= 0)
        return;
    // Without its channel the helper ends at once: its end is awaited on a descriptor of the
    // process (it ends in well under a millisecond), not in steps of a sleep. A helper that
    // hangs for 100 ms is killed.
    if (::waitpid(pid_t(pid), nullptr, WNOHANG) != 0)
        return;
    // A pidfd becomes readable when the process ends. Where the call fails (ENOSYS, for one), the
    // loop below polls waitpid instead.
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        int result;
        do
            result = ::poll(&ended, 1, 100);
        while (result < 0 && errno == EINTR);
        ::close(process);
        // The pidfd can report the end before waitpid does; only a collected exit avoids the kill.
        if (result > 0 && ::waitpid(pid_t(pid), nullptr, WNOHANG) != 0)
            return;
    } else {
        // The fallback makes 100 checks 1 ms apart, about the same 100 ms bound as the pidfd wait.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_t(pid), nullptr, WNOHANG) != 0)
                return;
            ::usleep(1000);
        }
    }
    ::kill(pid_t(pid), SIGKILL);
    ::waitpid(pid_t(pid), nullptr, 0);
}

} // namespace

QString IcmpHelperClient::noPermissionReason()
{
    return QStringLiteral(
               "ICMP ソケットを開く権限がありません。sysctl の net.ipv4.ping_group_range にこのユーザーのグループを含めるか、"
               "ICMP ヘルパー %1 に setcap cap_net_raw+ep で権限を与えてください。")
        .arg(helperPath());
}

QString IcmpHelperClient::helperPath()
{
    return installLayout::libraryPath(programFolder(), QStringLiteral("romaris3-icmp"));
}

QString IcmpHelperClient::refusalText(icmpHelper::Refusal refusal)
{
    using icmpHelper::Refusal;
    // Refusal::None, and any value not listed, yields an empty string.
    switch (refusal) {
    case Refusal::None: break;
    case Refusal::Malformed: return QStringLiteral("要求の形式が正しくありません");
    case Refusal::NotNumeric: return QStringLiteral("数字のアドレスではありません");
    case Refusal::Broadcast: return QStringLiteral("ブロードキャストアドレスには送りません");
    case Refusal::Multicast: return QStringLiteral("マルチキャストアドレスには送りません");
    case Refusal::Unspecified: return QStringLiteral("未指定のアドレスには送りません");
    case Refusal::Unsupported: return QStringLiteral("このアドレスには送りません");
    case Refusal::PayloadSize: return QStringLiteral("データの大きさが範囲外です");
    case Refusal::Rate: return QStringLiteral("要求が速すぎます");
    case Refusal::Busy: return QStringLiteral("応答を待つ要求が多すぎます");
    case Refusal::NoSocket: return QStringLiteral("この種類のアドレスの ICMP ソケットがありません");
    }
    return QString();
}

IcmpHelperClient *IcmpHelperClient::shared(QString *problem, bool *denied)
{
    *denied = false;
    // An existing client is returned as is; *problem is left untouched and *denied stays false.
    if (g_client)
        return g_client;
    const QString path = helperPath();
    QByteArray file = QFile::encodeName(path);
    // A missing helper file is reported as denied, like a system that refuses the helper its raw
    // sockets.
    if (!QFileInfo(path).isFile()) {
        *denied = true;
        *problem = QStringLiteral("ICMP ヘルパー %1 がありません。").arg(path);
        return nullptr;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps each message whole and in order. SOCK_CLOEXEC keeps the parent's end
    // out of the helper and of any other child.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        *problem = QStringLiteral("ICMP ヘルパーとの通信路を作れません（%1）。").arg(errnoText(errno));
        return nullptr;
    }
    // The child's end goes to descriptor 3; dup2 onto itself would keep close-on-exec.
    if (pair[1] == icmpHelper::channelFd) {
        // If this fails, moved is -1, spawning is skipped and errno becomes the reported error.
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, icmpHelper::channelFd + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], icmpHelper::channelFd);
    // The helper's only argument is this process's pid.
    const std::string parent = std::to_string(::getpid());
    char *argv[] = {file.data(), const_cast<char *>(parent.c_str()), nullptr};
    char *envp[] = {nullptr}; // the helper gets no environment at all
    pid_t pid = -1;
    const int spawned = pair[1] >= 0 ? ::posix_spawn(&pid, file.constData(), &actions, nullptr, argv, envp) : errno;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the child's end. Only the helper then holds it, so the
    // helper's exit shows as end of channel (recv returns 0) in onReadable.
    if (pair[1] >= 0)
        ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        *problem = QStringLiteral("ICMP ヘルパー %1 を起動できません（%2）。").arg(path, errnoText(spawned));
        return nullptr;
    }
    icmpHelper::Message ready;
    // The helper gets 5 s to send its Ready message.
    if (!readReady(pair[0], ready, 5000)) {
        ::close(pair[0]);
        reap(pid);
        *problem = QStringLiteral("ICMP ヘルパー %1 が応答しません。").arg(path);
        return nullptr;
    }
    // The client is refused only when neither family has a raw socket. With one of the two, it
    // serves, and socketError reports the other family's errno.
    if (ready.error != 0 && ready.error6 != 0) {
        ::close(pair[0]);
        reap(pid);
        // *denied and the text follow the IPv4 error alone.
        const int error = ready.error;
        *denied = error == EPERM || error == EACCES;
        *problem = QStringLiteral("ICMP ヘルパーが ICMP ソケットを開けません（%1）。").arg(errnoText(error));
        return nullptr;
    }
    // A QObject's parent must live in the same thread, so the application becomes the owner only
    // when this runs on its thread; otherwise the client has no parent.
    QObject *owner = QCoreApplication::instance();
    if (owner && owner->thread() != QThread::currentThread())
        owner = nullptr;
    auto *client = new IcmpHelperClient(pair[0], pid, owner);
    client->m_error = ready.error;
    client->m_error6 = ready.error6;
    g_client = client;
    return client;
}

IcmpHelperClient::IcmpHelperClient(int fd, qint64 pid, QObject *parent) : QObject(parent), m_fd(fd), m_pid(pid)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // The starting sequence mixes the object's address, the helper's pid and the time, so separate
    // clients are unlikely to start at the same sequence.
    m_nextSequence = quint16(quintptr(this) ^ quint64(pid) ^ quint64(::time(nullptr)));
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &IcmpHelperClient::onReadable);
    // The write notifier stays off until requests are waiting. A socket that can take data would
    // otherwise fire it without end.
    m_writable = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &IcmpHelperClient::flush);
}

IcmpHelperClient::~IcmpHelperClient()
{
    shutDown();
}

void IcmpHelperClient::shutDown()
{
    // Clearing the shared pointer first makes the next shared() start a fresh helper.
    if (g_client == this)
        g_client = nullptr;
    // The notifiers go before the descriptor is closed, so none is left watching a closed or
    // reused number.
    for (QSocketNotifier **notifier : {&m_notifier, &m_writable}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            delete *notifier;
            *notifier = nullptr;
        }
    }
    m_unsent.clear();
    m_receivers.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    reap(m_pid);
    m_pid = -1;
}

quint32 IcmpHelperClient::send(const QHostAddress &address, int ttl, int payloadSize, Receiver *receiver)
{
    // After shutDown every send fails with 0.
    if (m_fd < 0)
        return 0;
    // A run sends to the same few addresses again and again: the text of the latest is kept.
    // One with a zone is written anew each time, as the zone's interface may have changed.
    if (m_lastAddressText.empty() || address != m_lastAddress || !address.scopeId().isEmpty()
        || !m_lastAddress.scopeId().isEmpty()) {
        QString text = address.toString();
        const int percent = text.indexOf(QLatin1Char('%'));
        if (percent >= 0) {
            const QString scope = text.mid(percent + 1);
            bool numeric = false;
            uint index = scope.toUInt(&numeric);
            // A zone given by interface name is turned into its index; a numeric zone is kept as
            // is.
            if (!numeric)
                index = if_nametoindex(scope.toLocal8Bit().constData());
            text = text.left(percent);
            // When the name is unknown, if_nametoindex gives 0, and the address goes without a
            // zone.
            if (index)
                text += QLatin1Char('%') + QString::number(index);
        }
        m_lastAddress = address;
        m_lastAddressText = text.toStdString();
    }
    // The tag is taken before the request is handed over, so a failed send still uses one up.
    // After 0xffffffff the counter wraps to 0 and is set to 1, keeping 0 free to mean failure.
    const quint32 tag = m_nextTag++;
    if (m_nextTag == 0)
        m_nextTag = 1;
    // Out-of-range values are clamped, not refused: a ttl of 300 becomes 255, a payloadSize of -1
    // becomes 0.
    const std::vector<std::uint8_t> request = icmpHelper::encodeRequest(
        tag, m_nextSequence++, std::uint8_t(qBound(0, ttl, 255)), std::uint16_t(qBound(0, payloadSize, 65535)),
        m_lastAddressText);
    // The helper's queue is short (net.unix.max_dgram_qlen): what it cannot take now waits
    // here, in order, within a bound. With nothing waiting, the request goes at once.
    bool handedOver = false;
    // A direct send is tried only when nothing waits, so a new request never overtakes queued
    // ones.
    if (m_unsent.empty()) {
        ssize_t sent;
        do
            sent = ::send(m_fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        // Any failed send, EAGAIN or another error, leaves the request for the queue.
        handedOver = sent >= 0;
    }
    if (!handedOver) {
        // With maxUnsent requests already waiting, the new one is dropped and 0 returned.
        if (m_unsent.size() >= maxUnsent)
            return 0;
        m_unsent.emplace_back(reinterpret_cast<const char *>(request.data()), qsizetype(request.size()));
        // flush retries at once and turns on the write notifier if anything still waits.
        flush();
    }
    if (m_fd < 0)
        return 0;
    // The receiver can be registered after the send, because answers are read only in onReadable,
    // from the event loop, later.
    if (receiver)
        m_receivers[tag] = receiver;
    return tag;
}

void IcmpHelperClient::flush()
{
    // Requests leave from the front, so their order is kept. The loop stops at the first failure
    // that is not EINTR and tries again on the next write notification.
    while (!m_unsent.empty() && m_fd >= 0) {
        const QByteArray &request = m_unsent.front();
        if (::send(m_fd, request.constData(), size_t(request.size()), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            m_unsent.pop_front();
            continue;
        }
        if (errno == EINTR)
            continue;
        // A helper that is gone shows as the end of its channel, read by onReadable.
        break;
    }
    if (m_writable)
        m_writable->setEnabled(!m_unsent.empty());
}

void IcmpHelperClient::onReadable()
{
    // A slot of `message` or a receiver may delete this client. The guard is checked before each
    // further recv, so nothing touches a freed object.
    QPointer<IcmpHelperClient> self(this);
    // At most 256 messages are read per notification, so a flood cannot hold up the event loop.
    // The notifier fires again while more remain.
    for (int i = 0; i < 256 && self && m_fd >= 0; ++i) {
        std::uint8_t bytes[icmpHelper::messageSize + 1];
        const ssize_t length = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
        // The channel is drained for now.
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // A length of 0 means the helper closed its end, in practice that it exited.
        if (length <= 0) {
            const QString reason = length == 0 ? QStringLiteral("ICMP ヘルパーが終了しました")
                                               : QStringLiteral("ICMP ヘルパーとの通信が切れました（%1）").arg(errnoText(errno));
            // The client shuts down before `lost` is emitted, so slots see a closed client and
            // shared() would start a new helper. deleteLater defers the deletion until after the
            // emit, and nothing touches members afterwards.
            shutDown();
            deleteLater();
            Q_EMIT lost(reason);
            return;
        }
        icmpHelper::Message message;
        // Malformed messages and any later Ready are skipped.
        if (!icmpHelper::parseMessage(bytes, std::size_t(length), message) || message.kind == icmpHelper::Kind::Ready)
            continue;
        const auto routed = m_receivers.find(message.tag);
        // A message with no registered receiver goes to every listener of the `message` signal.
        if (routed == m_receivers.end()) {
            Q_EMIT this->message(message);
            continue;
        }
        Receiver *receiver = routed->second;
        // After its answer, its refusal or a failed send nothing more comes for a request.
        if (message.kind != icmpHelper::Kind::Sent || message.error != 0)
            m_receivers.erase(routed);
        receiver->helperMessage(message);
    }
}
