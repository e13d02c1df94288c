// A private D-Bus session bus made by a test, and a small notification service on it that
// records what it was asked to show. The daemon is a session bus with a configuration of
// its own: the standard one (dbus-daemon --session) would start any notification service
// installed on this machine when a call finds none, and the test must see "no service"
// then.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

// The daemon runs from start() until the object goes, and is stopped then.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus() { stop(); }

    // False with the reason when the daemon is missing or does not start.
    bool start(QString *problem)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            *problem = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
            return false;
        }
        if (!m_folder.isValid()) {
            *problem = QStringLiteral("no temporary folder for the bus");
            return false;
        }
        QFile config(m_folder.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            *problem = config.errorString();
            return false;
        }
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" + m_folder.path().toUtf8() + "</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        config.close();
        m_daemon.setProgram(program);
        m_daemon.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--print-address"),
                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000)) {
            *problem = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
            return false;
        }
        QByteArray line;
        while (!line.contains('\n') && m_daemon.waitForReadyRead(10000))
            line += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(line).trimmed();
        if (m_address.isEmpty()) {
            *problem = QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_connections.clear();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
    }

    QString address() const { return m_address; }
    bool isRunning() const { return m_daemon.state() == QProcess::Running; }

    // A connection of its own to the bus, closed when the bus stops.
    QDBusConnection connect(const QString &name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// org.freedesktop.Notifications as a desktop provides it, recording every notification.
// A silent service takes the calls and never answers them.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    QList<Shown> shown;
    bool silent = false;

    // Registers the service on a connection of its own; false when the name is taken.
    bool registerOn(QDBusConnection bus)
    {
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

public Q_SLOTS:
    uint Notify(const QString &application, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(actions);
        if (silent) {
            setDelayedReply(true);
            return 0;
        }
        shown.append(Shown{application, icon, summary, body, hints, expireTimeout});
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("romaris tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test notifications");
    }
};
