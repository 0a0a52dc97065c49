// window-shots OUTDIR [COMNAME]
// Builds the main window in a scratch program directory with three devices,
// lets it run for a few seconds and saves what it shows, then the control,
// device search, add and property windows, the About box, the software
// parameter window and the Trace window. With COMNAME (a
// pseudo-terminal of upssim) the values come from the bus; without it the
// first device gets sample values.
//
// window-shots --overview OUTDIR
// Builds the main window over a simulated site of 252 units in mixed states
// (some on battery, in fault, lost, overloaded, with alarms) on an open
// pseudo-terminal, and saves at 1024x700 and 1920x1080, in English and
// Chinese: the site overview, the real-time page of a unit on battery and of
// a lost unit, the graph page, and the event log viewer with "Problems only".
//
// window-shots --console OUTDIR URL[,URL...]
// Builds the main window as a console of the orvand services at the URLs,
// waits (at most 30 s) until every bus is live, and saves the first unit's
// real-time page, its graph page and the site overview; then stops the
// streams and saves the window as it shows lost buses.
//
// window-shots --trend OUTDIR RECORDDIR ADDR YYYY-MM-DD
// Saves the trend window of device ADDR over the data log in RECORDDIR: the
// day, the week up to it and its month, and the twelve months up to the end
// of that month, in English and Chinese.
#include "app/SoftwareParaChoices.h"
#include "app/TAppPaths.h"
#include "app/TMonitorState.h"
#include "gui/app/TFrmAbout.h"
#include "gui/app/TFrmMain.h"
#include "gui/app/TFrmSoftwarePara.h"
#include "gui/log/TFrmEventLog.h"
#include "gui/model/TFrmSiteOverview.h"
#include "gui/log/TFrmTrend.h"
#include "gui/widgets/TrendPlot.h"
#include "control/TControlRoute.h"
#include "gui/control/TFrmConsoleLogin.h"
#include "gui/control/TFrmDataSet.h"
#include "gui/control/TFrmTest.h"
#include "gui/control/TFrmUserSet.h"
#include "gui/control/TfrmPSW.h"
#include "gui/control/TfrmTrunOn.h"
#include "gui/model/TFrmDeviceTree.h"
#include "gui/model/TFrmEquipSearch.h"
#include "gui/model/TFrmNewEquip.h"
#include "gui/model/TFrmProperty.h"
#include "gui/model/TFrmRealTimeView.h"
#include "gui/protocol/TFrmCom.h"
#include "gui/widgets/Theme.h"
#include "model/TDeviceNode.h"
#include "log/TEventLog.h"
#include "protocol/TPollEngine.h"
#include "service/TConsoleSource.h"
#include "service/TOrvandConnection.h"
#include "support/SiteRecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QTableView>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <pty.h>
#include <unistd.h>

namespace {

void Run(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void SampleValues(TUpsInfo &rec)
{
    rec.LinkState = kLinkOnline;
    rec.State = 4;
    rec.UpsStateCode = 4;
    for (int i = 0; i < 3; ++i) {
        rec.InputVolt[i] = 219.6 + i;
        rec.OutputVolt[i] = 220.0;
        rec.LoadPercent[i] = 42 + 9 * i;
    }
    rec.OutputFreq = 50.0;
    rec.DcVolt = 432.5;
    rec.BattCapacity = 96;
    rec.BattBackupTime = 38;
    rec.ChargeCurrent = 6.5;
    rec.InputSupply = 1;
    rec.UpsSupply = 1;
    rec.CmmState1 = 0x0012;
    rec.InvState1 = 0x0440;
    rec.AlarmCount = 1;
    rec.AlarmList[0] = 9;
}

void Save(QWidget &window, const QString &path)
{
    window.grab().save(path);
    qInfo("%s", qPrintable(path));
}

void SampleParameters(TUpsPara &para)
{
    para.ParallelId = 1;
    para.WorkMode = 0;
    para.VoltLevel = 220;
    para.FreqLevel = 50;
    para.ParallelCount = 2;
    para.RedundancyCount = 1;
    para.BypassFreqRange = 5;
    para.BypassVoltMax = 15;
    para.BypassVoltMin = -20;
    para.InvVoltTrim = 15;
    para.BattCells = 32;
    para.BattGroups = 1;
    para.BoostVolt = 235;
    para.FloatVolt = 227;
    para.EodVolt = 180;
    para.BattAh = 100;
    para.PreAlarmTime = 5;
    para.MaxChargeCurrent = 20;
    para.BoostTime = 30;
    para.StatusControl = 0x1000;
    para.OperationMode = 1;
}

// The password prompt, the control windows and the parameter windows, on
// the first device with sample parameters.
void SaveControlWindows(TMonitorState &state, const QString &out, const QString &suffix)
{
    SampleValues(state.UpsInfo[1]);
    SampleParameters(state.UpsInfo[1].Para);
    state.Selection.FSelDevAddr = 1;
    state.ModelName = QStringLiteral("QMX960LD");
    auto portOpen = [] { return true; };
    TQueueControlRoute route(state);

    TfrmPSW prompt(state.ModelName, state.Settings.Language);
    prompt.show();
    Run(100);
    Save(prompt, out + QStringLiteral("/control-password-%1.png").arg(suffix));

    TFrmTest test(state, route);
    test.show();
    Run(100);
    Save(test, out + QStringLiteral("/control-battery-test-%1.png").arg(suffix));

    TFrmConsoleLogin login(QStringLiteral("orvand.site.example:9613"), QStringLiteral("operator"),
                           state.Settings.Language);
    login.show();
    Run(100);
    Save(login, out + QStringLiteral("/console-login-%1.png").arg(suffix));
    login.hide();

    TfrmTrunOn turnOn(state, route);
    turnOn.show();
    Run(100);
    Save(turnOn, out + QStringLiteral("/control-turn-on-%1.png").arg(suffix));
    turnOn.hide();

    TFrmUserSet userSet(state, route, portOpen);
    userSet.show();
    userSet.Timer1Timer();
    Run(100);
    Save(userSet, out + QStringLiteral("/control-user-set-%1.png").arg(suffix));

    TFrmDataSet dataSet(state, route, portOpen);
    dataSet.show();
    const struct { int row; const char *name; } rows[] = {{4, "list"}, {11, "number"}, {15, "switches"}};
    for (const auto &r : rows) {
        dataSet.ListBox1Click(r.row);
        Run(100);
        Save(dataSet, out + QStringLiteral("/control-data-set-%1-%2.png").arg(QLatin1String(r.name), suffix));
    }
}

// The search window in the middle of a search with three units found and
// two of them moved into the table, and the add and property windows.
void SaveDeviceWindows(TMonitorState &state, TFrmMain &main, const QString &out, const QString &suffix)
{
    const quint8 language = state.Settings.Language;
    {
        TFrmEquipSearch search(state.DeviceList, nullptr, language, [] {}, &main);
        search.btnSearchClick();
        for (int i = 0; i < 7; ++i)
            search.Search().NextSearchAddr();
        for (std::uint8_t addr : {6, 4, 5})
            search.Search().AddressFound(addr);
        search.btnSelAllClick();
        search.Table().setData(search.Table().index(0, 1), QStringLiteral("Server room"), Qt::EditRole);
        search.show();
        Run(200);
        Save(search, out + QStringLiteral("/search-running-%1.png").arg(suffix));
        while (search.Search().Searching())
            search.Search().NextSearchAddr();
        Run(200);
        Save(search, out + QStringLiteral("/search-completed-%1.png").arg(suffix));
    }
    {
        TFrmNewEquip add(state.DeviceList, language, [] {}, &main);
        add.findChild<QLineEdit *>(QStringLiteral("edtEquipName"))->setText(QStringLiteral("UPS-04"));
        add.show();
        Run(200);
        Save(add, out + QStringLiteral("/add-%1.png").arg(suffix));
    }
    {
        TFrmProperty property(state.DeviceList, 1, language, [] {}, &main);
        property.show();
        Run(200);
        Save(property, out + QStringLiteral("/property-%1.png").arg(suffix));
    }
}

// A Modbus exchange for the Trace window when no simulator is on the line.
void SampleExchange(TPollEngine &engine)
{
    const QByteArray request = QByteArray::fromHex("01047530000E6BCD");
    const QByteArray reply = QByteArray::fromHex("01041C08980898089808980898089801F401F401F4138800000000000000005A3C");
    for (int i = 0; i < 6; ++i) {
        engine.SendFrame(reinterpret_cast<const std::uint8_t *>(request.constData()), int(request.size()));
        engine.Comm1ReceiveData(reinterpret_cast<const std::uint8_t *>(reply.constData()), int(reply.size()));
    }
}

// The About box, the software parameter window and the Trace window.
void SaveServiceWindows(TFrmMain &window, TMonitorState &state, const QString &out, const QString &suffix,
                        bool onBus)
{
    TFrmAbout about(state.Settings.Language, QStringLiteral("1.0.0.1"));
    about.show();
    for (int i = 0; i < 2; ++i)
        about.LabelDoubleClick();
    Run(200);
    Save(about, out + QStringLiteral("/about-%1.png").arg(suffix));

    const quint8 protocol = state.Settings.PortInfo.Protocol;
    TFrmSoftwarePara para(state.Settings, QString(), TAutoStartEntry(QString(), QString(), QString()),
                          SystemSerialDevices(), {});
    para.show();
    Run(200);
    Save(para, out + QStringLiteral("/software-para-%1.png").arg(suffix));
    para.close();
    state.Settings.PortInfo.Protocol = protocol;

    window.ShowTraceWindow();
    TFrmCom *trace = window.TraceWindow();
    if (trace == nullptr)
        return;
    if (!onBus)
        SampleExchange(*window.Engine());
    Run(onBus ? 3000 : 300);
    trace->RefreshTrace();
    Run(100);
    Save(*trace, out + QStringLiteral("/trace-%1.png").arg(suffix));
    trace->hide();
}

int SaveTrendWindows(const QStringList &args)
{
    if (args.size() != 6) {
        qWarning("usage: window-shots --trend OUTDIR RECORDDIR ADDR YYYY-MM-DD");
        return 2;
    }
    const QString out = args[2];
    const QDate date = QDate::fromString(args[5], QStringLiteral("yyyy-MM-dd"));
    QDir().mkpath(out);
    for (quint8 language : {quint8(0), quint8(1)}) {
        const QString suffix = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
        TFrmTrend window(args[3], language, static_cast<std::uint8_t>(args[4].toInt()), EncodeDateTime(date, QTime(12, 0)));
        window.resize(1280, 760);
        window.show();
        Run(200);
        Save(window, out + QStringLiteral("/trend-day-%1.png").arg(suffix));
        const struct { TFrmTrend::TPeriod period; const char *name; } periods[] = {
            {TFrmTrend::kPeriodWeek, "week"}, {TFrmTrend::kPeriodMonth, "month"}};
        for (const auto &p : periods) {
            window.SetPeriod(p.period);
            window.ShowClick();
            Run(200);
            Save(window, out + QStringLiteral("/trend-%1-%2.png").arg(QLatin1String(p.name), suffix));
        }
        const QDate yearEnd = QDate(date.year(), date.month(), 1).addMonths(1);
        window.findChild<QDateTimeEdit *>(QStringLiteral("dtpFrom"))->setDateTime(QDateTime(yearEnd.addMonths(-12), QTime(0, 0)));
        window.findChild<QDateTimeEdit *>(QStringLiteral("dtpTo"))->setDateTime(QDateTime(yearEnd, QTime(0, 0)));
        window.SetPeriod(TFrmTrend::kPeriodRange);
        window.ShowClick();
        Run(200);
        Save(window, out + QStringLiteral("/trend-year-%1.png").arg(suffix));
    }
    return 0;
}

using SiteRecords::TKind;

// Shows the main window with nobody to answer its questions, and starts
// its engine on the port of the settings.
void ShowWindow(TFrmMain &window)
{
    window.AskYesNo = [](const QString &) { return true; };
    window.ShowError = [](const QString &text) { qInfo("%s", qPrintable(text)); };
    window.RunModal = [](QDialog &) {};
    window.show();
    window.StartEngine();
}

void FillSite(TMonitorState &state, qint64 now)
{
    for (int addr = 1; addr <= 252; ++addr) {
        const TKind kind = SiteRecords::KindAt(addr);
        // A lost unit answered last some minutes ago; the others just now.
        SiteRecords::Fill(state.UpsInfo[addr], kind, kind == TKind::Lost ? now - 60'000 * (addr % 7 + 2) : now - 1'200);
        state.UpsInfo[addr].Addr = static_cast<quint8>(addr);
        state.UpsInfo[addr].LoadPercent[0] += addr % 23;
        state.UpsInfo[addr].BattBackupTime = static_cast<std::int16_t>(20 + addr % 40);
    }
}

// Events as a morning on the site leaves them: links coming up, states, a
// few alarms among them.
void SiteEvents(TMonitorState &state, TEventLog &log)
{
    log.LogSoftwareEvent(0);
    for (int addr = 1; addr <= 252; ++addr) {
        TUpsInfo &rec = state.UpsInfo[addr];
        log.LogDeviceEvent(2, rec);
        if (rec.State > 0)
            log.LogDeviceEvent(6, rec);
        for (int i = 0; i < rec.AlarmCount; ++i) {
            TEventRec alarm;
            alarm.Time = log.Now();
            alarm.Addr = static_cast<std::uint8_t>(addr);
            alarm.Kind = kEventKindAlarm;
            alarm.Code = rec.AlarmList[static_cast<size_t>(i)];
            alarm.Flag = kAlarmOccurred;
            log.AppendEvent(alarm);
        }
        if (rec.LinkState == kLinkLost)
            log.LogDeviceEvent(3, rec);
    }
    TEventRec cleared;
    cleared.Time = log.Now();
    cleared.Addr = 12;
    cleared.Kind = kEventKindAlarm;
    cleared.Code = 9;
    cleared.Flag = kAlarmCleared;
    log.AppendEvent(cleared);
}

int SaveOverview(const QStringList &args)
{
    if (args.size() != 3) {
        qWarning("usage: window-shots --overview OUTDIR");
        return 2;
    }
    const QString out = args[2];
    QDir().mkpath(out);
    // An open port with nobody on it: the records below are the site.
    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        qWarning("no pseudo-terminal");
        return 1;
    }
    QTemporaryDir programDir;
    const TAppPaths paths = TAppPaths::Beside(programDir.path());
    paths.CreateDirectories();
    QFile settings(paths.SettingsFile);
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("[CommPort]\nComName=%1\nProtocol=2\n[MainWindow]\nStartPage=2\n")
                       .arg(QString::fromLocal8Bit(slaveName))
                       .toUtf8());
    settings.close();

    TMonitorState state;
    for (int addr = 1; addr <= 252; ++addr)
        state.DeviceList.AddDevice(TDeviceNode::Make(static_cast<quint8>(addr), SiteRecords::UnitName(addr)));
    state.DeviceList.SaveDeviceList(paths.RecordDir);

    TFrmMain window(state, paths, QStringLiteral("1.0.0.1"));
    ShowWindow(window);
    window.Timer1().stop(); // the refreshes below are the only ones
    FillSite(state, QDateTime::currentMSecsSinceEpoch());
    SiteEvents(state, window.EventLog());

    auto refresh = [&](int times) {
        for (int i = 0; i < times; ++i) {
            FillSite(state, QDateTime::currentMSecsSinceEpoch());
            // A little movement on the graphs.
            for (int addr = 1; addr <= 252; ++addr)
                if (state.UpsInfo[addr].InputVolt[0] > 0)
                    state.UpsInfo[addr].InputVolt[0] += (i * 7 + addr) % 9 - 4;
            window.RefreshView();
        }
        Run(200);
    };
    const struct { int width; int height; } sizes[] = {{1024, 700}, {1920, 1080}};
    for (const auto &size : sizes) {
        for (quint8 language : {quint8(0), quint8(1)}) {
            const QString suffix = QStringLiteral("%1x%2-%3").arg(size.width).arg(size.height)
                                       .arg(language == 1 ? QStringLiteral("zh") : QStringLiteral("en"));
            state.Settings.Language = language;
            window.ApplyLanguage();
            window.setMinimumSize(0, 0);
            window.resize(size.width, size.height);
            window.ShowPage(TWindowLayout::kOverviewPage);
            refresh(2);
            window.StatusPass();
            Save(window, out + QStringLiteral("/overview-%1.png").arg(suffix));

            // Enter on the first row (the unit that needs attention most).
            QTableView *grid = window.Overview()->Grid();
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            emit grid->activated(grid->currentIndex());
            refresh(1);
            Save(window, out + QStringLiteral("/unit-fault-%1.png").arg(suffix));

            window.ShowUnit(3); // on battery
            refresh(1);
            Save(window, out + QStringLiteral("/unit-battery-%1.png").arg(suffix));
            window.ShowUnit(5); // lost
            refresh(1);
            Save(window, out + QStringLiteral("/unit-lost-%1.png").arg(suffix));

            window.ShowUnit(3);
            window.ShowPage(TWindowLayout::kGraphPage);
            refresh(60);
            Save(window, out + QStringLiteral("/graph-battery-%1.png").arg(suffix));
            window.ShowUnit(9);
            window.ShowPage(TWindowLayout::kGraphPage);
            refresh(1);
            Save(window, out + QStringLiteral("/graph-overload-%1.png").arg(suffix));
        }
    }
    for (quint8 language : {quint8(0), quint8(1)}) {
        state.Settings.Language = language;
        const QString suffix = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
        TFrmEventLog log(window.EventLog(), state.Settings, state.Debug.DebugShow, nullptr, LocalNow, &window);
        log.UnitNames = [&state](std::uint8_t addr) {
            const TDeviceNode *device = state.DeviceList.FindAddr(addr);
            return device != nullptr ? device->NameText() : QString();
        };
        log.resize(1000, 640);
        log.show();
        Run(200);
        Save(log, out + QStringLiteral("/events-all-%1.png").arg(suffix));
        log.findChild<QCheckBox *>(QStringLiteral("ckbProblemsOnly"))->setChecked(true);
        Run(200);
        Save(log, out + QStringLiteral("/events-problems-%1.png").arg(suffix));
    }
    window.close();
    ::close(slave);
    ::close(master);
    return 0;
}

int SaveConsole(const QStringList &args)
{
    if (args.size() != 4) {
        qWarning("usage: window-shots --console OUTDIR URL[,URL...]");
        return 2;
    }
    const QString out = args[2];
    QDir().mkpath(out);
    QString problem;
    const QList<QUrl> urls = TOrvandConnection::ParseUrlList(args[3], &problem);
    if (urls.isEmpty()) {
        qWarning("%s", qPrintable(problem));
        return 2;
    }
    QTemporaryDir programDir;
    const TAppPaths paths = TAppPaths::Beside(programDir.path());
    paths.CreateDirectories();
    TMonitorState state;
    TFrmMain window(state, paths, QStringLiteral("1.0.0.1"));
    window.AskYesNo = [](const QString &) { return true; };
    window.ShowError = [](const QString &text) { qInfo("%s", qPrintable(text)); };
    window.RunModal = [](QDialog &) {};
    window.StartConsole(urls);
    window.show();
    window.resize(1280, 800);
    QElapsedTimer clock;
    clock.start();
    auto allLive = [&] {
        for (const TConsoleSource::TBusView &bus : window.Console()->Buses())
            if (!bus.Live)
                return false;
        return state.DeviceList.Count() > 0 && state.UpsInfo[state.DeviceList.At(1)->Addr].InputVolt[0] > 0;
    };
    while (!allLive() && clock.elapsed() < 30000)
        Run(200);
    Run(3000); // a few points on the graphs
    window.ShowUnit(1);
    window.ShowPage(TWindowLayout::kRealTimePage);
    Run(1200);
    Save(window, out + QStringLiteral("/console-unit.png"));
    window.ShowPage(TWindowLayout::kGraphPage);
    Run(600);
    Save(window, out + QStringLiteral("/console-graph.png"));
    window.ShowPage(TWindowLayout::kOverviewPage);
    Run(600);
    Save(window, out + QStringLiteral("/console-overview.png"));
    // The parameter block of the shown unit, as its orvand read it.
    window.ShowUnit(1);
    window.UserSetClick();
    Run(1500);
    if (window.UserSet()->isVisible())
        Save(*window.UserSet(), out + QStringLiteral("/console-user-set.png"));
    window.UserSet()->hide();
    // The log windows read the orvand of the shown unit's bus.
    window.RunModal = [&](QDialog &dialog) {
        dialog.show();
        Run(2500);
        Save(dialog, out + QStringLiteral("/console-%1.png").arg(dialog.objectName()));
        dialog.hide();
    };
    window.EventLogClick();
    window.DataLogClick();
    window.TrendClick();
    window.RunModal = [](QDialog &) {};
    // The last bus stopped: the window shows it as while its orvand cannot
    // be reached.
    window.Console()->Connection(window.Console()->BusCount() - 1).Stop();
    window.ShowUnit(state.DeviceList.Count());
    window.ShowPage(TWindowLayout::kRealTimePage);
    Run(1200);
    Save(window, out + QStringLiteral("/console-bus-lost.png"));
    window.CloseWithoutQuestion();
    window.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Theme::Apply(app);
    if (argc > 1 && QByteArray(argv[1]) == "--trend")
        return SaveTrendWindows(QApplication::arguments());
    if (argc > 1 && QByteArray(argv[1]) == "--overview")
        return SaveOverview(QApplication::arguments());
    if (argc > 1 && QByteArray(argv[1]) == "--console")
        return SaveConsole(QApplication::arguments());
    if (argc < 2) {
        qWarning("usage: window-shots OUTDIR [COMNAME]");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString comName = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/nonexistent");
    QDir().mkpath(out);

    QTemporaryDir programDir;
    const TAppPaths paths = TAppPaths::Beside(programDir.path());
    paths.CreateDirectories();
    QFile settings(paths.SettingsFile);
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("[CommPort]\nComName=%1\nProtocol=2\nReadIntervalTimeout=30\n").arg(comName).toUtf8());
    settings.close();

    TMonitorState state;
    for (int addr = 1; addr <= 3; ++addr)
        state.DeviceList.AddDevice(TDeviceNode::Make(static_cast<quint8>(addr),
                                                     QStringLiteral("UPS-%1").arg(addr, 2, 10, QLatin1Char('0'))));
    state.DeviceList.SaveDeviceList(paths.RecordDir);

    TFrmMain window(state, paths, QStringLiteral("1.0.0.1"));
    ShowWindow(window);
    if (argc <= 2)
        SampleValues(state.UpsInfo[1]);
    Run(argc > 2 ? 6000 : 800);
    if (argc <= 2)
        SampleValues(state.UpsInfo[1]);

    auto *inner = window.findChild<QTabWidget *>(QStringLiteral("bsSkinPageControl2"));
    for (quint8 language : {quint8(0), quint8(1)}) {
        const QString suffix = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
        state.Settings.Language = language;
        window.ApplyLanguage();
        window.Tree()->TreeView1Click(window.Tree()->topLevelItem(0));
        if (argc <= 2)
            SampleValues(state.UpsInfo[1]);
        window.RefreshView();
        inner->setCurrentIndex(0);
        Run(300);
        Save(window, out + QStringLiteral("/main-data-%1.png").arg(suffix));
        inner->setCurrentIndex(1);
        Run(300);
        Save(window, out + QStringLiteral("/main-sketch-%1.png").arg(suffix));
        window.View()->ShowGraphPage(true);
        for (int i = 0; i < 40; ++i) {
            if (argc <= 2)
                SampleValues(state.UpsInfo[1]);
            window.RefreshView();
        }
        Run(200);
        Save(window, out + QStringLiteral("/main-graph-%1.png").arg(suffix));
        window.View()->ShowGraphPage(false);
        SaveControlWindows(state, out, suffix);
        SaveDeviceWindows(state, window, out, suffix);
        SaveServiceWindows(window, state, out, suffix, argc > 2);
    }
    window.close();
    return 0;
}
