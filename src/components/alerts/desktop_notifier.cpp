// DesktopNotifier: a desktop notification through org.freedesktop.Notifications.
#include "components/alerts/desktop_notifier.h"

#include "components/alerts/alert_texts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace alerts {

DesktopNotifier::DesktopNotifier(QObject *parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), defaultTimeoutMs, parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, int timeoutMs, QObject *parent)
    : QObject(parent), m_bus(bus), m_timeoutMs(timeoutMs), m_available(bus.isConnected())
{
    if (!m_available)
        m_lastError = m_bus.lastError().message();
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected()) {
        // Never inside the call: the caller sees the same order of events either way.
        const QString why = QStringLiteral("セッションバスに接続できません");
        QMetaObject::invokeMethod(this, [this, summary, body, why] { fail(summary, body, why); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    call << applicationName() << uint(0) << QStringLiteral("network-wired") << summary << body << QStringList()
         << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, summary, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            fail(summary, body, reply.error().message());
            return;
        }
        m_available = true;
        m_lastError.clear();
        Q_EMIT delivered(reply.value(), summary, body);
    });
}

void DesktopNotifier::fail(const QString &summary, const QString &body, const QString &why)
{
    m_available = false;
    m_lastError = why;
    Q_EMIT notDelivered(summary, body);
}

} // namespace alerts
