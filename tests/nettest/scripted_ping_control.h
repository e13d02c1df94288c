// A ping control for window tests: records each StartTest and lets the test raise Reply
// and TestEnd itself; it sends nothing anywhere.
#pragma once

#include "components/component.h"
#include "components/ping/ping_control.h"

#include <QStringList>
#include <memory>
#include <optional>

class ScriptedPingControl final : public PingControl {
    Q_OBJECT
public:
    int timeout = 5000;
    QString version = QStringLiteral("PING.OCX Ver.9.9 (scripted)");
    QStringList started; // the address of every StartTest, in order
    bool throwOnStart = false;
    std::optional<int> endDuringStart; // a TestEnd raised inside StartTest itself
    QString deniedBecause; // what permissionProblem() answers

    int Timeout() const override { return timeout; }
    QString Version() const override { return version; }
    QString permissionProblem() const override { return deniedBecause; }
    void StartTest(const QString &address) override
    {
        started << address;
        if (throwOnStart)
            throw ComponentError(QStringLiteral("PINGLib.Ping"), QStringLiteral("テストを開始できません"));
        if (endDuringStart)
            Q_EMIT TestEnd(*endDuringStart);
    }

    void reply(const QString &address, int ttl, int milliseconds) { Q_EMIT Reply(address, ttl, milliseconds); }
    void end(int code) { Q_EMIT TestEnd(code); }

    // Registers a factory for PINGLib.Ping whose every new control is also kept in `latest`.
    static void registerAsPing(std::weak_ptr<ScriptedPingControl> &latest)
    {
        components::registerFactory(QStringLiteral("PINGLib.Ping"), [&latest] {
            auto control = std::make_shared<ScriptedPingControl>();
            latest = control;
            return std::static_pointer_cast<Component>(control);
        });
    }
};
