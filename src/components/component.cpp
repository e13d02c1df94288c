// The component registry: ProgID to factory, with the program's own components built in.
#include "components/component.h"

#include "components/cmd_exec.h"
#include "components/ping/icmp_ping_control.h"

#include <QHash>

ComponentError::ComponentError(const QString &id, const QString &why)
    : std::runtime_error((QStringLiteral("部品 ") + id + QStringLiteral(" を作成できません: ") + why).toStdString()),
      progId(id), reason(why)
{
}

namespace components {
namespace {

QHash<QString, Factory> builtIn()
{
    return {
        {QStringLiteral("ATLDos.CmdExec"), [] { return std::make_shared<ShellCmdExec>(); }},
        {QStringLiteral("PINGLib.Ping"), [] { return std::shared_ptr<Component>(createPingControl()); }},
    };
}

QHash<QString, Factory> &factories()
{
    static QHash<QString, Factory> table = builtIn();
    return table;
}

} // namespace

void registerFactory(const QString &progId, Factory factory)
{
    factories().insert(progId, std::move(factory));
}

void resetFactories()
{
    factories() = builtIn();
}

std::shared_ptr<Component> createObject(const QString &progId)
{
    const auto it = factories().constFind(progId);
    if (it == factories().constEnd())
        throw ComponentError(progId, QStringLiteral("登録されていません"));
    std::shared_ptr<Component> object = (*it)();
    if (!object)
        throw ComponentError(progId, QStringLiteral("利用できません"));
    return object;
}

} // namespace components
