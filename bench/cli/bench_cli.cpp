// Start-up of the command line's connection test beside iputils ping: each command runs
// in fresh processes, one after another; prints the median wall time from exec to exit and
// the median peak resident memory, and the ratios to `ping -c 1 127.0.0.1`.
//   bench_cli [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Figures {
    double wallMs = 0;
    double rssMb = 0;
    int failures = 0;
};

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Figures measure(const std::vector<std::string> &command, int runs)
{
    std::vector<double> walls, rss;
    Figures figures;
    for (int i = 0; i < runs; ++i) {
        const double start = now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char *> argv;
            for (const std::string &word : command)
                argv.push_back(const_cast<char *>(word.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        walls.push_back(now() - start);
        rss.push_back(usage.ru_maxrss / 1024.0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++figures.failures;
    }
    figures.wallMs = median(walls);
    figures.rssMb = median(rss);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string program = ROMARIS_EXE;
    // The runs record into a history of the benchmark's own, never the user's: its cost
    // is part of what a run takes.
    char data[] = "/tmp/bench_cli_dataXXXXXX";
    const bool ownData = ::mkdtemp(data) != nullptr;
    if (ownData)
        ::setenv("XDG_DATA_HOME", data, 1);
    struct Row {
        const char *name;
        std::vector<std::string> command;
    };
    const std::vector<Row> rows{
        {"ping -c 1 127.0.0.1 (iputils)", {"ping", "-c", "1", "127.0.0.1"}},
        {"romaris3 --ping 127.0.0.1", {program, "--ping", "127.0.0.1"}},
        {"romaris3 --ping ::1", {program, "--ping", "::1"}},
        {"romaris3 --monitor 127.0.0.1 --count 1", {program, "--monitor", "127.0.0.1", "--count", "1"}},
        {"romaris3 --version", {program, "--version"}},
    };
    std::printf("%d fresh processes each, medians\n", runs);
    std::printf("%-42s %10s %8s %10s %8s %s\n", "command", "wall ms", "ratio", "peak MB", "ratio", "");
    Figures baseline;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Figures f = measure(rows[i].command, runs);
        if (i == 0)
            baseline = f;
        std::printf("%-42s %10.2f %8.2f %10.1f %8.2f %s\n", rows[i].name, f.wallMs, f.wallMs / baseline.wallMs, f.rssMb,
                    f.rssMb / baseline.rssMb, f.failures ? "(some runs failed)" : "");
    }
    if (ownData)
        std::filesystem::remove_all(data);
    return 0;
}
