// The repeated test: one run of numbered tests of one target at a fixed interval.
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
#include <map>
#include <memory>

class QIODevice;

namespace continuous_test {

// A run takes its target through PingTarget, which gives the reason for a target that
// cannot be tested. It sends its first test to the target as given; once the control has resolved it,
// every further test goes to that address, one per interval, whether or not earlier
// tests have ended. The statistics and the full log cover every test; the recent history
// keeps only the newest results. Each start makes a ping control of its own, and stopping
// or finishing lets it go at once: no event of a run arrives after `finished`.
class ContinuousTestRun : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Finished, Stopped, CannotRun };
    using ControlFactory = std::function<std::unique_ptr<NumberedPingControl>(int timeoutMs)>;

    static constexpr int defaultRecentLimit = 1000;
    // Tests waiting for their reply at once; a tick that finds this many skips its test.
    static constexpr int maximumInFlight = 100;

    explicit ContinuousTestRun(QObject *parent = nullptr);
    ~ContinuousTestRun() override;

    // How a run makes its control; by default the real ICMP control, preferring the ICMP helper.
    void setControlFactory(ControlFactory factory);

    // The socket kind a run started now would use, and the shortest interval that allows.
    NumberedPingControl::SocketKind socketKind() const;
    int minimumIntervalMs() const;
    static int minimumIntervalMs(NumberedPingControl::SocketKind kind);

    // Starts a run: false when one is going on (nothing changes then) or when the settings
    // cannot run (state CannotRun, failureReason() says why, `finished` has been raised).
    // Count, interval and time-out are brought into their bounds.
    bool start(const Settings &settings);
    // Stops a run: tests still waiting for their reply are dropped and not counted.
    void stop();
    // Takes back a run that ended earlier, as it was kept: its settings (the target as the
    // tests named it), address, times and every ended test. The run is then Finished, or
    // Stopped when it ended before its last test; nothing is sent and no signal is raised.
    // False while a run is going on (nothing changes then).
    bool restore(const Settings &settings, const QString &address, const QDateTime &startedAt,
                 const QDateTime &endedAt, bool stopped, std::vector<TestResult> tests);

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    // The state line's sentence for the current state.
    QString stateSentence() const;
    // Why the run could not run; empty otherwise.
    QString failureReason() const { return m_failureReason; }

    // The settings of the latest start, in their bounds.
    const Settings &settings() const { return m_settings; }
    // The target as the tests name it (trimmed, without brackets around an IPv6 literal).
    QString target() const { return m_target; }
    // The address the tests went to; empty before the first was sent.
    QString address() const { return m_address; }
    QDateTime startedAt() const { return m_startedAt; }
    QDateTime endedAt() const { return m_endedAt; }
    int testsStarted() const { return m_started; }

    const ContinuousTestStatistics &statistics() const { return m_statistics; }
    const std::deque<TestResult> &recent() const { return m_recent; }
    void setRecentLimit(int limit);
    // Every ended test of the run, in the order of the tests' numbers.
    qint64 testCount() const { return qint64(m_log.size()); }
    TestResult test(qint64 index) const;

    Summary summary() const;
    // Writes the CSV of every ended test in the order of their numbers: false when the
    // device did not take every byte.
    bool writeCsv(QIODevice &device) const;

Q_SIGNALS:
    // A run has begun: its settings, target and start time are set (raised inside start()).
    void started();
    void testEnded(const continuous_test::TestResult &result);
    // Once per start: the run finished, was stopped or cannot run.
    void finished();

private:
    struct InFlight {
        int number;
        QDateTime sentAt;
    };
    // One test in the full log, compactly: texts are kept once in m_texts.
    struct Logged {
        qint64 sentMs;
        qint32 microseconds;
        qint32 offsetSeconds;
        quint16 replier;
        quint16 reason;
        quint8 ttl;
        Outcome outcome;
        // The test's number less its place in the log (counted from 1): the tests before
        // it that have not ended, never more than are in flight at once.
        quint16 skipped;
    };

    void onTick();
    void startOne(const QString &address);
    void onOutcome(quint64 id, int code, const QString &address, int ttl, qint64 microseconds, const QString &reason);
    void record(const TestResult &result);
    qint64 loggedNumber(std::size_t place) const;
    void end(State state, const QString &reason = {});
    void reset(const Settings &settings);
    void releaseControl();
    quint16 textIndex(const QString &text);

    ControlFactory m_factory;
    std::unique_ptr<NumberedPingControl> m_control;
    QTimer m_timer;
    State m_state = State::Idle;
    Settings m_settings;
    QString m_target;
    QString m_address;
    QString m_failureReason;
    QDateTime m_startedAt;
    QDateTime m_endedAt;
    bool m_resolved = false;
    int m_started = 0;
    qint64 m_ended = 0;
    std::map<quint64, InFlight> m_inFlight;
    ContinuousTestStatistics m_statistics;
    std::deque<TestResult> m_recent;
    int m_recentLimit = defaultRecentLimit;
    std::vector<Logged> m_log;
    QStringList m_texts;
    QHash<QString, quint16> m_textIndex;
};

} // namespace continuous_test
