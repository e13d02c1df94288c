// The figures of a repeated test over every test it ran.
#include "components/continuous_test/continuous_test_statistics.h"

#include <algorithm>
#include <cmath>

namespace continuous_test {

void ContinuousTestStatistics::add(const TestResult &result)
{
    add(result.outcome == Outcome::Reply, result.microseconds);
}

void ContinuousTestStatistics::add(bool replied, qint64 microseconds)
{
    ++m_sent;
    if (!replied)
        return;
    // A negative time counts as 0 µs in every figure, including the minimum and maximum.
    microseconds = std::max<qint64>(microseconds, 0);
    ++m_received;
    if (m_received == 1) {
        m_min = m_max = microseconds;
    } else {
        m_min = std::min(m_min, microseconds);
        m_max = std::max(m_max, microseconds);
    }
    const double x = double(microseconds);
    // Welford's update: m_m2 sums the squared deviations from the running mean. Replies of 1000
    // and 3000 µs give a mean of 2000 and m_m2 of 2,000,000, so standardDeviationMs() is
    // sqrt(2,000,000 / 2) / 1000 = 1.0.
    const double delta = x - m_mean;
    m_mean += delta / double(m_received);
    m_m2 += delta * (x - m_mean);
}

double ContinuousTestStatistics::lossPercent() const
{
    // With 3 sent and 2 received this is 1 × 100 / 3 = 33.33….
    return m_sent ? double(m_sent - m_received) * 100.0 / double(m_sent) : 0.0;
}

double ContinuousTestStatistics::standardDeviationMs() const
{
    return m_received ? std::sqrt(std::max(m_m2, 0.0) / double(m_received)) / 1000.0 : 0.0;
}

} // namespace continuous_test
