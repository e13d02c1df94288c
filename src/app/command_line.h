// The program's command line: which mode the arguments ask for, their values, the usage
// and version texts. Pure functions over the argument list.
#pragma once

#include "components/alerts/alert_tracker.h"
#include "components/continuous_test/continuous_test_types.h"

#include <QString>
#include <QStringList>

namespace commandLine {

enum class Mode {
    Window,  // no option of ours: the window opens (Qt's own options pass through)
    Help,
    Version,
    Ping,
    ContinuousTest,
    Error,   // bad arguments: `error` says why
};

struct Request {
    Mode mode = Mode::Window;
    // The target as typed. --monitor takes several, in its value and in the words after it
    // (joined here by a space), separated as the repeated test separates them.
    QString address;
    int timeoutMs = continuous_test::defaultTimeoutMs;
    int count = continuous_test::defaultCount;
    int intervalMs = continuous_test::defaultIntervalMs;
    bool intervalGiven = false;
    QString csvPath;
    bool recordHistory = true; // off with --no-history
    // Where the repeated test serves its metrics ("ADDRESS:PORT" as typed, already
    // checked); empty: it serves none.
    QString metrics;
    // How many losses in a row make a target "down" for the event lines; 0 (no
    // --alert-losses): no event lines, the output as without alerts.
    int alertLosses = 0;
    QString error; // why the arguments are wrong, a Japanese sentence
};

// The options take the repeated test's bounds. The interval's lower bound here is the raw
// socket's; a datagram socket needs a longer one, which the run checks once it knows the
// socket it gets.

// `arguments` without the program name.
Request parse(const QStringList &arguments);

// The usage text of --help, lines ended by LF.
QString usageText(const QString &programName);
// The short usage error: the reason, then where the usage is shown, lines ended by LF.
QString usageError(const QString &programName, const QString &reason);
// Input echoed in a message: past 200 characters it is cut there and ends with "…".
QString shortened(const QString &text);
// A message that quotes input once, 「so」, with the quoted input shortened as above.
QString shortenedQuote(const QString &message);
// A whole number in plain decimal digits within [low, high], into `value`.
bool readNumber(const QString &text, int low, int high, int *value);
// Why an option's value is out of its range, in Japanese.
QString rangeError(const QString &option, const QString &value, int low, int high, const QString &unit);
// Why --interval is shorter than this user's sockets allow (`shortest` milliseconds), in Japanese.
QString intervalTooShortError(int shortest);

// The title and the version text: "ロマリス３．０ Ver. 2. 3 11", ended by LF.
QString versionLine();

} // namespace commandLine
