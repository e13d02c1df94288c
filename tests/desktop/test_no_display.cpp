// The program started where no display can be used: one Japanese line that names the
// remedy, and status 1, instead of Qt's abort (status 134).
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestNoDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saysWhyAndEnds_data()
    {
        QTest::addColumn<QStringList>("settings"); // NAME=value; "WAYLAND_DISPLAY=@missing" names a socket that is not there
        QTest::addColumn<QString>("remedy");

        QTest::newRow("no display at all") << QStringList{} << QStringLiteral("xvfb-run");
        QTest::newRow("Wayland session whose compositor is not there, no X")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("WAYLAND_DISPLAY=@missing")}
            << QStringLiteral("qt6-wayland");
        QTest::newRow("Wayland asked for, compositor not there, no X")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral("WAYLAND_DISPLAY=@missing")}
            << QStringLiteral("qt6-wayland");
        QTest::newRow("X display that is not there")
            << QStringList{QStringLiteral("DISPLAY=:987")} << QStringLiteral("X サーバー");
    }
    void saysWhyAndEnds()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, remedy);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("HOME"), runtime.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        for (const QString &setting : settings) {
            const qsizetype equals = setting.indexOf(QLatin1Char('='));
            QString value = setting.mid(equals + 1);
            if (value == u"@missing")
                value = QStringLiteral("wayland-nothing-here");
            env.insert(setting.left(equals), value);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ROMARIS_EXE), {});
        QVERIFY(program.waitForFinished(60000));
        const QString error = QString::fromUtf8(program.readAllStandardError()).trimmed();
        qInfo("status %d: %s", program.exitCode(), qPrintable(error));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(!error.contains(QLatin1Char('\n')), qPrintable(error)); // one line
        QVERIFY2(error.startsWith(QStringLiteral("ロマリス３．０：")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("起動できません")), qPrintable(error));
        QVERIFY2(error.contains(remedy), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "test_no_display.moc"
