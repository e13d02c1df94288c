// The system's clocks in nanoseconds and an errno as text, for the code that sends ICMP:
// the ping control, its helper client and the route trace.
#pragma once

#include <QString>

#include <cstdint>
#include <cstring>

#include <time.h>

namespace systemCall {

// Nanoseconds on `clock` (CLOCK_MONOTONIC, CLOCK_REALTIME).
inline std::int64_t clockNs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The system's own words for an errno, in the user's locale.
inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace systemCall
