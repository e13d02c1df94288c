// The start of the windowing system: where Qt finds no display it can use (no Wayland
// plugin in a Wayland session without X, no display at all), the program says so in one
// Japanese line with the remedy and ends with status 1, instead of Qt's abort.
#pragma once

#include <QString>

// The one line for a start where no display could be used, from the session's settings:
// what was missing and what to do.
QString displayProblemText();

// Watches the construction of the application object: while it lives, Qt's messages are
// held back, and the fatal one ends the process with
// displayProblemText() on standard error and status 1. When it goes, the messages held
// back are passed on as they came.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;
};
