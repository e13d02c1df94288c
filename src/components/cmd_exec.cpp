// The command executor ATLDos.CmdExec: runs a console command line and returns its output.
#include "components/cmd_exec.h"

#include "app_info.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

void CmdExec::sendcommandAsync(const QString &commandLine, std::function<void(const CommandRun &)> done)
{
    CommandRun run;
    try {
        run.output = sendcommand(commandLine);
    } catch (const std::exception &error) {
        run.outcome = CommandRun::Outcome::Failed;
        run.failure = QString::fromUtf8(error.what());
    } catch (...) {
        run.outcome = CommandRun::Outcome::Failed;
        run.failure = QStringLiteral("コマンドの実行中に不明なエラーが起きました。");
    }
    done(run);
}

namespace {

QString timedOutText(int milliseconds)
{
    return QStringLiteral("コマンドが %1 秒以内に終わらなかったため、打ち切りました。").arg(milliseconds / 1000.0);
}

// One run of /bin/sh -c in a process group of its own. It keeps the first outputLimit
// bytes of output and reads and drops the rest, so that a talkative command neither
// fills memory nor blocks on a full pipe.
class ShellRun : public QObject {
public:
    ShellRun(const QString &commandLine, int timeLimitMs)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardInputFile(QProcess::nullDevice());
        // A group of its own: the time limit ends the shell and everything it started.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        connect(&m_process, &QProcess::readyRead, this, &ShellRun::keepOutput);
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeLimitMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            endGroup();
        });
        m_commandLine = commandLine;
        m_timeLimitMs = timeLimitMs;
    }
    ~ShellRun() override { endGroup(); }

    // False, with the reason, when /bin/sh could not be started.
    bool start(QString *failure)
    {
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), m_commandLine});
        if (!m_process.waitForStarted()) {
            *failure = QStringLiteral("コマンドを実行するシェル（/bin/sh）を起動できませんでした（%1）。").arg(m_process.errorString());
            return false;
        }
        m_group = m_process.processId();
        m_timer.start();
        return true;
    }

    QProcess &process() { return m_process; }

    CommandRun result()
    {
        m_timer.stop();
        keepOutput();
        endGroup(); // whatever the shell left running in the background
        CommandRun run;
        run.output = QString::fromLocal8Bit(m_output);
        run.truncated = m_dropped > 0;
        run.exitCode = m_process.exitCode();
        if (m_timedOut) {
            run.outcome = CommandRun::Outcome::TimedOut;
            run.failure = timedOutText(m_timeLimitMs);
        } else if (m_process.exitStatus() == QProcess::CrashExit) {
            run.outcome = CommandRun::Outcome::Failed;
            run.failure = QStringLiteral("コマンドが異常終了しました。");
        }
        return run;
    }

private:
    void keepOutput()
    {
        while (m_process.bytesAvailable() > 0) {
            const QByteArray piece = m_process.read(64 * 1024);
            const qint64 room = ShellCmdExec::outputLimit - m_output.size();
            m_output.append(piece.first(std::min<qint64>(room, piece.size())));
            m_dropped += std::max<qint64>(0, piece.size() - room);
        }
    }

    void endGroup()
    {
        if (m_group > 0)
            ::kill(-pid_t(m_group), SIGKILL);
    }

    QProcess m_process;
    QTimer m_timer;
    QString m_commandLine;
    int m_timeLimitMs = 0;
    qint64 m_group = 0;
    QByteArray m_output;
    qint64 m_dropped = 0;
    bool m_timedOut = false;
};

} // namespace

void ShellCmdExec::Start()
{
    m_started = true;
}

QString ShellCmdExec::sendcommand(const QString &commandLine)
{
    ShellRun run(commandLine, m_timeLimitMs);
    QString failure;
    if (!run.start(&failure))
        throw CmdExecError(failure.toStdString());
    QElapsedTimer clock;
    clock.start();
    while (run.process().state() != QProcess::NotRunning) {
        const qint64 left = m_timeLimitMs - clock.elapsed();
        if (left <= 0)
            break;
        // Emits readyRead, which keeps what fits and drops the rest.
        run.process().waitForReadyRead(int(std::min<qint64>(left, 100)));
    }
    const bool timedOut = run.process().state() != QProcess::NotRunning;
    CommandRun result = run.result();
    if (timedOut) {
        run.process().waitForFinished(1000);
        throw CmdExecError(timedOutText(m_timeLimitMs).toStdString());
    }
    if (result.outcome != CommandRun::Outcome::Finished)
        throw CmdExecError(result.failure.toStdString());
    return result.output;
}

void ShellCmdExec::sendcommandAsync(const QString &commandLine, std::function<void(const CommandRun &)> done)
{
    auto *run = new ShellRun(commandLine, m_timeLimitMs);
    // Ended with the application at the latest: no group outlives the program.
    run->setParent(QCoreApplication::instance());
    QString failure;
    if (!run->start(&failure)) {
        delete run;
        CommandRun failed;
        failed.outcome = CommandRun::Outcome::Failed;
        failed.failure = failure;
        done(failed);
        return;
    }
    QObject::connect(&run->process(), &QProcess::finished, run, [run, done = std::move(done)] {
        const CommandRun result = run->result();
        run->deleteLater();
        done(result);
    });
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
