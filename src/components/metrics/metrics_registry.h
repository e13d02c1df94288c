// MetricsRegistry: the figures of every target, rendered in the Prometheus text
// exposition format (version 0.0.4).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

namespace metrics {

// The outcome of one test of one target.
struct Sample {
    bool replied = false;
    qint64 microseconds = -1; // the response time; -1 without a reply
    int ttl = -1;             // -1 without a reply
};

// Per target: probe_success (the latest test, 1 or 0), romaris_ping_sent_total and
// romaris_ping_received_total, the response time as the histogram romaris_ping_rtt_seconds
// (replies only) and romaris_ping_last_ttl (the TTL of the latest reply). Every series
// carries the label target; targets are rendered in the order of their first test.
class MetricsRegistry {
public:
    // The upper bounds of the histogram's buckets in seconds, from a loopback reply to the
    // longest time-out; +Inf follows them.
    static constexpr std::array<double, 14> bucketBounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                         0.025,  0.05,    0.1,    0.25,  0.5,    1.0,   2.5};

    struct Figures {
        qint64 sent = 0;
        qint64 received = 0;
        bool latestReplied = false;
        int lastTtl = -1;
        // Replies per bucket, not cumulative; the last counts those above every bound.
        std::array<qint64, bucketBounds.size() + 1> buckets{};
        qint64 rttMicroseconds = 0; // the sum of the replies' response times
    };

    void record(const QString &target, const Sample &sample);
    // The figures of a target; zero for one never recorded.
    Figures figures(const QString &target) const;
    int targetCount() const { return int(m_order.size()); }
    void clear();

    // The whole exposition: HELP and TYPE lines, then every target's series; lines ended
    // by LF, UTF-8.
    QByteArray render() const;

private:
    std::vector<QString> m_order;
    QHash<QString, Figures> m_targets;
};

// A label value escaped as the exposition format requires: backslash, double quote and
// line feed as \\, \" and \n.
QString escapeLabelValue(const QString &value);
// A sample value or bound as the exposition format writes it: the shortest decimal that
// reads back as the same number, "+Inf" for infinity.
QString numberText(double value);

} // namespace metrics
