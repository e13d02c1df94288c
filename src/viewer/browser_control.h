// The real browser of the main window's browser area: a web view from the web engine
// library beside the program, loaded on first use.
#pragma once

#include "shell/browser_host.h"

#include <QString>
#include <QUrl>

class QWidget;

// The address the browser loads for a target: a local path (absolute, with either
// separator) becomes a file address, anything else is read as a web address.
QUrl browserUrl(const QString &target);

// The real browser: a web view from the web engine library beside the program, loaded on
// first use. When the library cannot be loaded, the view says so and commands do nothing.
BrowserControl *createEngineBrowser(BrowserHost *host);
// Starts loading the web engine library in a thread of its own, so that the first browser
// view finds it ready; does nothing once the library is loading or loaded.
void preloadBrowserEngine();
// Prepares the first browser view while the list is open that will likely choose one: the
// library loads on a thread, which then makes the OpenGL context the views share; once that
// is done and the list has been painted, the context is put in place on the window's
// thread. Nothing more is done once the engine has been prepared.
void prepareBrowserEngine(QWidget *list);
// Where the program looks for the web engine library.
QString browserEngineLibraryPath();
