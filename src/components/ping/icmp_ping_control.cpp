// The real ping control: ICMP echo over IPv4 and IPv6.
#include "components/ping/icmp_ping_control.h"

#include <QTimer>

IcmpPingControl::IcmpPingControl(int timeoutMs, QObject *parent)
    : PingControl(parent), m_timeout(timeoutMs)
{
}

IcmpPingControl::~IcmpPingControl() = default;

QString IcmpPingControl::Version() const
{
    return QStringLiteral("PING.OCX Ver.1.0.0");
}

void IcmpPingControl::StartTest(const QString &)
{
    // Sending is not built yet: every test ends as failed, on the next turn of the loop.
    m_lastFailureReason = QStringLiteral("ICMP の送信はまだ組み込まれていません");
    QTimer::singleShot(0, this, [this] { Q_EMIT TestEnd(3); });
}
