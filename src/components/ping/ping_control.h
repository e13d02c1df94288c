// The ping control PINGLib.Ping: what the main window requires of it.
#pragma once

#include "components/component.h"

#include <QObject>
#include <QString>

// One test per StartTest call; its outcome arrives only through the signals, on the
// thread that called StartTest and never synchronously inside it: any number of Reply,
// then exactly one TestEnd (1 = no reply within Timeout, 3 = error, 0 = replied).
class PingControl : public QObject, public Component {
    Q_OBJECT
public:
    explicit PingControl(QObject *parent = nullptr) : QObject(parent) {}

    // Milliseconds a test waits for its reply; the caller only reads it.
    virtual int Timeout() const = 0;
    // The control's version text, shown as a report line.
    virtual QString Version() const = 0;
    virtual void StartTest(const QString &address) = 0;
    // When the system denied the last test an ICMP socket: why, and how to allow it, in
    // Japanese. Empty otherwise.
    virtual QString permissionProblem() const { return QString(); }

Q_SIGNALS:
    void Reply(const QString &address, int ttl, int milliseconds);
    void TestEnd(int code);
};
