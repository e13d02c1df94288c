// Top-level windows on the screen: the client area that scrolls where the window is smaller
// than its design, the size and place that keep a window inside its screen, and the window
// of a class shown only once and brought to the front.
#pragma once

#include <QApplication>
#include <QWidget>

class QScrollArea;

// Makes `client` (a window's client area at its design size) the content of a frameless
// scroll area, which the window shows instead: where the window is smaller than its
// design, the area scrolls, so that every control can still be reached.
QScrollArea *scrollingClient(QWidget *client);

// Gives a top-level window the size its layout asks for, no larger than the available
// area of its screen, and keeps it inside that area (its frame included) when it first
// shows: no control is off the screen, whatever the screen's size and scale.
// A window that is not growable is never made larger than its design.
void openWithinScreen(QWidget *window, bool growable);

// The open top-level window of a class, or nullptr. A window closed through its frame or a
// command stays hidden until its deletion runs; it counts as gone from the moment it closed.
template <class Window>
Window *openWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = dynamic_cast<Window *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Brings a window to the front: shown (restored when minimised), raised and activated.
void bringToFront(QWidget *window);

// Shows a window of a class only once: the open one comes to the front; when none is open,
// `create` makes one (and runs its load sequence), which is then shown and brought to the front.
template <class Window, class Create>
Window &showOnce(Create create)
{
    if (Window *open = openWindow<Window>()) {
        bringToFront(open);
        return *open;
    }
    Window *window = create();
    bringToFront(window);
    return *window;
}
