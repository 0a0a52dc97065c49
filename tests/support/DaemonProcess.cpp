/*
 * Runs the daemon under test and command-line clients as child processes, each tied to the test by
 * DiesWithTest. RunProgram runs a client to its end within a time limit and returns its exit code
 * and output. DaemonProcess writes the settings, device list and users file into its temporary
 * directory; Start then launches the daemon on that directory. Output keeps everything printed so
 * far in FOutput, so searches made by Start and WaitForOutput see all earlier text. Ups is
 * meaningful only after Start has read the server's port.
 */
#include "support/DaemonProcess.h"

#include "support/DeviceListFile.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

void DiesWithTest(QProcess &process)
{
    // The modifier runs in the child before exec, so the kernel sends the child SIGKILL when its
    // parent dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

ClientRun RunProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                     const QStringList &environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each entry is split at its first '=': "A=b=c" sets A to "b=c".
    for (const QString &assignment : environment)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    DiesWithTest(process);
    process.start(program, arguments);
    ClientRun run;
    if (!process.waitForStarted(timeoutMs)) {
        run.Err = process.errorString();
        return run;
    }
    // Closing standard input gives the client end-of-file at once, so a program that reads input
    // does not sit until the time-out.
    process.closeWriteChannel();
    // A client that overruns is killed and given a second to be reaped; ExitCode then stays -1, as
    // it does after a crash.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.ExitCode = process.exitCode();
    }
    // Read after the end, so output printed before a kill is kept too.
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

DaemonProcess::DaemonProcess()
{
    FProcess.setProgram(QStringLiteral(ORVAN_DAEMON_PATH));
    // Standard output and error come through one channel, so Output sees both.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    DiesWithTest(FProcess);
}

DaemonProcess::~DaemonProcess()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

void DaemonProcess::WriteSettings(const QString &port, const QByteArray &extraIni, int protocol)
{
    // Listen port 0 leaves the port choice to the system; Start reads the chosen port from the
    // daemon's output.
    WriteFileBytes(FilePath(QStringLiteral("UserParaIni.ini")),
              "[CommPort]\nComName=" + port.toUtf8() + "\nProtocol=" + QByteArray::number(protocol)
                  + "\nReadIntervalTimeout=30\n"
              "[CommMast]\nPollMode=1\n"
              "[NutServer]\nEnabled=1\nListen=127.0.0.1:0\n" + extraIni);
}

void DaemonProcess::WriteDevices(const std::vector<std::pair<quint8, QString>> &devices)
{
    WriteDeviceListFile(FilePath(QStringLiteral("Record")), devices);
}

void DaemonProcess::WriteUsers(const QByteArray &text)
{
    WriteFileBytes(FilePath(QStringLiteral("upsd.users")), text);
    // Owner-only permissions are set after the file is written.
    QFile::setPermissions(FilePath(QStringLiteral("upsd.users")), QFile::ReadOwner | QFile::WriteOwner);
}

bool DaemonProcess::Start(const QStringList &extraArguments, int timeoutMs)
{
    FProcess.setArguments(QStringList{QStringLiteral("--dir"), FDir.path()} + extraArguments);
    FProcess.start();
    if (!FProcess.waitForStarted(timeoutMs))
        return false;
    if (!WaitForOutput(QStringLiteral("Monitor software is open"), timeoutMs))
        return false;
    static const QRegularExpression listening(QStringLiteral("NUT server listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpressionMatch match = listening.match(Output());
    FNutPort = match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
    return true;
}

QString DaemonProcess::Ups(int addr) const
{
    return QStringLiteral("ups%1@127.0.0.1:%2").arg(addr).arg(FNutPort);
}

QString DaemonProcess::Output()
{
    // readAll returns only bytes not yet read, so they are appended to keep earlier text.
    FOutput += FProcess.readAll();
    return QString::fromUtf8(FOutput);
}

bool DaemonProcess::WaitForOutput(const QString &text, int timeoutMs)
{
    // Stops early when the process has ended, then checks again, so a daemon that exits without
    // printing the text yields false.
    return WaitUntil([&] { return Output().contains(text) || FProcess.state() == QProcess::NotRunning; }, timeoutMs)
           && Output().contains(text);
}

void DaemonProcess::Signal(int signalNumber)
{
    if (FProcess.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(FProcess.processId()), signalNumber);
}

int DaemonProcess::WaitForExit(int timeoutMs)
{
    if (!WaitUntil([&] { return FProcess.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    // Drains the final output before the exit status is returned.
    Output();
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
}
