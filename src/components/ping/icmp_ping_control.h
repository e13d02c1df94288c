// The real ping control: ICMP echo over IPv4 and IPv6.
#pragma once

#include "components/ping/icmp_helper_client.h"
#include "components/ping/numbered_ping_control.h"
#include "components/ping/ping_target.h"

#include <QHostAddress>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>

class QTimer;

class IcmpPingControl final : public NumberedPingControl, private IcmpHelperClient::Receiver {
    Q_OBJECT
public:
    static constexpr int defaultTimeout = 5000;
    static constexpr int defaultLookupLimit = 5000;

    explicit IcmpPingControl(int timeoutMs = defaultTimeout, QObject *parent = nullptr);
    ~IcmpPingControl() override;

    int Timeout() const override { return m_timeout; }
    QString Version() const override;
    void StartTest(const QString &address) override;
    QString permissionProblem() const override;
    quint64 startNumberedTest(const QString &address) override;
    quint64 requestsSent() const override { return m_requestsSent; }
    QString lastSentAddress() const override { return m_lastSentAddress; }
    void setPreferRaw(bool prefer) override { m_preferRaw = prefer; }
    SocketKind availableSocketKind() const override;

    // Why the last test that ended with code 3 failed, in Japanese; empty otherwise.
    QString lastFailureReason() const { return m_lastFailureReason; }

    // At most this many name lookups run at once in the program. A lookup the resolver does
    // not answer holds a thread until the resolver gives up, even after its test has ended;
    // a test that would start one more ends at once with code 3 instead.
    static constexpr int maxLookupsInFlight = 32;
    // How many lookups run now.
    static int lookupsInFlight();

    // How long a name may take to resolve before its test ends with code 3.
    int lookupLimit() const { return m_lookupLimit; }
    void setLookupLimit(int ms) { m_lookupLimit = ms; }

    // The kind of socket the most recent test that got one opened.
    SocketKind lastSocketKind() const { return m_lastSocketKind; }
    // How often the socket notifiers of all tests have woken the control up.
    quint64 socketWakeups() const { return m_socketWakeups; }

private:
    struct Test;
    struct Resolved;
    // How the last test ended: replied or timed out, denied an ICMP socket by the system, or
    // failed otherwise.
    enum class Failure { None, SocketDenied, Other };
    // How a test ended, as its events tell it.
    struct Ending {
        quint64 id;
        int code;
        QString from;
        int ttl;
        int ms;
        qint64 us;
        QString reason;
        Failure failure;
    };

    void onResolved(quint64 id, const std::shared_ptr<Resolved> &result);
    void begin(Test &test, const QHostAddress &address);
    void onReadable(quint64 id);
    bool receiveOne(Test &test, bool errorQueue);
    void succeed(quint64 id, const QString &from, int ttl, std::int64_t rttNs);
    void sendThroughHelper(Test &test, IcmpHelperClient &helper, const QHostAddress &address);
    void helperMessage(const icmpHelper::Message &message) override;
    void awaitReply(Test &test);
    void onDeadline();
    void armDeadlineTimer();
    const QString &addressText(const QHostAddress &address);
    void onHelperLost(const QString &reason);
    void finish(quint64 id, int code, const QString &reason = {}, Failure failure = Failure::Other);
    void conclude(Ending ending);
    void raise(const Ending &ending);
    void raisePosted();

    int m_timeout;
    int m_lookupLimit = defaultLookupLimit;
    QString m_lastFailureReason;
    Failure m_lastFailure = Failure::None;
    SocketKind m_lastSocketKind = SocketKind::None;
    quint64 m_socketWakeups = 0;
    quint64 m_requestsSent = 0;
    QString m_lastSentAddress;
    bool m_preferRaw = false;
    quint64 m_nextId = 1;
    quint16 m_nextSequence;
    std::map<quint64, std::unique_ptr<Test>> m_tests;
    QPointer<IcmpHelperClient> m_helper;
    std::map<quint32, quint64> m_helperTests; // the helper's tag of each test that went through it
    // When each test that waits for its reply times out (the monotonic clock in nanoseconds),
    // earliest first; one timer for them all, set to the earliest.
    std::deque<std::pair<std::int64_t, quint64>> m_deadlines;
    QTimer *m_deadlineTimer = nullptr;
    // A run sends to the same address again and again: the latest typed text and the target
    // it gives, and the latest address and its text.
    bool m_haveLastTarget = false;
    QString m_lastTyped;
    PingTarget m_lastTarget;
    QHostAddress m_lastAddress;
    QString m_lastAddressText;
    // Ends that wait for their events: those found while a test starts (never raised inside
    // StartTest) and any that end after them, in order.
    std::deque<Ending> m_posted;
    bool m_postScheduled = false;
    int m_starting = 0;
};

// The one way the program makes a ping control: PINGLib.Ping of the component registry, the
// repeated test's runs and the command line all make theirs here.
std::unique_ptr<IcmpPingControl> createPingControl(int timeoutMs = IcmpPingControl::defaultTimeout);
