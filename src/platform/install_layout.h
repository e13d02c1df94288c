// Where the program's parts lie: beside the program when it runs from its build folder,
// else in the installed layout (bin/, lib/romaris3/, share/romaris3/) around it.
#pragma once

#include <QString>

namespace installLayout {

// A private library (a module loaded at run time) for the program in appDir: beside the
// program when it is there, else in the installed library folder when it is there, else
// beside the program (where the error then names it).
QString libraryPath(const QString &appDir, const QString &fileName);
// A data file (the start and whois pages), found the same way in the data folder.
QString dataPath(const QString &appDir, const QString &fileName);
// True when the program in appDir runs from an installed layout: its pages are not beside
// it but in the installed data folder.
bool isInstalled(const QString &appDir);

// The folder that keeps the results at exit (nt.txt): the program's folder when the program
// runs from its build folder and this user may write there; the user's data folder
// (QStandardPaths::AppDataLocation) when the program is installed or its folder is not
// writable. A folder that does not exist stays the program's folder, where the save then
// fails and says so.
bool keepsResultsBeside(const QString &appDir);
QString resultFolder(const QString &appDir);

// The installed folders relative to the program's folder.
QString libraryDirFromBin();
QString dataDirFromBin();

} // namespace installLayout
