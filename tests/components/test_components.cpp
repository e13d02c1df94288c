// Components by ProgID and the command executor.
#include "components/cmd_exec.h"
#include "components/component.h"
#include "components/ping/ping_control.h"
#include "fake_platform.h"
#include "shell/common_state.h"

#include <QTest>

class TestComponents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { components::resetFactories(); }
    void cleanup() { components::resetFactories(); }

    void builtInComponentsAreCreated()
    {
        auto exec = components::createObjectAs<CmdExec>(QStringLiteral("ATLDos.CmdExec"));
        auto ping = components::createObjectAs<PingControl>(QStringLiteral("PINGLib.Ping"));
        QVERIFY(exec);
        QVERIFY(ping);
        QCOMPARE(ping->Timeout(), 5000);
        QVERIFY(!ping->Version().isEmpty());
        // Each creation is a new instance.
        QVERIFY(exec != components::createObjectAs<CmdExec>(QStringLiteral("ATLDos.CmdExec")));
    }

    void creationFailures_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<int>("setup"); // 0 nothing, 1 factory throws, 2 factory gives nothing
        QTest::newRow("unknown ProgID") << QStringLiteral("NoSuch.Thing") << 0;
        QTest::newRow("factory throws") << QStringLiteral("ATLDos.CmdExec") << 1;
        QTest::newRow("not available") << QStringLiteral("ATLDos.CmdExec") << 2;
    }

    void creationFailures()
    {
        QFETCH(QString, progId);
        QFETCH(int, setup);
        if (setup == 1)
            components::registerFactory(progId, []() -> std::shared_ptr<Component> {
                throw ComponentError(QStringLiteral("ATLDos.CmdExec"), QStringLiteral("インストールされていません"));
            });
        if (setup == 2)
            components::registerFactory(progId, [] { return std::shared_ptr<Component>(); });
        QVERIFY_THROWS_EXCEPTION(ComponentError, components::createObject(progId));
    }

    void wrongKindIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(ComponentError,
                                 components::createObjectAs<CmdExec>(QStringLiteral("PINGLib.Ping")));
    }

    // The shared executor is replaced at every creation and has Sync set.
    void creationProcedureReplacesTheSharedExecutor()
    {
        FakePlatform fake;
        setPlatform(&fake);
        state() = {};
        共通変数宣言::コマンド実行部品作成();
        auto first = state().objCmdExec;
        QVERIFY(first);
        QVERIFY(std::static_pointer_cast<ShellCmdExec>(first)->sync());
        共通変数宣言::コマンド実行部品作成();
        QVERIFY(state().objCmdExec != first);
    }

    void executorRunsThroughTheShellAndReturnsItsOutput_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both streams") << QStringLiteral("echo こんにちは; echo エラー 1>&2")
                                      << QStringLiteral("こんにちは\nエラー\n");
        QTest::newRow("failing command still answers") << QStringLiteral("exit 3") << QString();
        QTest::newRow("the registry checker is not on this system")
            << QStringLiteral(" scanreg") << QStringLiteral("scanreg"); // the shell says it could not run it
    }

    void executorRunsThroughTheShellAndReturnsItsOutput()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, expected);
        ShellCmdExec exec;
        exec.setSync(true);
        exec.Start();
        const QString output = exec.sendcommand(commandLine);
        exec.End();
        if (expected.isEmpty())
            QCOMPARE(output, QString());
        else
            QVERIFY2(output.contains(expected), qPrintable(output));
        QVERIFY(!exec.version().isEmpty());
        QVERIFY(!exec.Copyright().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestComponents)
#include "test_components.moc"
