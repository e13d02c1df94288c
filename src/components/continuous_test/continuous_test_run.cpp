// The repeated test: one run of numbered tests of one target at a fixed interval.
#include "components/continuous_test/continuous_test_run.h"

#include "components/ping/icmp_ping_control.h"
#include "components/ping/ping_target.h"

#include <QIODevice>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace continuous_test {

ContinuousTestRun::ContinuousTestRun(QObject *parent) : QObject(parent)
{
    m_factory = [](int timeoutMs) {
        std::unique_ptr<NumberedPingControl> control = createPingControl(timeoutMs);
        control->setPreferRaw(true);
        return control;
    };
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ContinuousTestRun::onTick);
}

ContinuousTestRun::~ContinuousTestRun()
{
    releaseControl();
}

void ContinuousTestRun::setControlFactory(ControlFactory factory)
{
    m_factory = std::move(factory);
}

NumberedPingControl::SocketKind ContinuousTestRun::socketKind() const
{
    const std::unique_ptr<NumberedPingControl> probe = m_factory(defaultTimeoutMs);
    return probe ? probe->availableSocketKind() : NumberedPingControl::SocketKind::None;
}

int ContinuousTestRun::minimumIntervalMs(NumberedPingControl::SocketKind kind)
{
    return kind == NumberedPingControl::SocketKind::Raw ? rawMinimumIntervalMs : datagramMinimumIntervalMs;
}

int ContinuousTestRun::minimumIntervalMs() const
{
    return minimumIntervalMs(socketKind());
}

void ContinuousTestRun::setRecentLimit(int limit)
{
    m_recentLimit = std::max(limit, 1);
    while (int(m_recent.size()) > m_recentLimit)
        m_recent.pop_front();
}

bool ContinuousTestRun::start(const Settings &settings)
{
    if (m_state == State::Running)
        return false;

    reset(settings);
    m_startedAt = QDateTime::currentDateTime();

    const PingTarget target = PingTarget::fromText(settings.target);
    if (!target.isValid()) {
        end(State::CannotRun, target.reason);
        return false;
    }
    m_target = target.text;
    m_control = m_factory(m_settings.timeoutMs);
    if (!m_control) {
        end(State::CannotRun, QStringLiteral("ping コントロールを作れませんでした。"));
        return false;
    }
    m_settings.intervalMs = std::clamp(settings.intervalMs, minimumIntervalMs(m_control->availableSocketKind()),
                                       maximumIntervalMs);
    connect(m_control.get(), &NumberedPingControl::TestOutcome, this, &ContinuousTestRun::onOutcome);
    m_state = State::Running;
    QPointer<ContinuousTestRun> self(this);
    Q_EMIT started();
    if (!self || m_state != State::Running)
        return m_state == State::Running;
    startOne(target.host);
    if (m_settings.count > 1)
        m_timer.start(m_settings.intervalMs);
    return true;
}

void ContinuousTestRun::reset(const Settings &settings)
{
    m_settings = settings;
    m_settings.count = std::clamp(settings.count, minimumCount, maximumCount);
    m_settings.timeoutMs = std::clamp(settings.timeoutMs, minimumTimeoutMs, maximumTimeoutMs);
    m_target.clear();
    m_address.clear();
    m_failureReason.clear();
    m_startedAt = QDateTime();
    m_endedAt = QDateTime();
    m_resolved = false;
    m_started = 0;
    m_ended = 0;
    m_inFlight.clear();
    m_statistics = ContinuousTestStatistics();
    m_recent.clear();
    // The whole log in one block, taken at once: its pages become resident only as tests
    // fill them, and it never moves nor scatters among the run's short-lived allocations.
    m_log.clear();
    m_log.shrink_to_fit();
    m_log.reserve(std::size_t(m_settings.count));
    m_texts.clear();
    m_textIndex.clear();
}

bool ContinuousTestRun::restore(const Settings &settings, const QString &address, const QDateTime &startedAt,
                                const QDateTime &endedAt, bool stopped, std::vector<TestResult> tests)
{
    if (m_state == State::Running)
        return false;
    Settings kept = settings;
    kept.count = std::max(settings.count, int(std::min<std::size_t>(tests.size(), std::size_t(maximumCount))));
    kept.intervalMs = std::clamp(settings.intervalMs, rawMinimumIntervalMs, maximumIntervalMs);
    reset(kept);
    m_target = settings.target.trimmed();
    m_address = address;
    m_resolved = !address.isEmpty();
    m_startedAt = startedAt;
    m_endedAt = endedAt;
    // Kept in the order of their numbers, each number once.
    std::stable_sort(tests.begin(), tests.end(),
                     [](const TestResult &a, const TestResult &b) { return a.number < b.number; });
    tests.erase(std::unique(tests.begin(), tests.end(),
                            [](const TestResult &a, const TestResult &b) { return a.number == b.number; }),
                tests.end());
    for (const TestResult &result : tests) {
        if (result.number < 1)
            continue;
        record(result);
        m_started = std::max(m_started, result.number);
    }
    m_state = stopped ? State::Stopped : State::Finished;
    return true;
}

void ContinuousTestRun::stop()
{
    if (m_state == State::Running)
        end(State::Stopped);
}

QString ContinuousTestRun::stateSentence() const
{
    switch (m_state) {
    case State::Idle:
        return {};
    case State::Running:
        return runningSentence();
    case State::Finished:
        return finishedSentence();
    case State::Stopped:
        return stoppedSentence();
    case State::CannotRun:
        return cannotRunSentence(m_failureReason);
    }
    return {};
}

void ContinuousTestRun::onTick()
{
    if (m_state != State::Running)
        return;
    if (!m_resolved) {
        // The first test is still resolving the name: its first request fixes the address.
        if (m_control->requestsSent() == 0)
            return;
        m_resolved = true;
        m_address = m_control->lastSentAddress();
    }
    if (m_started >= m_settings.count) {
        m_timer.stop();
        return;
    }
    if (int(m_inFlight.size()) >= maximumInFlight)
        return;
    startOne(m_address);
}

void ContinuousTestRun::startOne(const QString &address)
{
    const int number = ++m_started;
    const QDateTime sentAt = QDateTime::currentDateTime();
    const quint64 id = m_control->startNumberedTest(address);
    m_inFlight.emplace(id, InFlight{number, sentAt});
    if (m_started >= m_settings.count)
        m_timer.stop();
}

void ContinuousTestRun::onOutcome(quint64 id, int code, const QString &address, int ttl, qint64 microseconds,
                           const QString &reason)
{
    const auto it = m_inFlight.find(id);
    if (m_state != State::Running || it == m_inFlight.end())
        return;
    const InFlight test = it->second;
    m_inFlight.erase(it);

    // A first test that sent nothing (no such name, ICMP denied) means the run cannot run.
    if (test.number == 1 && code == 3 && m_control->requestsSent() == 0)
        return end(State::CannotRun, reason.isEmpty() ? QStringLiteral("テストを始められませんでした。") : reason);
    if (!m_resolved && m_control->requestsSent() > 0) {
        m_resolved = true;
        m_address = m_control->lastSentAddress();
    }

    TestResult result;
    result.number = test.number;
    result.sentAt = test.sentAt;
    result.outcome = code == 0 ? Outcome::Reply : code == 1 ? Outcome::NoReply : Outcome::Error;
    if (result.outcome == Outcome::Reply) {
        result.replier = address;
        result.ttl = ttl;
        result.microseconds = std::max<qint64>(microseconds, 0);
    } else if (result.outcome == Outcome::Error) {
        result.reason = reason;
    }
    record(result);

    QPointer<ContinuousTestRun> self(this);
    Q_EMIT testEnded(result);
    if (!self || m_state != State::Running)
        return;
    if (m_ended >= m_settings.count)
        end(State::Finished);
}

void ContinuousTestRun::record(const TestResult &result)
{
    ++m_ended;
    m_statistics.add(result);
    m_recent.push_back(result);
    while (int(m_recent.size()) > m_recentLimit)
        m_recent.pop_front();
    Logged logged;
    logged.sentMs = result.sentAt.toMSecsSinceEpoch();
    logged.offsetSeconds = result.sentAt.offsetFromUtc();
    logged.microseconds = qint32(std::clamp<qint64>(result.microseconds, -1, std::numeric_limits<qint32>::max()));
    logged.replier = textIndex(result.replier);
    logged.reason = textIndex(result.reason);
    logged.ttl = quint8(std::clamp(result.ttl, 0, 255));
    logged.outcome = result.outcome;
    // The log stays in the order of the tests' numbers: a test that ended late (a lost one
    // waits for its whole time-out) goes back past those that ended before it, at most as
    // many as are in flight at once.
    std::size_t place = m_log.size();
    while (place > 0 && loggedNumber(place - 1) > result.number)
        --place;
    logged.skipped = quint16(std::clamp<qint64>(result.number - qint64(place) - 1, 0, 0xFFFF));
    m_log.insert(m_log.begin() + qint64(place), logged);
    for (std::size_t i = place + 1; i < m_log.size(); ++i)
        --m_log[i].skipped;
}

qint64 ContinuousTestRun::loggedNumber(std::size_t place) const
{
    return qint64(place) + 1 + m_log[place].skipped;
}

quint16 ContinuousTestRun::textIndex(const QString &text)
{
    const auto found = m_textIndex.constFind(text);
    if (found != m_textIndex.constEnd())
        return *found;
    // Replying addresses and failure reasons are few; should a run meet more than the
    // index holds, the last text stands for the rest.
    if (m_texts.size() >= 0xFFFF)
        return quint16(m_texts.size() - 1);
    const quint16 index = quint16(m_texts.size());
    m_texts.append(text);
    m_textIndex.insert(text, index);
    return index;
}

TestResult ContinuousTestRun::test(qint64 index) const
{
    const Logged &logged = m_log.at(std::size_t(index));
    TestResult result;
    result.number = int(loggedNumber(std::size_t(index)));
    result.sentAt = QDateTime::fromMSecsSinceEpoch(logged.sentMs, QTimeZone(logged.offsetSeconds));
    result.outcome = logged.outcome;
    if (logged.outcome == Outcome::Reply) {
        result.replier = m_texts.value(logged.replier);
        result.ttl = logged.ttl;
        result.microseconds = logged.microseconds;
    } else if (logged.outcome == Outcome::Error) {
        result.reason = m_texts.value(logged.reason);
    }
    return result;
}

Summary ContinuousTestRun::summary() const
{
    Summary summary;
    summary.target = m_target.isEmpty() ? m_settings.target : m_target;
    summary.address = m_address;
    summary.startedAt = m_startedAt;
    summary.endedAt = m_endedAt;
    summary.stopped = m_state == State::Stopped;
    summary.statistics = m_statistics;
    return summary;
}

bool ContinuousTestRun::writeCsv(QIODevice &device) const
{
    auto put = [&device](const QByteArray &bytes) { return device.write(bytes) == bytes.size(); };
    if (!put(csvByteOrderMark()) || !put(csvHeader().toUtf8()))
        return false;
    QString chunk;
    for (qint64 i = 0; i < testCount(); ++i) {
        chunk += csvLine(m_target, test(i));
        if (chunk.size() >= 32768) {
            if (!put(chunk.toUtf8()))
                return false;
            chunk.clear();
        }
    }
    return put(chunk.toUtf8());
}

void ContinuousTestRun::end(State state, const QString &reason)
{
    m_timer.stop();
    releaseControl();
    m_inFlight.clear();
    m_state = state;
    m_failureReason = reason;
    m_endedAt = QDateTime::currentDateTime();
    Q_EMIT finished();
}

void ContinuousTestRun::releaseControl()
{
    if (!m_control)
        return;
    // This may run inside one of the control's own events: it goes once they are over,
    // and says nothing more to this run.
    m_control->disconnect(this);
    m_control.release()->deleteLater();
}

} // namespace continuous_test
