// Benchmark: processor time per test of the repeated test at the shortest interval, for one
// target and for 32 (127.0.0.1 … 127.0.0.32, all loopback), the engine alone and through the
// window, beside iputils ping sending the same tests at the same interval.
// Usage: bench_continuous_test_cpu [--engine-only] [--targets N] [ROUNDS]   (default 1,000 rounds)
#include "components/continuous_test/continuous_test_run.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "helper_cpu.h"
#include "run_waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so each ping inherits this process's environment.
extern char **environ;

namespace {

using bench::runFor;
using bench::waitForEnd;

double seconds(const rusage &usage)
{
    // User plus system seconds from one rusage, used both for this process and for each ping
    // child.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage);
}



// "127.0.0.1 127.0.0.2 …": every one of them is this machine's loopback.
QString loopbackTargets(int count)
{
    QStringList targets;
    for (int i = 1; i <= count; ++i)
        targets << QStringLiteral("127.0.0.%1").arg(i);
    return targets.join(QLatin1Char(' '));
}

// One row of results. For ping, ownSeconds holds the children's time and helperSeconds stays 0.
struct Figures {
    bool ran = false;
    QString problem;
    qint64 tests = 0;
    qint64 received = 0;
    double wallSeconds = 0;
    double ownSeconds = 0;    // this process (every thread)
    double helperSeconds = 0; // the ICMP helper
    // For example, 0.08 s own and 0.02 s helper over 1000 tests give 0.100 ms. With no tests the
    // result is 0 rather than a division.
    double perTestMs() const { return tests ? (ownSeconds + helperSeconds) * 1000.0 / double(tests) : 0; }
    double helperPerTestMs() const { return tests ? helperSeconds * 1000.0 / double(tests) : 0; }
};

// Sums over every target, returning the number sent and writing the replies through the pointer.
qint64 sent(const continuous_test::ContinuousTestRun &run, qint64 *received)
{
    qint64 total = 0;
    *received = 0;
    for (int i = 0; i < run.targetCount(); ++i) {
        total += run.statistics(i).sent();
        *received += run.statistics(i).received();
    }
    return total;
}

// Measures from the start of the run to its end; `begin` starts it.
template<typename Begin>
Figures measure(continuous_test::ContinuousTestRun &run, Begin begin)
{
    Figures figures;
    const double ownBefore = ownCpuSeconds();
    const double helperBefore = helperCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Called after both clocks have started, so the cost of starting the run is counted.
    begin();
    waitForEnd(run);
    figures.wallSeconds = wall.elapsed() / 1000.0;
    figures.ownSeconds = ownCpuSeconds() - ownBefore;
    figures.helperSeconds = helperCpuSeconds() - helperBefore;
    figures.tests = sent(run, &figures.received);
    // Only a run that reached Finished counts as having run. Any other state is explained by
    // stateSentence.
    figures.ran = run.state() == continuous_test::ContinuousTestRun::State::Finished;
    if (!figures.ran)
        figures.problem = run.stateSentence();
    return figures;
}

Figures engineAlone(int targets, int rounds, int intervalMs)
{
    continuous_test::ContinuousTestRun run;
    return measure(run, [&] { run.start({loopbackTargets(targets), rounds, intervalMs, 2000}); });
}

Figures throughWindow(int targets, int rounds, int intervalMs)
{
    // The targets are given to the constructor and typed again into the field, so the run uses
    // exactly this list.
    frm連続テスト window(loopbackTargets(targets));
    window.show();
    runFor(300);
    window.txt連続テスト宛先->setText(loopbackTargets(targets));
    window.spn回数->setValue(rounds);
    window.spn間隔->setValue(intervalMs);
    window.spnタイムアウト->setValue(2000);
    Figures figures = measure(window.run(), [&] { window.cmd開始->click(); });
    // Serves the events left by the run's end before the window is destroyed at return.
    runFor(100);
    return figures;
}

// iputils ping, one process per target at once, each sending `count` tests at the interval;
// their processor time from wait4.
Figures pingBaseline(int targets, int count, int intervalMs)
{
    Figures figures;
    QTemporaryFile errors;
    if (!errors.open()) {
        figures.problem = QStringLiteral("no file for ping's messages");
        return figures;
    }
    const std::string interval = QString::number(intervalMs / 1000.0, 'f', 3).toStdString();
    const std::string countText = std::to_string(count);
    std::vector<pid_t> children;
    QElapsedTimer wall;
    wall.start();
    // Every ping is started before any is waited for, so all targets are tested at the same time,
    // as the engine does.
    for (int i = 1; i <= targets; ++i) {
        const std::string address = "127.0.0." + std::to_string(i);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Every child writes its errors to the one temporary file, which is read only if something
        // failed.
        posix_spawn_file_actions_adddup2(&actions, errors.handle(), STDERR_FILENO);
        const char *argv[] = {"ping", "-q", "-n", "-c", countText.c_str(), "-i", interval.c_str(), address.c_str(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "ping", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // If a spawn fails, no further pings start. The earlier ones are still waited for below,
        // so none is left unreaped.
        if (spawned != 0) {
            figures.problem = QStringLiteral("ping could not start: %1").arg(QString::fromLocal8Bit(strerror(spawned)));
            break;
        }
        children.push_back(pid);
    }
    // False when not every target got a process. For example, a failure at target 5 of 32 leaves 4
    // children.
    bool allExited = !children.empty() && int(children.size()) == targets;
    for (const pid_t pid : children) {
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            allExited = false;
        // wait4 returns each child's own processor time, added up over all the pings.
        figures.ownSeconds += seconds(usage);
    }
    figures.wallSeconds = wall.elapsed() / 1000.0;
    // Counted as asked for rather than as sent. received stays 0, since the output is discarded.
    figures.tests = qint64(count) * targets;
    figures.ran = allExited;
    // The file is read only when no spawn error was recorded first.
    if (!allExited && figures.problem.isEmpty()) {
        errors.seek(0);
        figures.problem = QString::fromLocal8Bit(errors.readAll().trimmed());
        if (figures.problem.isEmpty())
            figures.problem = QStringLiteral("ping ended with an error or lost replies");
    }
    return figures;
}

void printRow(const char *what, const Figures &f, bool program = true)
{
    // A row counts as not run only when nothing was sent either. A partial run is still printed,
    // with its problem.
    if (!f.ran && f.tests == 0) {
        std::printf("  %-30s did not run: %s\n", what, qPrintable(f.problem));
        return;
    }
    // The program rows split the time between the program and its helper. The ping row, with
    // program false, has no helper and no reply count.
    if (program)
        std::printf("  %-30s %7.3f ms per test (the program %.3f + its ICMP helper %.3f); %lld tests, %lld replies, %.2f s wall%s%s\n",
                    what, f.perTestMs(), f.perTestMs() - f.helperPerTestMs(), f.helperPerTestMs(), f.tests, f.received,
                    f.wallSeconds, f.ran ? "" : "; did not finish: ", f.ran ? "" : qPrintable(f.problem));
    else
        std::printf("  %-30s %7.3f ms per test; %lld tests, %.2f s wall%s%s\n", what, f.perTestMs(), f.tests, f.wallSeconds,
                    f.ran ? "" : "; did not finish: ", f.ran ? "" : qPrintable(f.problem));
}

} // namespace

int main(int argc, char **argv)
{
    // "--engine-only" may appear anywhere among the arguments.
    bool engineOnly = false;
    for (int i = 1; i < argc; ++i)
        engineOnly = engineOnly || qstrcmp(argv[i], "--engine-only") == 0;
    // The engine alone needs no display, as on the command line.
    const std::unique_ptr<QCoreApplication> app(engineOnly ? new QCoreApplication(argc, argv) : new QApplication(argc, argv));
    QStringList args = app->arguments().mid(1);
    args.removeAll(QStringLiteral("--engine-only"));
    // --targets N measures only N targets (1 to 32), for a profiler.
    QList<int> targetCounts{1, 32};
    // "--targets N" replaces the default 1 and 32. When "--targets" is last, only it is removed,
    // its value reads as 0, and the check below rejects it.
    const qsizetype only = args.indexOf(QStringLiteral("--targets"));
    if (only >= 0) {
        targetCounts = {args.value(only + 1).toInt()};
        args.remove(only, std::min<qsizetype>(2, args.size() - only));
    }
    // The first argument left is the rounds. A non-number gives 0, which is rejected.
    const int rounds = args.isEmpty() ? 1000 : args.first().toInt();
    if (rounds < 1 || targetCounts.first() < 1 || targetCounts.first() > continuous_test::maximumTargets) {
        std::fprintf(stderr, "usage: bench_continuous_test_cpu [--engine-only] [--targets N] [ROUNDS]\n");
        return 2;
    }

    // Made only to read the shortest interval, which is then used for every row.
    continuous_test::ContinuousTestRun probe;
    const int interval = probe.minimumIntervalMs();
    std::printf("processor time per test (this process and the ICMP helper, user + system), %d rounds at %d ms (%s) "
                "on 127.0.0.1, and on 127.0.0.1 … 127.0.0.32\n",
                rounds, interval, interval == continuous_test::rawMinimumIntervalMs ? "through the ICMP helper" : "datagram socket");
    std::printf("goals: engine alone 0.100 ms, with the window 0.300 ms\n");

    for (const int targets : targetCounts) {
        std::printf("\n%d target%s, %lld tests:\n", targets, targets == 1 ? "" : "s", qint64(rounds) * targets);
        const Figures engine = engineAlone(targets, rounds, interval);
        printRow("engine alone", engine);
        Figures window;
        if (!engineOnly) {
            window = throughWindow(targets, rounds, interval);
            printRow("through the window", window);
        }
        // ping gets rounds tests per target, the same total as the engine rows.
        const Figures ping = pingBaseline(targets, rounds, interval);
        printRow(targets == 1 ? "iputils ping" : "iputils ping, one per target", ping, false);
        // ping spaces its tests at least as far apart as asked; an ordinary user's no closer
        // than it allows them (200 ms here), which makes its figures incomparable.
        if (ping.ran && ping.wallSeconds * 1000.0 / rounds > 2.0 * interval)
            std::printf("  (ping sent one test every %.0f ms, not every %d ms%s)\n", ping.wallSeconds * 1000.0 / rounds, interval,
                        ::geteuid() != 0 ? ": it allows an ordinary user no shorter interval" : "");
        // A ratio is printed only when ping ran with non-zero time and the engine finished. The
        // window's ratio also needs its own run to have finished.
        if (ping.ran && ping.perTestMs() > 0 && engine.ran) {
            std::printf("  ratio to ping: engine alone %.2f", engine.perTestMs() / ping.perTestMs());
            if (!engineOnly && window.ran)
                std::printf(", through the window %.2f", window.perTestMs() / ping.perTestMs());
            std::printf("\n");
        }
    }
    return 0;
}
