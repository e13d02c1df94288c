// The application object, with the one handler for errors that nothing else handles.
#include "app/application.h"

#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/icons.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

RomarisApplication::RomarisApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    useDeferredStandardIcons(*this);
}

bool RomarisApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        reportFatalError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportFatalError(QStringLiteral("不明なエラー"));
    }
    return false;
}

void installQtTranslation(QCoreApplication &app)
{
    // The translator belongs to the application object and goes with it.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

QString fatalErrorReport(const QString &what)
{
    return programTitle() + QStringLiteral("で処理できないエラーが発生したため、プログラムを終了します。\r\n\r\n")
        + QStringLiteral("エラーの内容：") + what;
}

void reportFatalError(const QString &what)
{
    platform().messageBox(nullptr, fatalErrorReport(what), programTitle() + QStringLiteral("のエラー"), Buttons::Ok,
                          MessageIcon::Critical);
    platform().endProcess(1);
}
