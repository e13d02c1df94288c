// The ping control PINGLib.Ping: what the main window requires of it.
#pragma once

#include "components/component.h"

#include <QObject>
#include <QString>

// One test per StartTest call; its outcome arrives only through the signals, on the
// thread that called StartTest and never synchronously inside it: any number of Reply,
// then exactly one TestOutcome and one TestEnd (1 = no reply within Timeout, 3 = error,
// 0 = replied).
class PingControl : public QObject, public Component {
    Q_OBJECT
public:
    // The kind of ICMP socket a test uses: a datagram socket needs no privilege (where
    // net.ipv4.ping_group_range allows it); Raw is the raw socket of the ICMP helper
    // (romaris3-icmp, given cap_net_raw), never one of the program's own.
    enum class SocketKind { None, Datagram, Raw };

    explicit PingControl(QObject *parent = nullptr) : QObject(parent) {}

    // Milliseconds a test waits for its reply; the caller only reads it.
    virtual int Timeout() const = 0;
    // The control's version text, shown as a report line.
    virtual QString Version() const = 0;
    virtual void StartTest(const QString &address) = 0;
    // When the system denied the last test an ICMP socket: why, and how to allow it, in
    // Japanese. Empty otherwise.
    virtual QString permissionProblem() const { return QString(); }

    // Starts a test like StartTest and returns its number, which its TestOutcome carries.
    virtual quint64 startNumberedTest(const QString &address)
    {
        StartTest(address);
        return 0;
    }
    // How many echo requests the control has sent so far, and to which address the latest
    // went (a literal, resolved from whatever was typed; empty before the first).
    virtual quint64 requestsSent() const { return 0; }
    virtual QString lastSentAddress() const { return QString(); }
    // With a preference for raw sockets a test goes through the ICMP helper where it serves,
    // else over a datagram socket; without it (the default) the other way round.
    virtual void setPreferRaw(bool prefer) { Q_UNUSED(prefer); }
    // The kind of socket a test started now would use; opens and closes one, sends nothing.
    virtual SocketKind availableSocketKind() const { return SocketKind::None; }

Q_SIGNALS:
    void Reply(const QString &address, int ttl, int milliseconds);
    void TestEnd(int code);
    // The outcome of one numbered test, raised once per test just before its TestEnd:
    // the code as TestEnd carries it, the replying address, the TTL and the response time
    // in microseconds (-1 for both without a reply), and why a test with code 3 failed.
    void TestOutcome(quint64 test, int code, const QString &address, int ttl, qint64 microseconds,
                     const QString &reason);
};
