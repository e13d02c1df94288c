// Components created by ProgID: the base of every component and the registry of factories.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

// Every outside component derives from this, so the registry can hand it out by ProgID.
class Component {
public:
    virtual ~Component() = default;
};

// Creation of a component failed: unknown ProgID, not available, or not of the asked kind.
class ComponentError : public std::runtime_error {
public:
    ComponentError(const QString &progId, const QString &reason);
    QString progId;
    QString reason;
};

namespace components {

using Factory = std::function<std::shared_ptr<Component>()>;

// Registers (or replaces) the factory of a ProgID. Tests register failing or fake ones.
void registerFactory(const QString &progId, Factory factory);
// Back to the program's own components (ATLDos.CmdExec, PINGLib.Ping).
void resetFactories();
// A new instance; throws ComponentError when the ProgID is unknown or its factory fails.
std::shared_ptr<Component> createObject(const QString &progId);

template <class T>
std::shared_ptr<T> createObjectAs(const QString &progId)
{
    auto object = std::dynamic_pointer_cast<T>(createObject(progId));
    if (!object)
        throw ComponentError(progId, QStringLiteral("要求された種類の部品ではありません"));
    return object;
}

} // namespace components
