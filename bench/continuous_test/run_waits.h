// Waits of the repeated test's benchmarks: events served for a while, or until a run is over.
#pragma once

#include "components/continuous_test/continuous_test_run.h"

#include <QEventLoop>
#include <QTimer>

namespace bench {

inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until the run is over.
inline void waitForEnd(continuous_test::ContinuousTestRun &run)
{
    if (!run.isRunning())
        return;
    QEventLoop loop;
    QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace bench
