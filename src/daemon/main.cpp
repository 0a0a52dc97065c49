// orvand: the monitor without a window, for a service manager.
#include "app/AppVersion.h"
#include "app/TAppPaths.h"
#include "daemon/TDaemon.h"
#include "daemon/TSystemdNotifier.h"
#include "service/TDirectoryLock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Exit codes: 1 for a directory that cannot be used or locked, 2 for a command line that cannot be
// used.
constexpr int kExitDirectoryProblem = 1;
constexpr int kExitUsage = 2;

void PrintError(const QString &text)
{
    // The local 8-bit encoding is used because the text goes to the terminal or journal behind
    // stderr.
    std::fprintf(stderr, "orvand: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvand"));
    QCoreApplication::setApplicationVersion(GetVersionString());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Monitors the UPS units of one RS485 bus without a window, logs their events to standard "
                       "error and serves them to NUT clients when the settings enable it."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"),
        QStringLiteral("Keeps UserParaIni.ini, upsd.users, Record and Backup in <directory> (created when missing); "
                       "default: the directory of the program, run from its build tree; an installed orvand needs it."),
        QStringLiteral("directory"));
    parser.addOption(dirOption);
    // parse() rather than process(), so that a bad option ends with kExitUsage and a pointer to
    // --help.
    if (!parser.parse(QCoreApplication::arguments())) {
        PrintError(parser.errorText() + QStringLiteral("; see --help"));
        return kExitUsage;
    }
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QStringLiteral("unexpected argument \"%1\"; see --help").arg(parser.positionalArguments().first()));
        return kExitUsage;
    }

    // An installed orvand has no directory of its own to fall back on: root
    // could write /usr/sbin, but nothing of ours belongs there.
    if (!parser.isSet(dirOption)
        && TAppPaths::IsInstalledDir(QCoreApplication::applicationDirPath(), TAppPaths::InstallSbinDir())) {
        PrintError(QStringLiteral("give the directory with --dir (the service uses --dir /var/lib/orvan)"));
        return kExitUsage;
    }
    // The path is made absolute at once, so a relative --dir resolves against the working
    // directory at start.
    const QString directory = QDir(parser.isSet(dirOption) ? parser.value(dirOption)
                                                           : QCoreApplication::applicationDirPath())
                                  .absolutePath();
    // A directory of another program directory (an instance orvand@Record
    // beside orvand.service's /var/lib/orvan) would mix its files into that
    // program's logs.
    const QFileInfo asGiven(directory);
    // The name Record or Backup is refused only when the parent directory holds the lock file of a
    // program directory; a Record directory anywhere else is accepted.
    if ((asGiven.fileName() == QLatin1String("Record") || asGiven.fileName() == QLatin1String("Backup"))
        && QFileInfo::exists(asGiven.dir().filePath(QLatin1String(TDirectoryLock::kFileName)))) {
        PrintError(QStringLiteral("%1 is the %2 directory of the program directory %3; give another directory")
                       .arg(directory, asGiven.fileName(), asGiven.absolutePath()));
        return kExitDirectoryProblem;
    }
    // mkpath also succeeds for an existing path; isDir catches a plain file that stands in the
    // way.
    if (!QDir().mkpath(directory) || !QFileInfo(directory).isDir()) {
        PrintError(QStringLiteral("cannot create the directory %1").arg(directory));
        return kExitDirectoryProblem;
    }
    // The lock lives until main returns, so it covers the whole run; a second orvand on the same
    // directory stops here with the lock's error text.
    TDirectoryLock lock(directory, QStringLiteral("orvand"));
    if (!lock.TryLock()) {
        PrintError(lock.ErrorText());
        return kExitDirectoryProblem;
    }

    // The daemon exists only after the directory is locked, so two instances never open the same
    // settings and logs.
    TDaemon daemon(directory, GetVersionString(), TSystemdNotifier::FromEnvironment());
    daemon.Start();
    // The event loop runs until TDaemon::Stop calls exit(0).
    return app.exec();
}
