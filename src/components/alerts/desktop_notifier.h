// DesktopNotifier: a desktop notification through org.freedesktop.Notifications.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace alerts {

// Sends notifications on a D-Bus connection (the session bus by default) without ever
// waiting for the answer: each call is asynchronous, and its outcome arrives as a signal.
// Where there is no bus, no notification service, or a service that does not answer in
// time, the call fails quietly: available() turns false and notDelivered carries the text,
// so that the caller can show it elsewhere. A later call that gets through makes it true
// again (a service may start after the program).
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 5000;

    // On the session bus.
    explicit DesktopNotifier(QObject *parent = nullptr);
    DesktopNotifier(const QDBusConnection &bus, int timeoutMs, QObject *parent = nullptr);

    // False when the bus cannot be reached or the latest call failed.
    bool available() const { return m_available; }
    // Why the latest call failed, for a log; empty while available.
    QString lastError() const { return m_lastError; }

    void notify(const QString &summary, const QString &body);

Q_SIGNALS:
    void delivered(uint id, const QString &summary, const QString &body);
    void notDelivered(const QString &summary, const QString &body);

private:
    void fail(const QString &summary, const QString &body, const QString &why);

    QDBusConnection m_bus;
    int m_timeoutMs = defaultTimeoutMs;
    bool m_available = false;
    QString m_lastError;
};

} // namespace alerts
