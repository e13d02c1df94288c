// The route trace's target: typed text checked and turned into one address, off the
// window's thread.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

namespace route_trace {

// Why the typed text cannot be traced, as a Japanese sentence; empty when it can, and then
// `text` holds it folded as the ping control folds it, without brackets around an IPv6
// literal.
QString targetProblem(const QString &typed, QString *text = nullptr);

// Why an address cannot be traced (unspecified, multicast, broadcast, a zone), or empty.
QString addressProblem(const QHostAddress &address, const QString &typed);

// Turns typed text into the address to trace, or a Japanese reason. A literal answers at
// once; a name is resolved on a thread of its own and answers through `context`'s event
// loop, never after `context` is gone. `done` gets the address or, when it is null, why.
void resolveTarget(const QString &typed, QObject *context,
                   std::function<void(const QHostAddress &address, const QString &problem)> done);

// Looks up the name of an address (reverse lookup) on a thread of its own; `done` gets the
// name, or an empty text when it has none, through `context`'s event loop, never after
// `context` is gone.
void lookupName(const QHostAddress &address, QObject *context, std::function<void(const QString &name)> done);

} // namespace route_trace
