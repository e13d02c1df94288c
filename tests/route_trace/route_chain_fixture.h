// What the route trace's tests over the chain of namespaces (route_chain.sh) share: whether
// this machine lets a test build it.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace routeChain {

// Why the chain cannot be built here, for the test's skip message; empty when it can. Asked
// once for the whole test program.
inline QString unavailableReason()
{
    static const QString reason = [] {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("this machine does not allow unprivileged user and network namespaces (unshare -rnm): ")
                + QString::fromUtf8(probe.readAllStandardError()).trimmed();
        const QStringList system{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
        if (QStandardPaths::findExecutable(QStringLiteral("ip"), system).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("nft"), system).isEmpty())
            return QStringLiteral("ip (iproute2) or nft (nftables) is not installed");
        return QString();
    }();
    return reason;
}

} // namespace routeChain

// Skips the running test, with the reason, where the chain cannot be built.
#define SKIP_WITHOUT_ROUTE_CHAIN()                                                                                     \
    do {                                                                                                               \
        if (!routeChain::unavailableReason().isEmpty())                                                                \
            QSKIP(qPrintable(routeChain::unavailableReason()));                                                        \
    } while (false)
