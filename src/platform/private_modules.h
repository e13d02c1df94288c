// The program's private modules (the web engine, the chart): loaded from where the program
// lies, once, and kept for the rest of the process in the one table of loaded modules.
#pragma once

#include <QString>

namespace privateModules {

// The library file of a module for this program, as installLayout finds it.
QString path(const QString &fileName);

// Starts loading a module in a thread of its own, unless it is loading or loaded already:
// a later entryPoint() then waits only for what is left. Only the main window's thread
// starts loads and asks for entry points. With threadStep, the module's function of that
// name (void, no arguments) runs on the loading thread right after the load, when the
// module has one: work the module can do ahead off the window's thread.
void preload(const QString &fileName, const char *symbol, const char *threadStep = nullptr);

// Whether a load of the module has been started (it may have finished since).
bool loadStarted(const QString &fileName);

// Whether a started load has finished (well or not), without waiting for it; false when
// none was started.
bool loadFinished(const QString &fileName);

// Another function of a module whose load has finished; nullptr when the module did not
// load or has no such symbol.
void *function(const QString &fileName, const char *symbol);

// The module's entry point, loading the module first when no load has been started (or
// waiting for the started one); nullptr, with the reason in `error`, when it cannot be
// loaded: a missing or unsafe file, a failed load, a missing symbol.
void *entryPoint(const QString &fileName, const char *symbol, QString *error = nullptr);

} // namespace privateModules
