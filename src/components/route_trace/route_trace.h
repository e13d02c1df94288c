// The route trace: rounds of ICMP echo probes with growing TTL, all hops of a round in
// flight at once, statistics per hop.
#pragma once

#include "components/route_trace/route_hops.h"
#include "components/route_trace/route_reply.h"
#include "components/route_trace/route_texts.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

class IcmpHelperClient;
class QSocketNotifier;
namespace icmpHelper {
struct Message;
}

namespace route_trace {

// A trace resolves its target, sends one probe per TTL each round (TTL 1 up to the hop
// where the target or an "unreachable" answered, at most the maximum), and repeats the
// round at the interval. A probe counts for its hop once it is answered or has timed out;
// a hop that never answers stays silent and the route goes on past it. No event of a
// trace arrives after `finished`.
class RouteTrace : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Finished, Stopped, CannotRun };
    enum class SocketKind { None, Datagram, Helper };

    // Names of hop addresses looked up at once; the others wait their turn.
    static constexpr int maximumLookups = 4;
    // Probes waiting for their answer at once; a round that would pass this is skipped.
    static constexpr int maximumOutstanding = 8192;

    explicit RouteTrace(QObject *parent = nullptr);
    ~RouteTrace() override;

    static int minimumIntervalMs(SocketKind kind);
    // The shortest interval between rounds for this user: the helper's where it serves (a
    // trace asked for a shorter interval than the datagram socket's then goes through it),
    // else the datagram socket's.
    static int shortestIntervalMs();
    // The socket a trace started now would use (IPv4): the datagram socket where the system
    // allows it, else the ICMP helper (started now if it is not running), else none.
    static SocketKind availableSocketKind();
    // Whether hop addresses get their names looked up (on by default).
    void setLookupNames(bool on) { m_lookupNames = on; }

    // Starts a trace: false when one runs already. Every outcome, a target that cannot be
    // traced too, arrives later through `updated` and `finished`. The settings are brought
    // into their bounds.
    bool start(const Settings &settings);
    // Stops the trace: probes still waiting are dropped and not counted.
    void stop();
    // Takes back a trace that ended earlier, as it was kept: its settings, address, times,
    // rounds and hop rows. The trace is then Finished, or Stopped; nothing is sent and no
    // signal is raised. False while a trace runs (nothing changes then).
    bool restore(const Settings &settings, const QString &address, const QDateTime &startedAt,
                 const QDateTime &endedAt, bool stopped, int rounds, std::vector<Hop> hops);
    QDateTime startedAt() const { return m_startedAt; }
    QDateTime endedAt() const { return m_endedAt; }

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    QString stateSentence() const;
    QString failureReason() const { return m_failure; }
    const Settings &settings() const { return m_settings; }
    QString address() const { return m_address.isNull() ? QString() : m_address.toString(); }
    SocketKind socketKind() const { return m_kind; }
    int roundsSent() const { return m_roundsSent; }

    // The rows: hop 1 up to the end of the route as known now; none before the first probe.
    std::vector<Hop> hops() const;
    // The hop at which the target answered, -1 before it did.
    int targetHop() const { return m_targetHop; }
    bool targetReplied() const { return m_targetHop > 0; }
    // The target's latest reply TTL, -1 before a reply.
    int replyTtl() const;
    // Answers that matched no probe of this trace (other programs' packets, late or forged).
    quint64 ignoredAnswers() const { return m_ignored; }
    // How long the latest round that is over took, from its first probe sent to its last
    // probe answered, timed out or dropped past the end of the route; -1 before any.
    std::int64_t lastRoundNs() const { return m_lastRoundNs; }
    Report report() const;

Q_SIGNALS:
    // A trace has begun: its settings and start time are set (raised inside start()).
    void started();
    // Hop rows changed (a probe answered or timed out, a name arrived).
    void updated();
    void finished();

private:
    struct Probe {
        int hop = 0;
        int round = 0;
        std::int64_t sentMonotonic = 0;
        std::int64_t sentRealtime = 0;
        std::int64_t deadline = 0; // monotonic
    };

    void begin(const QHostAddress &address, const QString &problem);
    bool openDatagram(int &error);
    // Connects the trace to the ICMP helper (started now if it is not running); false, with
    // the Japanese reason, when it cannot serve the target's family.
    bool openHelper(QString *problem);
    void sendRound();
    bool sendProbe(int hop);
    void onReadable();
    bool receiveOne(bool errorQueue);
    void onHelperMessage(const icmpHelper::Message &message);
    void answer(quint32 key, AnswerKind kind, const QHostAddress &from, int ttl, int icmpCode, std::int64_t rttNs);
    void setEnd(int hop);
    void expire();
    void armTimeout();
    void forget(quint32 key);
    // A probe of `round` is over: the round is when its last one is.
    void settle(int round);
    void requestName(const QString &address);
    void startLookups();
    void maybeFinish();
    void end(State state, const QString &reason = {});

    Settings m_settings;
    State m_state = State::Idle;
    SocketKind m_kind = SocketKind::None;
    QString m_failure;
    QHostAddress m_address;
    ProbeSocket m_socket;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QPointer<IcmpHelperClient> m_helper;
    QList<QMetaObject::Connection> m_helperConnections;
    quint16 m_nextSequence = 0;
    QTimer m_roundTimer;
    QTimer m_timeoutTimer;
    std::unordered_map<quint32, Probe> m_probes; // by sequence (datagram) or helper tag
    std::deque<std::pair<quint32, std::int64_t>> m_deadlines; // in sending order
    struct RoundClock {
        std::int64_t sentNs = 0; // monotonic, its first probe
        int waiting = 0;         // its probes not over yet
    };
    std::deque<RoundClock> m_rounds; // rounds from m_firstRound on, their probes in flight
    int m_firstRound = 1;
    std::int64_t m_lastRoundNs = -1;
    std::vector<Hop> m_hops;
    int m_end = 0;          // the last hop probed: the maximum, or where the route ended
    int m_targetHop = -1;
    int m_roundsSent = 0;
    quint64 m_ignored = 0;
    QDateTime m_startedAt, m_endedAt;
    quint64 m_generation = 0; // lets late resolver answers of an earlier start go by
    bool m_restored = false;  // the rows are a kept trace's, not this object's probes

    bool m_lookupNames = true;
    QHash<QString, QString> m_names; // cached for the object's life; empty: none or pending
    QSet<QString> m_asked;
    std::deque<QString> m_nameQueue;
    int m_lookups = 0;
};

} // namespace route_trace
