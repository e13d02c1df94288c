// The modes of the command line that need no window: one connection test and the repeated
// test. They print to standard output and standard error and return the exit status.
#pragma once

#include "app/command_line.h"

#include <cstdio>

namespace commandLine {

// Exit statuses.
constexpr int replied = 0;
constexpr int noReply = 1;
constexpr int failed = 2;

// One test through the ping control: the report the window shows, lines ended by LF.
// 0 for a reply, 1 for none, 2 for an error (the reason goes to `err`).
int runPing(const Request &request, std::FILE *out, std::FILE *err);
// The repeated test: one line per test as it ends, the summary at the end (also after
// Ctrl+C), and the CSV when asked for. With several targets each line begins with its
// target, the summary gives each target's figures, and a target that cannot be tested is
// named on `err` while the others run. Each target has a status of its own: 0 when any of
// its tests got a reply, 1 when none did, 2 when it could not be tested; the run returns
// the highest of them, and 2 when it could not run or the CSV could not be written.
int runContinuousTest(const Request &request, std::FILE *out, std::FILE *err);

// Writes text as UTF-8 with LF line ends (CR LF and lone CR become LF).
void print(std::FILE *stream, const QString &text);

} // namespace commandLine
