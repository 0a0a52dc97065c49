#pragma once

#include "app/MainWindowTexts.h"
#include "app/TAppPaths.h"
#include "app/TAutoStartEntry.h"
#include "app/TMainTicker.h"
#include "app/TMonitorCore.h"
#include "app/TWindowLayout.h"
#include "control/TControlRoute.h"

#include <QList>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

class LedIndicator;
class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class TDataLog;
class TEventLog;
class TConsoleLogCache;
class TConsoleSource;
class TFrmCom;
class TFrmConsoleTrace;
class TFrmDeviceTree;
class TFrmRealTimeView;
class TFrmSiteOverview;
class TfrmProgress;
class TFrmUserSet;
class TPollEngine;
struct TMonitorState;

// The main window: menus, toolbar, the device tree with its buttons, the
// real-time view, the status bar and the 10 ms timer that keeps them
// current. It owns the two log stores and the device selection's tree.
class TFrmMain : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kTimerInterval = 10; // ms

    // Runs the creation steps: directories, settings, captions, log stores,
    // device list and tree, version text, status records, layouts; starts
    // the main timer. versionText is what GetVersionString gives.
    TFrmMain(TMonitorState &state, const TAppPaths &paths, const QString &versionText,
             QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Message boxes, replaceable so nothing waits on a modal box in tests.
    // AskYesNo returns true for Yes.
    std::function<bool(const QString &text)> AskYesNo;
    std::function<void(const QString &text)> ShowMessage;
    std::function<void(const QString &text)> ShowError;
    // Shows a window made for one use, modally.
    std::function<void(QDialog &window)> RunModal;
    // Where the software parameter window puts the autostart entry.
    TAutoStartEntry AutoStartEntry = TAutoStartEntry::ForThisSystem();

    // One tick of the main timer; the timer calls it every 10 ms.
    void Timer1Timer();
    void StatusPass();
    void RefreshView();

    void ApplyLanguage();
    void SetProtocolLayout();
    void UpdateDebugLabel();
    void BlinkIndicators();

    // Creates the polling engine, which logs the program start and opens
    // the port; a port that cannot be opened is reported and left closed.
    void StartEngine();
    TPollEngine *Engine() const { return FCore.Engine(); }
    // Console mode, instead of StartEngine: the window shows the buses of
    // these orvand services and opens no port. Runs once.
    void StartConsole(const QList<QUrl> &urls);
    TConsoleSource *Console() const { return FConsole.get(); }
    // Where console mode keeps its copies of orvand's logs (a directory per
    // orvand under it); empty for the runtime or cache directory.
    QString ConsoleLogBase;
    // The copy of the logs of a bus's orvand, made on first use.
    TConsoleLogCache &ConsoleLogs(int bus);
    // What the window shares with the headless service.
    TMonitorCore &Core() { return FCore; }

    bool PortOpened() const;
    void btnComClick();

    // Device list operations for the windows that edit it.
    void RebuildDeviceTree();
    void SaveDeviceList();
    void DeleteSelectedDevice();
    quint8 GetSelDevAddr() const;

    // The device buttons that open the search, add and property windows.
    void SearchClick();
    void NewClick();
    void PropertyClick();

    // Commands of the menus and buttons.
    void UserSetClick();
    void BatteryTestClick();
    void TurnOnClick();
    void EventLogClick();
    void DataLogClick();
    // The trend window for the selected device, from its graph page.
    void TrendClick();
    void LogSettingClick();
    void ChineseClick();
    void EnglishClick();
    void SoftwareParaClick();
    void AboutClick();

    // The Trace window, made on first use and kept for the run.
    void ShowTraceWindow();
    void HideTraceWindow();
    TFrmCom *TraceWindow() const { return FTrace.get(); }
    // The console's read-only Trace window; null until first shown.
    TFrmConsoleTrace *ConsoleTraceWindow() const { return FConsoleTrace.get(); }

    // Closes without asking, for a logout or a service manager stopping
    // the program.
    void CloseWithoutQuestion();

    TMonitorState &State() { return FState; }
    const TAppPaths &Paths() const { return FCore.Paths(); }
    TEventLog &EventLog() { return FCore.EventLog(); }
    TDataLog &DataLog() { return FCore.DataLog(); }
    TFrmDeviceTree *Tree() const { return FTree; }
    TFrmRealTimeView *View() const { return FView; }
    TFrmSiteOverview *Overview() const { return FOverview; }
    // The page showing: the site overview, the real-time page or the graph
    // page (TWindowLayout::TPage).
    int CurrentPage() const;
    void ShowPage(int page);
    // Selects the unit at a 1-based list position in the tree and shows its
    // real-time view, as a click on its node does.
    void ShowUnit(int position);
    // What is kept of the window in the settings file at exit.
    TWindowLayout Layout() const;
    TFrmUserSet *UserSet() const { return FUserSet; }
    // Where the control windows' commands go: the command queue, or in
    // console mode the unit's orvand.
    TControlRoute &ControlRoute() { return FControlRoute; }
    QTimer &Timer1() { return FTimer1; }
    const TShellTexts &Texts() const { return FTexts; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    QWidget *BuildDevicePanel();
    void BuildStatusBar();
    QWidget *BuildPages();
    // The status bar's count of the units by condition.
    void ShowSiteCounts();
    void UpdateCommandStates();
    bool ConfirmAndSave();
    // The password prompt; true when it closed with OK.
    bool PasswordAccepted();
    // After a window changed the device list: the tree and the file follow.
    void DeviceListChanged();
    // Console mode: the buses' list or state changed.
    void ConsoleListChanged();
    void ConsoleStatusChanged();
    void FollowConsoleProtocol();
    // The bus whose logs the log windows show: the selected unit's.
    int ConsoleLogBus() const;
    // The bus address of the unit in a table slot of the console.
    std::uint8_t ConsoleBusAddr(quint8 slot) const;
    // The names of a bus's units by bus address, from the console's list.
    std::function<QString(std::uint8_t)> ConsoleUnitNames(int bus) const;

    TMonitorState &FState;
    // The settings, log stores, device list and engine; made before any
    // widget reads a setting.
    TMonitorCore FCore;
    // Console mode only; goes before the core, whose state it fills.
    std::unique_ptr<TConsoleSource> FConsole;
    // After the console: a console's route asks it for the unit's bus.
    TControlRouteSwitch FControlRoute;
    quint8 FOwnProtocol = 0; // this computer's, kept while a bus's shows
    std::map<int, std::unique_ptr<TConsoleLogCache>> FConsoleLogs;
    TShellTexts FTexts;
    TMainTicker FTicker;
    QTimer FTimer1;
    bool FCloseWithoutQuestion = false;

    TfrmProgress *FProgress = nullptr; // the export progress window, for the whole run
    TFrmUserSet *FUserSet = nullptr;   // the user settings window, for the whole run
    // A view on the engine, so it goes before the core.
    std::unique_ptr<TFrmCom> FTrace;
    std::unique_ptr<TFrmConsoleTrace> FConsoleTrace;
    QString FVersionText;

    TFrmDeviceTree *FTree = nullptr;
    TFrmRealTimeView *FView = nullptr;
    TFrmSiteOverview *FOverview = nullptr;
    QTabWidget *FPages = nullptr;
    QWidget *FUnitPage = nullptr;
    QSplitter *FSplitter = nullptr;
    QWidget *FDevicePanel = nullptr;
    QLabel *FSiteCounts = nullptr;
    TWindowLayout FLayoutAtStart;
    QPushButton *FComButton = nullptr;
    // What only a monitor polling its own bus has: the port button, the
    // lamps and the data log settings (a console writes no data log).
    QList<QAction *> FOwnBusActions;
    QLabel *FProtocolLabel = nullptr;
    QLabel *FDevIdLabel = nullptr;
    QAction *FDevIdAction = nullptr;
    LedIndicator *FTxLed = nullptr;
    LedIndicator *FRxLed = nullptr;
    QPushButton *FSearchButton = nullptr;
    QPushButton *FNewButton = nullptr;
    QPushButton *FDeleteButton = nullptr;
    QPushButton *FPropertyButton = nullptr;
    QLineEdit *FTreeData = nullptr;
    QLineEdit *FArrEq = nullptr;
    QLineEdit *FNode = nullptr;
    QLabel *FStatusPanels[4] = {};
    QMenu *FControlMenu = nullptr;
    QAction *FUserSetAction = nullptr;
    QAction *FBatteryTestAction = nullptr;
    QAction *FTurnOnAction = nullptr;
};
