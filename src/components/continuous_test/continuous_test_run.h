// The repeated test: one run of numbered tests of one or more targets at a fixed interval.
#pragma once

#include "components/continuous_test/continuous_test_statistics.h"
#include "components/continuous_test/continuous_test_texts.h"
#include "components/continuous_test/continuous_test_types.h"
#include "components/ping/numbered_ping_control.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <vector>
#include <functional>
#include <limits>
#include <map>
#include <memory>

class QIODevice;

namespace continuous_test {

// A run takes each of its targets (up to maximumTargets, as splitTargets() finds them in the
// typed text) through PingTarget, which gives the reason for a target that cannot be tested;
// such a target is named with its reason and the others run. Every interval sends one test to
// each target, spread evenly over the interval. A target's first test goes to it as given;
// once its control has resolved it, every further test goes to that address, whether or not
// earlier tests have ended. Each target has its own numbers (from 1), statistics and control.
// The full log covers every test; the recent history keeps only the newest results. Each
// start makes the controls anew, and stopping or finishing lets them go at once: no event of
// a run arrives after `finished`. With one target, everything reads as for that target alone.
class ContinuousTestRun : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Finished, Stopped, CannotRun };
    using ControlFactory = std::function<std::unique_ptr<NumberedPingControl>(int timeoutMs)>;

    static constexpr int defaultRecentLimit = 1000;
    // Tests of one target waiting for their reply at once; a turn that finds this many skips
    // that target's test.
    static constexpr int maximumInFlight = 100;

    explicit ContinuousTestRun(QObject *parent = nullptr);
    ~ContinuousTestRun() override;

    // The targets in typed text: separated by spaces (also U+3000), commas (also "，") or
    // "、"; empty parts are dropped. Tabs and line breaks separate nothing.
    static QStringList splitTargets(const QString &text);

    // How a run makes its controls (one per target); by default the real ICMP control,
    // preferring the ICMP helper.
    void setControlFactory(ControlFactory factory);

    // The socket kind a run started now would use, and the shortest interval that allows.
    NumberedPingControl::SocketKind socketKind() const;
    int minimumIntervalMs() const;
    static int minimumIntervalMs(NumberedPingControl::SocketKind kind);

    // Starts a run: false when one is going on (nothing changes then) or when the settings
    // cannot run (state CannotRun, failureReason() says why, `finished` has been raised):
    // no target, more than maximumTargets, or no target that can be tested.
    // Count (tests per target), interval and time-out are brought into their bounds.
    bool start(const Settings &settings);
    // Stops a run: tests still waiting for their reply are dropped and not counted.
    void stop();
    // Takes back a run that ended earlier, as it was kept: its settings (the targets as the
    // tests named them), the first target's address, times and every ended test (each with
    // its target's index). The run is then Finished, or Stopped when it ended before its last
    // test; nothing is sent and no signal is raised. False while a run is going on.
    bool restore(const Settings &settings, const QString &address, const QDateTime &startedAt,
                 const QDateTime &endedAt, bool stopped, std::vector<TestResult> tests);

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    // The state line's sentence for the current state; it names the targets not tested.
    QString stateSentence() const;
    // Why the run could not run; empty otherwise.
    QString failureReason() const { return m_failureReason; }

    // The settings of the latest start, in their bounds.
    const Settings &settings() const { return m_settings; }

    // The targets of the latest start, in the order given (those that cannot be tested too).
    int targetCount() const { return int(m_lanes.size()); }
    // A target as the tests name it (trimmed, without brackets around an IPv6 literal).
    QString target(int index) const;
    // The address a target's tests went to; empty before its first was sent.
    QString address(int index) const;
    // Why a target is not tested (bad, or its first test could send nothing); empty while
    // it is.
    QString targetFailure(int index) const;
    const ContinuousTestStatistics &statistics(int index) const;
    // The first target's, which with one target is the run's.
    QString target() const { return target(0); }
    QString address() const { return address(0); }
    const ContinuousTestStatistics &statistics() const { return statistics(0); }

    QDateTime startedAt() const { return m_startedAt; }
    QDateTime endedAt() const { return m_endedAt; }
    // Tests started, over every target.
    int testsStarted() const { return m_started; }

    // The newest ended tests of every target, in the order they ended.
    const std::deque<TestResult> &recent() const { return m_recent; }
    void setRecentLimit(int limit);
    // Every ended test of the run: with one target in the order of the tests' numbers, with
    // several in the order they ended.
    qint64 testCount() const { return qint64(m_log.size()); }
    TestResult test(qint64 index) const;

    // The first target's summary, and every target's.
    Summary summary() const { return summary(0); }
    Summary summary(int index) const;
    std::vector<Summary> summaries() const;
    // Writes the CSV of every ended test in the order of testCount(): false when the device
    // did not take every byte.
    bool writeCsv(QIODevice &device) const;

Q_SIGNALS:
    // A run has begun: its settings, targets and start time are set (raised inside start()).
    void started();
    void testEnded(const continuous_test::TestResult &result);
    // A target stopped being tested during the run: its first test could send nothing.
    void targetFailed(int index);
    // Once per start: the run finished, was stopped or cannot run.
    void finished();

private:
    // When a test was sent: the real-time clock in milliseconds and the local offset from
    // UTC then, in seconds.
    struct Stamp {
        qint64 ms;
        int offsetSeconds;
    };
    // A test waiting for its outcome: its control's number for it, its own number and when
    // it was sent.
    struct InFlight {
        quint64 id;
        int number;
        Stamp sentAt;
    };
    // One target of the run.
    struct Lane {
        QString given;   // as typed
        QString target;  // as the tests name it
        QString host;    // what its first test is sent to
        QString address; // what every later test is sent to, once resolved
        QString failure; // why it is not tested; empty while it is
        bool resolved = false;
        int started = 0;
        qint64 ended = 0;
        std::unique_ptr<NumberedPingControl> control;
        // In the order they were sent, which is mostly the order they end.
        std::deque<InFlight> inFlight;
        ContinuousTestStatistics statistics;
    };
    // One test in the full log, compactly: texts are kept once in m_texts.
    struct Logged {
        qint64 sentMs;
        qint32 microseconds;
        quint32 number : 24; // a target's tests number at most maximumCount
        quint32 lane : 8;
        qint16 offsetMinutes;
        quint16 replier;
        quint16 reason;
        quint8 ttl;
        Outcome outcome;
    };
    static_assert(maximumCount < (1 << 24) && maximumTargets <= 256);

    void onTick();
    qint64 dueNs(qint64 turn) const;
    QString untestedTargetsText() const;
    void sendTurn(Lane &lane);
    void startOne(Lane &lane, const QString &address);
    void onOutcome(int laneIndex, quint64 id, int code, const QString &address, int ttl, qint64 microseconds,
                   const QString &reason);
    void failLane(int laneIndex, const QString &reason);
    Stamp now();
    void record(const TestResult &result);
    void record(const TestResult &result, Stamp sentAt);
    void end(State state, const QString &reason = {});
    void reset(const Settings &settings);
    void releaseControls();
    bool allStarted() const;
    bool allEnded() const;
    quint16 textIndex(const QString &text);

    ControlFactory m_factory;
    QTimer m_timer;
    State m_state = State::Idle;
    Settings m_settings;
    std::vector<Lane> m_lanes;
    QString m_failureReason;
    QDateTime m_startedAt;
    QDateTime m_endedAt;
    qint64 m_startedNs = 0;
    // The next turn in the run's schedule: turn k goes to target k % n, due k * interval / n
    // after the start.
    qint64 m_turn = 0;
    int m_started = 0;
    static const ContinuousTestStatistics noStatistics;
    std::deque<TestResult> m_recent;
    int m_recentLimit = defaultRecentLimit;
    std::vector<Logged> m_log;
    QStringList m_texts;
    QHash<QString, quint16> m_textIndex;
    // The local offset from UTC holds for a whole second of the real-time clock (the zone's
    // changes fall on whole seconds): it is taken once for each second in which a test is sent.
    qint64 m_offsetSecond = std::numeric_limits<qint64>::min();
    int m_offsetSeconds = 0;
};

} // namespace continuous_test
