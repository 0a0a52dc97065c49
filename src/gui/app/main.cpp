#include "app/AppVersion.h"
#include "app/TAppPaths.h"
#include "app/TMonitorState.h"
#include "app/TSingleInstance.h"
#include "app/TTerminationSignals.h"
#include "gui/app/TFrmMain.h"
#include "gui/widgets/GuardedApplication.h"
#include "gui/widgets/Theme.h"
#include "service/TDirectoryLock.h"
#include "service/TOrvandConnection.h"
#include "service/TServiceHost.h"

#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <optional>

namespace {

const QString kAppTitle = QStringLiteral("Orvan 2000");
// How long notifications of the program end may run before the monitor exits.
constexpr int kNotifyGraceMs = 10000;

void BringToFront(QWidget &window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

// Ends the modal windows of the start-up, innermost first.
void CloseStartUpDialogs()
{
    for (int i = 0; i < 10; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

// The value of --connect URL[,URL...] (or --connect=...) for this run;
// nothing when the option is not given.
std::optional<QString> ConnectOption(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--connect"))
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (argument.startsWith(QLatin1String("--connect=")))
            return argument.mid(10);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    // Ties the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvan.Orvan"));

    TSingleInstance instance(TSingleInstance::ServerName(kAppTitle));
    if (!instance.Claim())
        return 0;

    // The headless service may hold the directory of the files. An
    // installed monitor's are its user's own, never those beside /usr/bin.
    const TAppPaths paths = TAppPaths::ForThisProgram();
    paths.CreateDirectories();
    TDirectoryLock lock(paths.DataDir(), QStringLiteral("orvan"));
    if (!lock.TryLock()) {
        std::fprintf(stderr, "orvan: %s\n", lock.ErrorText().toLocal8Bit().constData());
        QMessageBox::critical(nullptr, kAppTitle, lock.ErrorText());
        return 1;
    }

    Theme::Apply(app);

    TMonitorState state;
    TFrmMain window(state, paths, GetVersionString());

    // A console of orvand services, from the command line for this run or
    // from the settings: no port, no bus, no services of its own.
    const std::optional<QString> connectOption = ConnectOption(QCoreApplication::arguments());
    const QString connectText = connectOption.value_or(state.Settings.ConsoleConnect);
    QList<QUrl> consoleUrls;
    if (!connectText.trimmed().isEmpty() || connectOption) {
        QString problem;
        consoleUrls = TOrvandConnection::ParseUrlList(connectText, &problem);
        if (consoleUrls.isEmpty()) {
            std::fprintf(stderr, "orvan: --connect: %s\n", problem.toLocal8Bit().constData());
            if (connectOption)
                return 2;
            QMessageBox::critical(nullptr, kAppTitle, QStringLiteral("[Console] Connect: ") + problem);
        }
    }
    if (!consoleUrls.isEmpty()) {
        QObject::connect(&instance, &TSingleInstance::activationRequested, &window, [&window] { BringToFront(window); });
        TTerminationSignals termination;
        QObject::connect(&termination, &TTerminationSignals::terminationRequested, &window, [&] {
            window.CloseWithoutQuestion();
            QCoreApplication::quit();
        });
        window.StartConsole(consoleUrls);
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               window.screen()->availableGeometry()));
        window.show();
        const int status = app.exec();
        window.Core().Shutdown();
        return status;
    }
    QObject::connect(&instance, &TSingleInstance::activationRequested, &window, [&window] { BringToFront(window); });

    // The same services as the headless service, when the settings enable
    // them; started before the engine so the program start is notified, and
    // so that HTTP answers (with the port closed) while a port that failed
    // at start holds the start-up dialogs open.
    TServiceHost services(window.Core(), LogToStandardError, GetVersionString());
    services.Start();
    // The engine logs the program end while the notifications still listen.
    const auto end = [&](int status) {
        window.Core().Shutdown();
        services.Stop(kNotifyGraceMs);
        return status;
    };

    // Installed before the engine starts: a port that fails at start shows
    // its error and the software parameter window, and a SIGTERM while they
    // are open must still run the close sequence.
    bool terminated = false;
    TTerminationSignals termination;
    QObject::connect(&termination, &TTerminationSignals::terminationRequested, &window, [&] {
        terminated = true;
        CloseStartUpDialogs();
        window.CloseWithoutQuestion();
        QCoreApplication::quit();
    });

    window.StartEngine();
    services.WatchEngine();
    if (terminated)
        return end(0);

    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    window.show();
    return end(app.exec());
}
