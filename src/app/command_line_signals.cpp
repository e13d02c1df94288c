// Ctrl+C, SIGTERM or SIGHUP during a command-line run: stop the run, not the process.
#include "app/command_line_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace commandLine {
namespace {

int interruptPipe[2] = {-1, -1};
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs inside the signal: it only writes one byte, keeps errno for the code it interrupted, and
// puts back the default action, so the same signal a second time ends the process.
void onInterrupt(int signal)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
    std::signal(signal, SIG_DFL);
    errno = saved;
}

} // namespace

StopOnSignals::StopOnSignals(QObject *context, std::function<void()> stop)
{
    // The pipe is made by the first instance and kept for later ones; non-blocking, so a full pipe
    // never stalls the handler and the read loop ends once it is empty.
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe a signal ends the process, as it would anyway
    m_notifier = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [stop = std::move(stop)] {
        char byte;
        // Drains every byte, so several signals at once give one stop call.
        while (::read(interruptPipe[0], &byte, 1) > 0) {
        }
        stop();
    });
    for (const int signal : stopSignals) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) != 0 || (signal == SIGHUP && old.sa_handler == SIG_IGN))
            continue;
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0)
            m_caught.push_back(signal);
    }
}

StopOnSignals::~StopOnSignals()
{
    // Restores the default action, not whatever was set before.
    for (const int signal : m_caught)
        std::signal(signal, SIG_DFL);
}

} // namespace commandLine
