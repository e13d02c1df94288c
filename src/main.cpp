// The process: the command line's modes, which need no window library, or the windows,
// which live in a module of their own that is loaded only to show them.
#include "app/command_line.h"
#include "app/command_line_history.h"
#include "app/command_line_route.h"
#include "app/command_line_run.h"
#include "platform/install_layout.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard input, output and error that the caller closed are opened on /dev/null, before
// anything else opens a file: a file opened later must never take their numbers and
// receive what is printed.
void openClosedStandardDescriptors()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

using GuiMainFunction = int (*)(int *argc, char **argv);

// The folder of the running program, from the kernel's own record of it.
QString programFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

int startWindows(int argc, char **argv)
{
    const QString folder = programFolder();
    const QString module = installLayout::libraryPath(folder, QStringLiteral("romaris_gui.so"));
    QString problem;
    void *handle = ::dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        problem = QString::fromLocal8Bit(::dlerror());
    auto guiMain = handle ? reinterpret_cast<GuiMainFunction>(::dlsym(handle, "romaris_gui_main")) : nullptr;
    if (!guiMain) {
        if (problem.isEmpty())
            problem = QString::fromLocal8Bit(::dlerror());
        commandLine::print(stderr, QStringLiteral("ロマリス３．０：ウインドウの部品 %1 を読み込めないため、起動できません。\n理由：%2\n")
                                       .arg(module, problem));
        return 1;
    }
    return guiMain(&argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    openClosedStandardDescriptors();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString program = QStringLiteral("romaris3");
    if (commandLine::asksForHistory(arguments)) {
        std::signal(SIGPIPE, SIG_IGN);
        const commandLine::HistoryRequest history = commandLine::parseHistory(arguments);
        if (!history.error.isEmpty()) {
            commandLine::print(stderr, commandLine::historyUsageError(program, history.error));
            return commandLine::failed;
        }
        QCoreApplication app(argc, argv);
        return commandLine::runHistory(history, stdout, stderr);
    }
    if (commandLine::asksForRoute(arguments)) {
        std::signal(SIGPIPE, SIG_IGN);
        const commandLine::RouteRequest route = commandLine::parseRoute(arguments);
        if (!route.error.isEmpty()) {
            commandLine::print(stderr, commandLine::routeUsageError(program, route.error));
            return commandLine::failed;
        }
        QCoreApplication app(argc, argv);
        return commandLine::runRoute(route, stdout, stderr);
    }
    const commandLine::Request request = commandLine::parse(arguments);

    if (request.mode == commandLine::Mode::Window)
        return startWindows(argc, argv);
    // A reader of the output that goes away (as `| head -1` does) ends the printing, never
    // the process: writes then fail with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    switch (request.mode) {
    case commandLine::Mode::Window:
        break;
    case commandLine::Mode::Help:
        commandLine::print(stdout, commandLine::usageText(program));
        return 0;
    case commandLine::Mode::Version:
        commandLine::print(stdout, commandLine::versionLine());
        return 0;
    case commandLine::Mode::Error:
        commandLine::print(stderr, commandLine::usageError(program, request.error));
        return commandLine::failed;
    case commandLine::Mode::Ping:
    case commandLine::Mode::ContinuousTest:
        break;
    }
    QCoreApplication app(argc, argv);
    return request.mode == commandLine::Mode::Ping ? commandLine::runPing(request, stdout, stderr)
                                                   : commandLine::runContinuousTest(request, stdout, stderr);
}
