// The figures of a repeated test over every test it ran: counts, loss and response times.
#pragma once

#include "components/continuous_test/continuous_test_types.h"

namespace continuous_test {

// Accumulates in constant memory however many tests a run has.
class ContinuousTestStatistics {
public:
    void add(const TestResult &result);
    void add(bool replied, qint64 microseconds);

    qint64 sent() const { return m_sent; }
    qint64 received() const { return m_received; }
    // Loss in percent of the tests sent; 0 before the first.
    double lossPercent() const;
    // Response times in milliseconds over the replies; 0 before the first reply.
    double minimumMs() const { return m_received ? m_min / 1000.0 : 0.0; }
    double maximumMs() const { return m_received ? m_max / 1000.0 : 0.0; }
    double averageMs() const { return m_received ? m_mean / 1000.0 : 0.0; }
    // The population standard deviation (the spread of the replies themselves).
    double standardDeviationMs() const;

private:
    qint64 m_sent = 0;
    qint64 m_received = 0;
    qint64 m_min = 0; // microseconds
    qint64 m_max = 0;
    double m_mean = 0; // microseconds, running (Welford)
    double m_m2 = 0;
};

} // namespace continuous_test
