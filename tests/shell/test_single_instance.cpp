// The single-instance guard with real processes of the program.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir runtimeDir;

    QString lockPath() const
    {
        return runtimeDir.filePath(QStringLiteral("romaris3-%1.lock").arg(getuid()));
    }

    void startProgram(QProcess &process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(ROMARIS_EXE));
        process.start();
        QVERIFY(process.waitForStarted());
    }

    // Waits until the program holds the lock (its load sequence has passed the guard).
    bool waitForLock()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (QFile::exists(lockPath()))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(runtimeDir.isValid()); }

    void secondProcessEndsAtOnceAndTheFirstRunsOn()
    {
        QProcess first;
        startProgram(first);
        QVERIFY(waitForLock());
        QTest::qWait(300);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        startProgram(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());

        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }

    // A run that crashed leaves its lock behind; the next start is not blocked by it.
    void staleLockNeverBlocksAStart()
    {
        QProcess crashed;
        startProgram(crashed);
        QVERIFY(waitForLock());
        ::kill(pid_t(crashed.processId()), SIGKILL);
        QVERIFY(crashed.waitForFinished());
        QVERIFY(QFile::exists(lockPath()));

        QProcess next;
        startProgram(next);
        QVERIFY(!next.waitForFinished(2500)); // still running: it took over the stale lock
        QCOMPARE(next.state(), QProcess::Running);
        next.kill();
        next.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
