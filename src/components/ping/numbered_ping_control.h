// NumberedPingControl: a ping control that numbers its tests, for runs of many tests.
#pragma once

#include "components/ping/ping_control.h"

// What a run of many tests needs of a ping control beyond what the main window needs:
// tests told apart by number, the count and the address of the requests sent, and the
// kind of socket. Each numbered test raises exactly one TestOutcome, just before its
// TestEnd.
class NumberedPingControl : public PingControl {
    Q_OBJECT
public:
    // The kind of ICMP socket a test uses: a datagram socket needs no privilege (where
    // net.ipv4.ping_group_range allows it); Raw is the raw socket of the ICMP helper
    // (romaris3-icmp, given cap_net_raw), never one of the program's own.
    enum class SocketKind { None, Datagram, Raw };

    explicit NumberedPingControl(QObject *parent = nullptr) : PingControl(parent) {}

    // Starts a test like StartTest and returns its number, which its TestOutcome carries.
    virtual quint64 startNumberedTest(const QString &address) = 0;
    // How many echo requests the control has sent so far, and to which address the latest
    // went (a literal, resolved from whatever was typed; empty before the first).
    virtual quint64 requestsSent() const = 0;
    virtual QString lastSentAddress() const = 0;
    // With a preference for raw sockets a test goes through the ICMP helper where it serves,
    // else over a datagram socket; without it (the default) the other way round.
    virtual void setPreferRaw(bool prefer) = 0;
    // The kind of socket a test started now would use; opens and closes one, sends nothing.
    virtual SocketKind availableSocketKind() const = 0;

Q_SIGNALS:
    // The outcome of one numbered test: the code as TestEnd carries it, the replying
    // address, the TTL and the response time in microseconds (-1 for both without a
    // reply), and why a test with code 3 failed.
    void TestOutcome(quint64 test, int code, const QString &address, int ttl, qint64 microseconds,
                     const QString &reason);
};
