// Shared set-up of the window tests: a fresh fake platform, an empty shared record, the
// program's own components, and a main window, assembled as the program assembles it, that
// has run its load sequence.
#pragma once

#include "fake_platform.h"
#include "shell/main_window.h"

#include <functional>
#include <memory>

class QWidget;

struct MainWindowFixture {
    std::unique_ptr<FakePlatform> fake;
    frmフォルダビュア *window = nullptr;
    // Runs after the components are reset and before the window is created, for example
    // to register a fake component.
    std::function<void()> beforeWindow;

    // Resets the shared record and the components, installs a new fake platform and
    // creates and loads the main window (shown, so that focus and visibility are real).
    void setUp(bool show = true);
    void tearDown();
};

// The main windows that exist now; a closed one lasts until its deletion runs.
QList<frmフォルダビュア *> mainWindows();
// The main window the user works with: the one not closed, or nullptr.
frmフォルダビュア *openMainWindow();

// Gives the focus to a widget as a user's click or Tab would, and lets the events run.
void focusWidget(QWidget *widget);
// Chooses an item of a combo box by its text, as a user picking it from the list does.
void chooseItem(class QComboBox *combo, const QString &text);
// Types text into a widget: one key press and release per character, each with its text
// (also beyond Latin-1).
void typeText(QWidget *widget, const QString &text);
// Runs the event loop itself, as the program does, until the condition holds or the time
// is up, looking every pollMs: the web engine's own tasks go through the loop, and waits
// that sleep between rounds would slow every page load tenfold.
bool runUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs = 10);
