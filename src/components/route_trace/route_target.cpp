// The route trace's target: typed text checked and turned into one address.
#include "components/route_trace/route_target.h"

#include "components/ping/ping_target.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <netdb.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace route_trace {
namespace {

QString lookupErrorText(int status)
{
    switch (status) {
    case EAI_NONAME:
    case EAI_NODATA:
        return QStringLiteral("その名前のホストはありません");
    case EAI_AGAIN:
        return QStringLiteral("名前サーバーから答えが得られません");
    case EAI_FAIL:
        return QStringLiteral("名前サーバーが失敗を返しました");
    default:
        return QString::fromLocal8Bit(gai_strerror(status));
    }
}

// Whether the system has a route for the address (a UDP connect sends nothing).
bool routable(const sockaddr_storage &storage)
{
    const int fd = ::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_storage copy = storage;
    reinterpret_cast<sockaddr_in *>(&copy)->sin_port = htons(7);
    const socklen_t length = storage.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&copy), length) == 0;
    ::close(fd);
    return ok;
}

// A function that a thread calls once to hand its result to `context`'s thread. It reaches
// `done` only while the context lives and the program runs: both end the job under its
// lock, so nothing is posted to an object that is gone.
template <typename... Values>
std::function<void(Values...)> relay(QObject *context, std::function<void(const Values &...)> done)
{
    struct Job {
        std::mutex mutex;
        bool cancelled = false;
    };
    auto job = std::make_shared<Job>();
    const auto cancel = [job] {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->cancelled = true;
    };
    QObject::connect(context, &QObject::destroyed, cancel);
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, context, cancel);
    return [job, context, done](Values... values) {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->cancelled)
            return;
        QMetaObject::invokeMethod(context, [job, done, values...] {
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                if (job->cancelled)
                    return;
                job->cancelled = true; // one answer only
            }
            done(values...);
        }, Qt::QueuedConnection);
    };
}

} // namespace

QString targetProblem(const QString &typed, QString *text)
{
    // Typed text goes the one way every mode reads a target; a trace adds only the
    // addresses it cannot follow (see addressProblem).
    const PingTarget target = PingTarget::fromText(typed);
    if (!target.isValid())
        return target.reason;
    if (target.isAddress()) {
        // The text as typed, not the loopback that a connection test makes of "0" or "::":
        // a route to nowhere in particular is not traced.
        const QHostAddress typedAddress(target.text);
        QString problem = typedAddress.isNull() ? QString() : addressProblem(typedAddress, target.text);
        if (problem.isEmpty())
            problem = addressProblem(QHostAddress(target.host), target.text);
        if (!problem.isEmpty())
            return problem;
    }
    if (text)
        *text = target.text;
    return {};
}

QString addressProblem(const QHostAddress &address, const QString &typed)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    const QHostAddress plain = mapped ? QHostAddress(v4) : address;
    if (plain == QHostAddress(QHostAddress::AnyIPv4) || plain == QHostAddress(QHostAddress::AnyIPv6)
        || (plain.protocol() == QAbstractSocket::IPv4Protocol && (plain.toIPv4Address() >> 24) == 0))
        return QStringLiteral("「%1」は宛先を指さないアドレス（未指定アドレス）なので、経路を調べられません。").arg(typed);
    if (plain.isMulticast() || plain.isBroadcast())
        return QStringLiteral("「%1」は一つの相手を指すアドレスではないので、経路を調べられません。").arg(typed);
    if (!plain.scopeId().isEmpty())
        return QStringLiteral("「%1」はゾーン ID 付きのリンクローカルアドレスです。リンクローカルの宛先には中継がないので、経路を調べられません。").arg(typed);
    return {};
}

void resolveTarget(const QString &typed, QObject *context,
                   std::function<void(const QHostAddress &address, const QString &problem)> done)
{
    QString text;
    const QString problem = targetProblem(typed, &text);
    auto answer = relay<QHostAddress, QString>(context, std::move(done));
    if (!problem.isEmpty())
        return answer({}, problem);
    const PingTarget target = PingTarget::fromText(typed);
    QHostAddress literal;
    if (target.isAddress() && literal.setAddress(target.host)) {
        bool mapped = false;
        const quint32 v4 = literal.toIPv4Address(&mapped);
        return answer(mapped ? QHostAddress(v4) : literal, {});
    }
    // getaddrinfo cannot be interrupted: a detached thread lets the program end without
    // waiting for a resolver that never answers; its answer goes through the job.
    auto work = [name = target.host.toStdString(), text, answer] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *list = nullptr;
        const int status = getaddrinfo(name.c_str(), nullptr, &hints, &list);
        std::vector<sockaddr_storage> found;
        for (addrinfo *it = list; status == 0 && it; it = it->ai_next) {
            if ((it->ai_family == AF_INET || it->ai_family == AF_INET6) && it->ai_addrlen <= sizeof(sockaddr_storage)) {
                sockaddr_storage storage{};
                std::memcpy(&storage, it->ai_addr, it->ai_addrlen);
                found.push_back(storage);
            }
        }
        if (list)
            freeaddrinfo(list);
        if (found.empty())
            return answer({}, QStringLiteral("ホスト名「%1」を解決できませんでした（%2）。").arg(text, lookupErrorText(status)));
        // The first address the system has a route to.
        for (const sockaddr_storage &storage : found) {
            if (routable(storage)) {
                const QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
                return answer(address, addressProblem(address, text));
            }
        }
        const QHostAddress first(reinterpret_cast<const sockaddr *>(&found.front()));
        answer({}, QStringLiteral("解決したアドレス（%1）へ届く経路がありません。").arg(first.toString()));
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &error) {
        answer({}, QStringLiteral("名前解決を始められませんでした（%1）。").arg(QString::fromLocal8Bit(error.what())));
    }
}

void lookupName(const QHostAddress &address, QObject *context, std::function<void(const QString &name)> done)
{
    auto answer = relay<QString>(context, std::move(done));
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    }
    auto work = [storage, length, answer] {
        char host[NI_MAXHOST] = {};
        const int status = getnameinfo(reinterpret_cast<const sockaddr *>(&storage), length, host, sizeof host,
                                       nullptr, 0, NI_NAMEREQD);
        // A name comes back as the resolver gives it: Punycode is shown in Unicode.
        answer(status == 0 ? QUrl::fromAce(QByteArray(host), QUrl::IgnoreIDNWhitelist) : QString());
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &) {
        answer(QString());
    }
}

} // namespace route_trace
