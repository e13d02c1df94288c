// What the probe plugins record: the effective capabilities of the process that loaded
// them, one line per load, appended to the file named by CAPPROBE_OUT.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

inline void recordCapabilities(const char *how)
{
    const char *out = std::getenv("CAPPROBE_OUT");
    if (!out)
        return;
    char status[8192] = {};
    const int in = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t length = in >= 0 ? ::read(in, status, sizeof status - 1) : -1;
    if (in >= 0)
        ::close(in);
    const char *capEff = length > 0 ? std::strstr(status, "CapEff:") : nullptr;
    char line[128];
    std::snprintf(line, sizeof line, "%s %d %.*s\n", how, int(::getpid()), capEff ? 24 : 7,
                  capEff ? capEff : "missing");
    const int fd = ::open(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::write(fd, line, std::strlen(line));
        ::close(fd);
    }
}
