// Ctrl+C, SIGTERM or SIGHUP during a command-line run: stop the run, not the process.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace commandLine {

// While it lives, SIGINT, SIGTERM and SIGHUP call `stop` on the event loop of `context`'s
// thread instead of ending the process: the handler only writes to a pipe that the loop
// watches, and the same signal a second time ends the process as usual. A hang-up that the
// caller ignores (nohup) stays ignored. The handlers are put back when it goes; one lives
// at a time.
class StopOnSignals {
public:
    StopOnSignals(QObject *context, std::function<void()> stop);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals &) = delete;
    StopOnSignals &operator=(const StopOnSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_caught;
};

} // namespace commandLine
