// Where the program's parts lie, beside the program or in the installed layout.
#include "platform/install_layout.h"

#include "app_info.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace installLayout {
namespace {

QString firstExisting(const QString &appDir, const QString &installedDir, const QString &fileName)
{
    // Beside the program, written as the program has always written it.
    const QString beside = appDir + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(appDir + QLatin1Char('/') + installedDir + QLatin1Char('/') + fileName);
    if (QFileInfo::exists(installed))
        return installed;
    return beside;
}

} // namespace

QString libraryDirFromBin()
{
    return QStringLiteral(ROMARIS_BIN_TO_PKGLIBDIR);
}

QString dataDirFromBin()
{
    return QStringLiteral(ROMARIS_BIN_TO_PKGDATADIR);
}

QString libraryPath(const QString &appDir, const QString &fileName)
{
    return firstExisting(appDir, libraryDirFromBin(), fileName);
}

QString dataPath(const QString &appDir, const QString &fileName)
{
    return firstExisting(appDir, dataDirFromBin(), fileName);
}

bool isInstalled(const QString &appDir)
{
    // The start page stands beside the program in the build folder and is installed with it.
    const QString page = QStringLiteral("start.html");
    return dataPath(appDir, page) != appDir + QLatin1Char('/') + page;
}


bool keepsResultsBeside(const QString &appDir)
{
    if (!QFileInfo(appDir).isDir())
        return true;
    if (isInstalled(appDir))
        return false;
    return ::access(QFile::encodeName(appDir).constData(), W_OK | X_OK) == 0;
}

QString resultFolder(const QString &appDir)
{
    if (keepsResultsBeside(appDir))
        return appDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? appDir : data;
}

} // namespace installLayout
