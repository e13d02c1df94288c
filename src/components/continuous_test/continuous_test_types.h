// The repeated test's settings and the record of one test.
#pragma once

#include <QDateTime>
#include <QString>

namespace continuous_test {

// Bounds of the settings.
constexpr int minimumCount = 1;
constexpr int maximumCount = 100000;
constexpr int defaultCount = 100;
constexpr int defaultIntervalMs = 1000;
constexpr int defaultTimeoutMs = 5000;
constexpr int minimumTimeoutMs = 1;
constexpr int maximumTimeoutMs = 60000;
constexpr int maximumIntervalMs = 3600000;
// The shortest interval between tests: through the ICMP helper (its raw sockets) and on an
// unprivileged datagram socket, as the system's ping tool allows its users.
constexpr int rawMinimumIntervalMs = 10;
constexpr int datagramMinimumIntervalMs = 200;

// The most targets one run tests.
constexpr int maximumTargets = 32;

struct Settings {
    QString target; // one target, or several separated by spaces, commas or "、"
    int count = defaultCount;
    int intervalMs = defaultIntervalMs;
    int timeoutMs = defaultTimeoutMs;
};

enum class Outcome : quint8 { Reply, NoReply, Error };

// One test as it ended. `sentAt` is the local time with its offset from UTC.
struct TestResult {
    int number = 0;       // 1 for the first test of a target in a run
    int target = 0;       // which of the run's targets, counted from 0 in the order given
    QDateTime sentAt;
    Outcome outcome = Outcome::NoReply;
    QString replier;      // the replying address; empty without a reply
    int ttl = -1;         // -1 without a reply
    qint64 microseconds = -1; // the response time; -1 without a reply
    QString reason;       // why a test with Outcome::Error failed
};

} // namespace continuous_test
