// The command executor ATLDos.CmdExec: runs a console command line and returns its output.
#include "components/cmd_exec.h"

#include "app_info.h"

#include <QProcess>

void ShellCmdExec::Start()
{
    m_started = true;
}

QString ShellCmdExec::sendcommand(const QString &commandLine)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    if (!process.waitForStarted())
        throw CmdExecError("/bin/sh could not be started: " + process.errorString().toStdString());
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::CrashExit)
        throw CmdExecError("the command ended abnormally: " + commandLine.toStdString());
    return QString::fromLocal8Bit(process.readAll());
}

void ShellCmdExec::End()
{
    m_started = false;
}

QString ShellCmdExec::version()
{
    return QStringLiteral("1.0.0");
}

QString ShellCmdExec::Copyright()
{
    return QString::fromUtf16(ROMARIS_COPYRIGHT);
}
