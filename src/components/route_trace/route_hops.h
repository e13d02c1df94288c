// The route trace's settings and what it knows of each hop: counts, times, addresses.
#pragma once

#include <QString>
#include <QStringList>

#include <cmath>

namespace route_trace {

// Bounds of the settings. The interval's lower bound depends on the socket the trace gets:
// through the ICMP helper (its raw sockets) or on an unprivileged datagram socket, the same
// as the repeated test's.
constexpr int minimumHops = 1, maximumHops = 64, defaultHops = 30;
constexpr int minimumRounds = 1, maximumRounds = 100000, defaultRounds = 10;
constexpr int rawMinimumIntervalMs = 10, datagramMinimumIntervalMs = 200;
constexpr int maximumIntervalMs = 3600000, defaultIntervalMs = 1000;
constexpr int minimumTimeoutMs = 1, maximumTimeoutMs = 60000, defaultTimeoutMs = 2000;
// Addresses kept for one hop (load balancing shows several; a hop that shows more keeps
// the first ones).
constexpr int maximumAddressesPerHop = 16;

struct Settings {
    QString target;
    int maxHops = defaultHops;
    int rounds = defaultRounds;
    int intervalMs = defaultIntervalMs;
    int timeoutMs = defaultTimeoutMs;
};

// Response times of one hop in microseconds; the mean and deviation by Welford's method.
class HopStatistics {
public:
    void sent() { ++m_sent; }
    void unsent() { --m_sent; }
    void add(qint64 microseconds)
    {
        ++m_received;
        m_last = microseconds;
        if (m_received == 1 || microseconds < m_best)
            m_best = microseconds;
        if (m_received == 1 || microseconds > m_worst)
            m_worst = microseconds;
        const double delta = double(microseconds) - m_mean;
        m_mean += delta / double(m_received);
        m_squares += delta * (double(microseconds) - m_mean);
    }
    // Figures kept elsewhere (the history) put back as they were counted.
    static HopStatistics restored(qint64 sent, qint64 received, qint64 lastUs, qint64 bestUs, qint64 worstUs, double meanUs,
                                  double deviationUs)
    {
        HopStatistics statistics;
        statistics.m_sent = sent;
        statistics.m_received = received;
        statistics.m_last = lastUs;
        statistics.m_best = bestUs;
        statistics.m_worst = worstUs;
        statistics.m_mean = meanUs;
        statistics.m_squares = deviationUs * deviationUs * double(received);
        return statistics;
    }
    qint64 sentCount() const { return m_sent; }
    qint64 receivedCount() const { return m_received; }
    qint64 lastUs() const { return m_last; }
    qint64 bestUs() const { return m_best; }
    qint64 worstUs() const { return m_worst; }
    double meanUs() const { return m_mean; }
    double deviationUs() const { return m_received > 1 ? std::sqrt(m_squares / double(m_received)) : 0.0; }

private:
    qint64 m_sent = 0, m_received = 0;
    qint64 m_last = -1, m_best = -1, m_worst = -1;
    double m_mean = 0, m_squares = 0;
};

struct Hop {
    int number = 0;            // 1 for the first router
    HopStatistics statistics;  // of the probes that have answered or timed out
    int pending = 0;           // probes still waiting for their answer
    QStringList addresses;     // every address that answered, first seen first
    QStringList names;         // the name of each address, empty until it arrives
    bool isTarget = false;     // the target answered at this hop
    int replyTtl = -1;         // the target's latest reply TTL
    QString unreachable;       // why the route ends at this hop, in Japanese; empty otherwise

    qint64 sent() const { return statistics.sentCount(); }
    qint64 received() const { return statistics.receivedCount(); }
    // Loss in percent over the probes that have ended; -1 before any has.
    double lossPercent() const
    {
        const qint64 ended = statistics.sentCount() - pending;
        return ended > 0 ? 100.0 * double(ended - statistics.receivedCount()) / double(ended) : -1.0;
    }
};

} // namespace route_trace
