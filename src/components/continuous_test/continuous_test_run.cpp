// The repeated test: one run of numbered tests of one or more targets at a fixed interval.
#include "components/continuous_test/continuous_test_run.h"

#include "components/ping/icmp_ping_control.h"
#include "components/ping/ping_target.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <set>
#include <limits>

namespace continuous_test {

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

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
    releaseControls();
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

QStringList ContinuousTestRun::splitTargets(const QString &text)
{
    // Only the space: a tab or a line break inside a target stays there, and the target is
    // refused for it.
    static const QRegularExpression separators(QStringLiteral("[ \u3000,\uFF0C\u3001]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

const ContinuousTestStatistics ContinuousTestRun::noStatistics;

QString ContinuousTestRun::target(int index) const
{
    if (index < 0 || index >= targetCount())
        return index == 0 ? m_settings.target.trimmed() : QString();
    const Lane &lane = m_lanes[std::size_t(index)];
    return lane.target.isEmpty() ? lane.given : lane.target;
}

QString ContinuousTestRun::address(int index) const
{
    return index >= 0 && index < targetCount() ? m_lanes[std::size_t(index)].address : QString();
}

QString ContinuousTestRun::targetFailure(int index) const
{
    return index >= 0 && index < targetCount() ? m_lanes[std::size_t(index)].failure : QString();
}

const ContinuousTestStatistics &ContinuousTestRun::statistics(int index) const
{
    return index >= 0 && index < targetCount() ? m_lanes[std::size_t(index)].statistics : noStatistics;
}

bool ContinuousTestRun::start(const Settings &settings)
{
    if (m_state == State::Running)
        return false;

    reset(settings);
    m_startedAt = QDateTime::currentDateTime();

    const QStringList given = splitTargets(settings.target);
    if (given.isEmpty()) {
        end(State::CannotRun, PingTarget::fromText(settings.target).reason);
        return false;
    }
    if (given.size() > maximumTargets) {
        end(State::CannotRun, tooManyTargetsSentence(int(given.size())));
        return false;
    }
    int testable = 0;
    for (const QString &text : given) {
        Lane lane;
        lane.given = text;
        const PingTarget target = PingTarget::fromText(text);
        if (target.isValid()) {
            lane.target = target.text;
            lane.host = target.host;
            ++testable;
        } else {
            lane.failure = target.reason;
        }
        m_lanes.push_back(std::move(lane));
    }
    if (testable == 0) {
        end(State::CannotRun, m_lanes.size() == 1 ? m_lanes.front().failure : untestedTargetsText());
        return false;
    }
    NumberedPingControl::SocketKind kind = NumberedPingControl::SocketKind::None;
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        Lane &lane = m_lanes[i];
        if (!lane.failure.isEmpty())
            continue;
        lane.control = m_factory(m_settings.timeoutMs);
        if (!lane.control) {
            end(State::CannotRun, QStringLiteral("ping コントロールを作れませんでした。"));
            return false;
        }
        if (kind == NumberedPingControl::SocketKind::None)
            kind = lane.control->availableSocketKind();
        const int index = int(i);
        connect(lane.control.get(), &NumberedPingControl::TestOutcome, this,
                [this, index](quint64 id, int code, const QString &address, int ttl, qint64 microseconds,
                              const QString &reason) { onOutcome(index, id, code, address, ttl, microseconds, reason); });
    }
    m_settings.intervalMs = std::clamp(settings.intervalMs, minimumIntervalMs(kind), maximumIntervalMs);
    // The whole log in one block, taken at once: its pages become resident only as tests
    // fill them, and it never moves nor scatters among the run's short-lived allocations.
    m_log.reserve(std::size_t(m_settings.count) * std::size_t(testable));
    m_state = State::Running;
    QPointer<ContinuousTestRun> self(this);
    Q_EMIT started();
    if (!self || m_state != State::Running)
        return m_state == State::Running;
    m_startedNs = monotonicNs();
    onTick();
    return true;
}

void ContinuousTestRun::reset(const Settings &settings)
{
    releaseControls();
    m_settings = settings;
    m_settings.count = std::clamp(settings.count, minimumCount, maximumCount);
    m_settings.timeoutMs = std::clamp(settings.timeoutMs, minimumTimeoutMs, maximumTimeoutMs);
    m_lanes.clear();
    m_failureReason.clear();
    m_startedAt = QDateTime();
    m_endedAt = QDateTime();
    m_startedNs = 0;
    m_turn = 0;
    m_started = 0;
    m_recent.clear();
    m_log.clear();
    m_log.shrink_to_fit();
    m_texts.clear();
    m_textIndex.clear();
}

bool ContinuousTestRun::restore(const Settings &settings, const QString &address, const QDateTime &startedAt,
                                const QDateTime &endedAt, bool stopped, std::vector<TestResult> tests)
{
    if (m_state == State::Running)
        return false;
    Settings kept = settings;
    kept.intervalMs = std::clamp(settings.intervalMs, rawMinimumIntervalMs, maximumIntervalMs);
    QStringList given = splitTargets(settings.target);
    if (given.isEmpty())
        given << settings.target.trimmed();
    while (given.size() > maximumTargets)
        given.removeLast();
    const int lanes = int(given.size());
    // Kept in the order of their numbers with one target, else in the order they ended;
    // each test of a target once.
    if (lanes == 1)
        std::stable_sort(tests.begin(), tests.end(),
                         [](const TestResult &a, const TestResult &b) { return a.number < b.number; });
    std::set<std::pair<int, int>> seen;
    std::vector<TestResult> kept_tests;
    std::vector<int> perLane(std::size_t(lanes), 0);
    for (TestResult &result : tests) {
        if (result.number < 1 || result.target < 0 || result.target >= lanes
            || !seen.insert({result.target, result.number}).second)
            continue;
        ++perLane[std::size_t(result.target)];
        kept_tests.push_back(std::move(result));
    }
    kept.count = std::max(settings.count, std::min(*std::max_element(perLane.begin(), perLane.end()), maximumCount));
    reset(kept);
    for (const QString &text : given) {
        Lane lane;
        lane.given = text;
        lane.target = text;
        m_lanes.push_back(std::move(lane));
    }
    m_lanes.front().address = address;
    m_lanes.front().resolved = !address.isEmpty();
    m_startedAt = startedAt;
    m_endedAt = endedAt;
    m_log.reserve(kept_tests.size());
    for (const TestResult &result : kept_tests) {
        Lane &lane = m_lanes[std::size_t(result.target)];
        if (lane.address.isEmpty() && !result.replier.isEmpty() && result.target != 0) {
            lane.address = result.replier;
            lane.resolved = true;
        }
        record(result);
        lane.started = std::max(lane.started, result.number);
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

QString ContinuousTestRun::untestedTargetsText() const
{
    QStringList named;
    for (const Lane &lane : m_lanes)
        if (!lane.failure.isEmpty())
            named << untestedTargetText(lane.given, lane.failure);
    return named.join(QStringLiteral("\u3000"));
}

QString ContinuousTestRun::stateSentence() const
{
    QString sentence;
    switch (m_state) {
    case State::Idle:
        return {};
    case State::Running:
        sentence = runningSentence();
        break;
    case State::Finished:
        sentence = finishedSentence();
        break;
    case State::Stopped:
        sentence = stoppedSentence();
        break;
    case State::CannotRun:
        return cannotRunSentence(m_failureReason);
    }
    const QString untested = untestedTargetsText();
    return untested.isEmpty() ? sentence : sentence + QStringLiteral("\u3000") + untested;
}

qint64 ContinuousTestRun::dueNs(qint64 turn) const
{
    const qint64 lanes = qint64(m_lanes.size());
    const qint64 intervalNs = qint64(m_settings.intervalMs) * 1000000;
    return m_startedNs + (turn / lanes) * intervalNs + (turn % lanes) * intervalNs / lanes;
}

void ContinuousTestRun::onTick()
{
    if (m_state != State::Running)
        return;
    const qint64 lanes = qint64(m_lanes.size());
    const qint64 now = monotonicNs();
    // Late by more than a whole interval (the event loop was held up): each target gets
    // one test now, not a burst of the turns it missed.
    const qint64 intervalNs = qint64(m_settings.intervalMs) * 1000000;
    const qint64 dueTurn = (now - m_startedNs) / intervalNs * lanes
        + std::min(lanes - 1, ((now - m_startedNs) % intervalNs) * lanes / intervalNs);
    m_turn = std::max(m_turn, dueTurn - lanes + 1);
    QPointer<ContinuousTestRun> self(this);
    while (dueNs(m_turn) <= now) {
        Lane &lane = m_lanes[std::size_t(m_turn % lanes)];
        ++m_turn;
        sendTurn(lane);
        if (!self || m_state != State::Running)
            return;
    }
    if (allStarted()) {
        m_timer.stop();
        return;
    }
    const qint64 waitNs = dueNs(m_turn) - monotonicNs();
    m_timer.start(int(std::max<qint64>(0, (waitNs + 999999) / 1000000)));
}

void ContinuousTestRun::sendTurn(Lane &lane)
{
    if (!lane.failure.isEmpty() || !lane.control || lane.started >= m_settings.count)
        return;
    if (lane.started == 0)
        return startOne(lane, lane.host);
    if (!lane.resolved) {
        // The first test is still resolving the name: its first request fixes the address.
        if (lane.control->requestsSent() == 0)
            return;
        lane.resolved = true;
        lane.address = lane.control->lastSentAddress();
    }
    if (int(lane.inFlight.size()) >= maximumInFlight)
        return;
    startOne(lane, lane.address);
}

void ContinuousTestRun::startOne(Lane &lane, const QString &address)
{
    const int number = ++lane.started;
    ++m_started;
    const Stamp sentAt = now();
    const quint64 id = lane.control->startNumberedTest(address);
    lane.inFlight.push_back(InFlight{id, number, sentAt});
}

ContinuousTestRun::Stamp ContinuousTestRun::now()
{
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    // As QDateTime::currentDateTime() reads it, without turning every stamp into local time.
    const qint64 ms = qint64(clock.tv_sec) * 1000 + clock.tv_nsec / 1000000;
    if (qint64(clock.tv_sec) != m_offsetSecond) {
        m_offsetSecond = qint64(clock.tv_sec);
        m_offsetSeconds = QDateTime::fromSecsSinceEpoch(m_offsetSecond).offsetFromUtc();
    }
    return {ms, m_offsetSeconds};
}

bool ContinuousTestRun::allStarted() const
{
    return std::all_of(m_lanes.begin(), m_lanes.end(), [this](const Lane &lane) {
        return !lane.failure.isEmpty() || lane.started >= m_settings.count;
    });
}

bool ContinuousTestRun::allEnded() const
{
    return std::all_of(m_lanes.begin(), m_lanes.end(), [this](const Lane &lane) {
        return !lane.failure.isEmpty() || lane.ended >= m_settings.count;
    });
}

void ContinuousTestRun::onOutcome(int laneIndex, quint64 id, int code, const QString &address, int ttl,
                                  qint64 microseconds, const QString &reason)
{
    if (m_state != State::Running || laneIndex < 0 || laneIndex >= targetCount())
        return;
    Lane &lane = m_lanes[std::size_t(laneIndex)];
    const auto it = std::find_if(lane.inFlight.begin(), lane.inFlight.end(), [id](const InFlight &f) { return f.id == id; });
    if (it == lane.inFlight.end())
        return;
    const InFlight test = *it;
    lane.inFlight.erase(it);

    // A first test that sent nothing (no such name, ICMP denied): that target cannot be
    // tested, and when no other can either, the run cannot run.
    if (test.number == 1 && code == 3 && lane.control->requestsSent() == 0) {
        const QString why = reason.isEmpty() ? QStringLiteral("テストを始められませんでした。") : reason;
        const bool others = std::any_of(m_lanes.begin(), m_lanes.end(), [&lane](const Lane &other) {
            return &other != &lane && other.failure.isEmpty();
        });
        if (!others) {
            lane.failure = why;
            return end(State::CannotRun, m_lanes.size() == 1 ? why : untestedTargetsText());
        }
        return failLane(laneIndex, why);
    }
    if (!lane.resolved && lane.control->requestsSent() > 0) {
        lane.resolved = true;
        lane.address = lane.control->lastSentAddress();
    }

    TestResult result;
    result.number = test.number;
    result.target = laneIndex;
    result.sentAt = QDateTime::fromMSecsSinceEpoch(test.sentAt.ms, Qt::OffsetFromUTC, test.sentAt.offsetSeconds);
    result.outcome = code == 0 ? Outcome::Reply : code == 1 ? Outcome::NoReply : Outcome::Error;
    if (result.outcome == Outcome::Reply) {
        result.replier = address;
        result.ttl = ttl;
        result.microseconds = std::max<qint64>(microseconds, 0);
    } else if (result.outcome == Outcome::Error) {
        result.reason = reason;
    }
    record(result, test.sentAt);

    QPointer<ContinuousTestRun> self(this);
    Q_EMIT testEnded(result);
    if (!self || m_state != State::Running)
        return;
    if (allEnded())
        end(State::Finished);
}

void ContinuousTestRun::failLane(int laneIndex, const QString &reason)
{
    Lane &lane = m_lanes[std::size_t(laneIndex)];
    lane.failure = reason;
    lane.inFlight.clear();
    if (lane.control) {
        lane.control->disconnect(this);
        lane.control.release()->deleteLater();
    }
    QPointer<ContinuousTestRun> self(this);
    Q_EMIT targetFailed(laneIndex);
    if (!self || m_state != State::Running)
        return;
    if (allEnded())
        end(State::Finished);
}

void ContinuousTestRun::record(const TestResult &result)
{
    record(result, {result.sentAt.toMSecsSinceEpoch(), result.sentAt.offsetFromUtc()});
}

void ContinuousTestRun::record(const TestResult &result, Stamp sentAt)
{
    static_assert(sizeof(Logged) == 24, "a test in the log takes 24 bytes");
    Lane &lane = m_lanes[std::size_t(result.target)];
    ++lane.ended;
    lane.statistics.add(result);
    m_recent.push_back(result);
    while (int(m_recent.size()) > m_recentLimit)
        m_recent.pop_front();
    Logged logged;
    logged.sentMs = sentAt.ms;
    logged.offsetMinutes = qint16(sentAt.offsetSeconds / 60);
    logged.microseconds = qint32(std::clamp<qint64>(result.microseconds, -1, std::numeric_limits<qint32>::max()));
    logged.number = quint32(result.number);
    logged.replier = textIndex(result.replier);
    logged.reason = textIndex(result.reason);
    logged.ttl = quint8(std::clamp(result.ttl, 0, 255));
    logged.outcome = result.outcome;
    logged.lane = quint8(result.target);
    // With one target the log stays in the order of the tests' numbers: a test that ended
    // late (a lost one waits for its whole time-out) goes back past those that ended before
    // it, at most as many as are in flight at once. With several, it keeps the order they
    // ended.
    std::size_t place = m_log.size();
    if (m_lanes.size() == 1)
        while (place > 0 && int(m_log[place - 1].number) > result.number)
            --place;
    m_log.insert(m_log.begin() + qint64(place), logged);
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
    result.number = int(logged.number);
    result.target = int(logged.lane);
    result.sentAt = QDateTime::fromMSecsSinceEpoch(logged.sentMs, QTimeZone(logged.offsetMinutes * 60));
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

Summary ContinuousTestRun::summary(int index) const
{
    Summary summary;
    summary.target = target(index);
    summary.address = address(index);
    summary.failure = targetFailure(index);
    summary.startedAt = m_startedAt;
    summary.endedAt = m_endedAt;
    summary.stopped = m_state == State::Stopped;
    summary.statistics = statistics(index);
    return summary;
}

std::vector<Summary> ContinuousTestRun::summaries() const
{
    std::vector<Summary> all;
    for (int i = 0; i < std::max(targetCount(), 1); ++i)
        all.push_back(summary(i));
    return all;
}

bool ContinuousTestRun::writeCsv(QIODevice &device) const
{
    auto put = [&device](const QByteArray &bytes) { return device.write(bytes) == bytes.size(); };
    if (!put(csvByteOrderMark()) || !put(csvHeader().toUtf8()))
        return false;
    QStringList targets;
    for (int i = 0; i < targetCount(); ++i)
        targets << target(i);
    QString chunk;
    for (qint64 i = 0; i < testCount(); ++i) {
        const TestResult result = test(i);
        chunk += csvLine(targets.value(result.target), result);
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
    releaseControls();
    m_state = state;
    m_failureReason = reason;
    m_endedAt = QDateTime::currentDateTime();
    Q_EMIT finished();
}

void ContinuousTestRun::releaseControls()
{
    for (Lane &lane : m_lanes) {
        lane.inFlight.clear();
        if (!lane.control)
            continue;
        // This may run inside one of the control's own events: it goes once they are over,
        // and says nothing more to this run.
        lane.control->disconnect(this);
        lane.control.release()->deleteLater();
    }
}

} // namespace continuous_test
