// The command executor ATLDos.CmdExec: runs a console command line and returns its output.
#pragma once

#include "components/component.h"

#include <QString>
#include <stdexcept>

// What the windows require of the command executor. Every member may throw; the
// callers decide what a failure means.
class CmdExec : public Component {
public:
    virtual void setSync(bool sync) = 0;
    virtual void Start() = 0;
    // Runs one command line; returns when it has finished, with its console output.
    virtual QString sendcommand(const QString &commandLine) = 0;
    virtual void End() = 0;
    virtual QString version() = 0;
    virtual QString Copyright() = 0;
};

class CmdExecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's own executor: the command line runs through /bin/sh -c, and the call
// waits for it and returns what it wrote to standard output and standard error.
class ShellCmdExec final : public CmdExec {
public:
    void setSync(bool sync) override { m_sync = sync; }
    bool sync() const { return m_sync; }
    void Start() override;
    QString sendcommand(const QString &commandLine) override;
    void End() override;
    QString version() override;
    QString Copyright() override;

private:
    bool m_sync = false;
    bool m_started = false;
};
