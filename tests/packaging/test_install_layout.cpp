// Where the program finds its parts, beside it or in the installed layout, and where it
// keeps the results at exit.
#include "platform/install_layout.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestInstallLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsParts_data()
    {
        QTest::addColumn<QStringList>("files"); // relative to the temporary prefix
        QTest::addColumn<QString>("library");   // expected, relative to the prefix
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("installed");

        const QString lib = QStringLiteral("bin/") + installLayout::libraryDirFromBin();
        const QString data = QStringLiteral("bin/") + installLayout::dataDirFromBin();
        const auto clean = [](const QString &path) { return QDir::cleanPath(path); };
        QTest::newRow("build folder: everything beside the program")
            << QStringList{"bin/romaris_webengine.so", "bin/start.html"} << "bin/romaris_webengine.so"
            << "bin/start.html" << false;
        QTest::newRow("installed: library and pages in their folders")
            << QStringList{lib + "/romaris_webengine.so", data + "/start.html"}
            << clean(lib + "/romaris_webengine.so") << clean(data + "/start.html") << true;
        QTest::newRow("a copy beside the program wins over the installed one")
            << QStringList{"bin/romaris_webengine.so", "bin/start.html", lib + "/romaris_webengine.so",
                           data + "/start.html"}
            << "bin/romaris_webengine.so" << "bin/start.html" << false;
        QTest::newRow("nowhere: the path beside the program, as the error names it")
            << QStringList{} << "bin/romaris_webengine.so" << "bin/start.html" << false;
    }

    void findsParts()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, library);
        QFETCH(QString, page);
        QFETCH(bool, installed);
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
        for (const QString &file : files)
            touch(prefix.filePath(file));
        const QString bin = prefix.filePath(QStringLiteral("bin"));

        QCOMPARE(installLayout::libraryPath(bin, QStringLiteral("romaris_webengine.so")), prefix.filePath(library));
        QCOMPARE(installLayout::dataPath(bin, QStringLiteral("start.html")), prefix.filePath(page));
        QCOMPARE(installLayout::isInstalled(bin), installed);
        // An installed program keeps its results in the user's data folder.
        QCOMPARE(installLayout::keepsResultsBeside(bin), !installed);
    }

    // The installed layout as the build installs it: the program in bin/, its modules in
    // lib/romaris3, its pages in share/romaris3.
    void installedFoldersAreTheDebianOnes()
    {
        QCOMPARE(installLayout::libraryDirFromBin(), QStringLiteral("../lib/romaris3"));
        QCOMPARE(installLayout::dataDirFromBin(), QStringLiteral("../share/romaris3"));
    }

    void resultsFolderFollowsWritability_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("beside");
        QTest::newRow("writable program folder") << 0777 << true;
        QTest::newRow("read-only program folder") << 0555 << false;
    }

    // Decided as an ordinary user would meet it: root may write anywhere, so as root the
    // decision is taken in a child process that has become the user "nobody".
    void resultsFolderFollowsWritability()
    {
        QFETCH(int, mode);
        QFETCH(bool, beside);
        QTemporaryDir prefix;
        QVERIFY(QFile::setPermissions(prefix.path(), QFileDevice::Permissions(0x7755)));
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(::chmod(QFile::encodeName(bin).constData(), mode_t(mode)) == 0);

        bool answer = false;
        if (geteuid() == 0) {
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(3);
                _exit(installLayout::keepsResultsBeside(bin) ? 1 : 0);
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) <= 1);
            answer = WEXITSTATUS(status) == 1;
        } else {
            answer = installLayout::keepsResultsBeside(bin);
        }
        ::chmod(QFile::encodeName(bin).constData(), 0755);
        QCOMPARE(answer, beside);
    }

    void resultsFolderOfAnInstalledProgramIsTheDataFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        touch(bin + QLatin1Char('/') + installLayout::dataDirFromBin() + QStringLiteral("/start.html"));
        QCOMPARE(installLayout::resultFolder(bin), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QCOMPARE(installLayout::resultFolder(prefix.path()), prefix.path());
        // A folder that is not there stays the program's folder: the save says it failed.
        QCOMPARE(installLayout::resultFolder(prefix.filePath(QStringLiteral("gone"))),
                 prefix.filePath(QStringLiteral("gone")));
    }
};

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "test_install_layout.moc"
