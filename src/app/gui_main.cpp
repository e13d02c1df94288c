// The windows: the application object, the real platform and the main window. Built as a
// module of its own, which the program loads only when it is to show windows.
#include "app_info.h"
#include "platform/display_guard.h"
#include "platform/qt_platform.h"
#include "app/application.h"
#include "app/history_recording.h"
#include "app/main_window_events.h"
#include "shell/main_window.h"

#include <QTimer>

#include <exception>
#include <optional>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int romaris_gui_main(int *argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts: it makes a global OpenGL context while the application
    // object is built, which maps the whole GL driver (under Mesa, libLLVM) before the first
    // window. The web engine, loaded on the first browser view, makes its own context then.
    // Chromium refuses to run as root with its sandbox on; only then is it switched off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The browser's own pages (folder listings, errors) speak Japanese like the rest of the
    // program, whatever the machine's locale.
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!engineFlags.contains("--lang="))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (engineFlags + " --lang=ja").trimmed());

    // Where Qt finds no display it can use, one Japanese line says why instead of an abort.
    std::optional<DisplayGuard> displayGuard(std::in_place);
    RomarisApplication app(*argc, argv);
    displayGuard.reset();
    QGuiApplication::setDesktopFileName(QStringLiteral(ROMARIS_APP_ID));
    installQtTranslation(app);
    QtPlatform qtPlatform;
    setPlatform(&qtPlatform);

    try {
        auto *window = app::createMainWindow();
        if (!window->Form_Load())
            return 0;
        window->show();
        // The history opens its file and removes the runs it no longer keeps in the
        // background, once the window is up.
        QTimer::singleShot(0, &app, [] { app::historyThread(); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app::closeHistory);
    } catch (const std::exception &error) {
        reportFatalError(QString::fromUtf8(error.what()));
        return 1;
    }
    return app.exec();
}
