/*
 * Builds and runs the monitor's main window: menus, a tool bar whose buttons trigger the menu
 * actions, a status bar, and a device tree beside tabs for the site overview and the unit view,
 * all fed from the shared TMonitorState. A timer drives TMainTicker; a tick that asks for a status
 * pass updates the port text, the lamps and which commands are shown, and a refresh step redraws
 * the tree, overview, counts and view. The window either polls its own port through TMonitorCore
 * or, after StartConsole, shows the units that orvand hosts serve; in that case it switches
 * FControlRoute to a console route and hides everything that edits the list or the port. The
 * window's dialogs go through the std::function members AskYesNo, ShowMessage, ShowError and
 * RunModal, which the constructor sets. Closing asks for confirmation, saves the settings and the
 * layout, and closes the port.
 */
#include "gui/app/TFrmMain.h"

#include "app/MainCommandRules.h"
#include "app/SoftwareParaChoices.h"
#include "app/TMonitorState.h"
#include "gui/app/TFrmAbout.h"
#include "gui/app/TFrmSoftwarePara.h"
#include "gui/control/TConsoleControlRoute.h"
#include "gui/control/TFrmConsoleLogin.h"
#include "gui/control/TFrmTest.h"
#include "gui/control/TFrmUserSet.h"
#include "gui/control/TfrmPSW.h"
#include "gui/control/TfrmTrunOn.h"
#include "gui/log/ConsoleLogFetch.h"
#include "gui/log/TFrmDataLog.h"
#include "gui/log/TFrmTrend.h"
#include "gui/log/TFrmDataLogSet.h"
#include "gui/log/TFrmEventLog.h"
#include "gui/log/TfrmProgress.h"
#include "gui/model/TFrmDeviceTree.h"
#include "gui/model/TFrmEquipSearch.h"
#include "gui/model/TFrmNewEquip.h"
#include "gui/model/TFrmProperty.h"
#include "gui/model/TFrmRealTimeView.h"
#include "gui/model/TFrmSiteOverview.h"
#include "gui/protocol/TFrmCom.h"
#include "gui/protocol/TFrmConsoleTrace.h"
#include "gui/widgets/CaptionApplier.h"
#include "gui/widgets/ConditionColours.h"
#include "gui/widgets/GuardedApplication.h"
#include "gui/widgets/LedIndicator.h"
#include "gui/widgets/ToolbarIcons.h"
#include "gui/widgets/WidgetPalette.h"
#include "log/TDataLog.h"
#include "log/TEventLog.h"
#include "model/RealTimeViewTexts.h"
#include "model/SiteOverviewTexts.h"
#include "protocol/TPollEngine.h"
#include "service/TConsoleLogCache.h"
#include "service/TConsoleSource.h"
#include "service/TOrvandClient.h"
#include "protocol/TPollProtocol.h"
#include "serial/ECommsError.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kPortPanelWidth = 180; // status panel 1: the port and its state

// Makes one of the read-only fields that UpdateDebugLabel shows only while DebugShow is non-zero;
// RefreshView fills them.
QLineEdit *DebugField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setProperty("debugField", true);
    field->hide();
    return field;
}

} // namespace

TFrmMain::TFrmMain(TMonitorState &state, const TAppPaths &paths, const QString &versionText, QWidget *parent)
    : QMainWindow(parent), FState(state), FCore(state, paths),
      FControlRoute(std::make_unique<TQueueControlRoute>(state)), FVersionText(versionText)
{
    setObjectName(QStringLiteral("TFrmMain"));
    // Only the Yes button counts as consent; No or closing the box gives false.
    AskYesNo = [this](const QString &text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString &text) {
        // A single OK button, so the call only waits until the user has read the text.
        QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    ShowError = [](const QString &text) { GuardedApplication::ReportError(text); };
    // exec() blocks until the dialog closes; callers then read its result().
    RunModal = [](QDialog &window) { window.exec(); };

    // The tree works directly on the state's device list and selection, so a click in it changes
    // what the rest of the window reads as selected.
    FTree = new TFrmDeviceTree(FState.DeviceList, FState.Selection);
    FView = new TFrmRealTimeView;
    connect(FView, &TFrmRealTimeView::trendRequested, this, &TFrmMain::TrendClick);
    FOverview = new TFrmSiteOverview;
    connect(FOverview, &TFrmSiteOverview::unitChosen, this, &TFrmMain::ShowUnit);
    // Read before the splitter is built, because the start page and tree width are applied further
    // down.
    FLayoutAtStart = TWindowLayout::Load(paths.SettingsFile);
    // The menus come first: BuildToolBar looks up their actions by object name.
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    // The device panel can be widened for long names; its width is kept.
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("DeviceSplitter"));
    // No pane can collapse, so the device panel stays between its minimum and maximum widths.
    FSplitter->setChildrenCollapsible(false);
    FDevicePanel = BuildDevicePanel();
    FSplitter->addWidget(FDevicePanel);
    FSplitter->addWidget(BuildPages());
    // When the window resizes, the extra width goes to the pages and the tree keeps its width.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    setCentralWidget(FSplitter);

    // The core has run the shared creation steps (directories, settings,
    // log stores, device list, status records); the window's own follow.
    FView->HideUnusedRows();
    // The captions are applied before the tree is rebuilt and the first pages are shown, so
    // nothing appears without its text.
    ApplyLanguage();
    SetProtocolLayout();
    // Address 0 until a unit is chosen in the tree.
    FState.Selection.FSelDevAddr = 0;
    if (!FCore.DeviceListError().isEmpty())
        ShowError(FCore.DeviceListError());
    RebuildDeviceTree();
    // Panel index 2, the third one, shows the version; panel 3 shows the clock.
    FStatusPanels[2]->setText(QStringLiteral("Version ") + versionText);
    FView->ShowFirstPages();
    // Comes after ShowFirstPages so the saved start page wins.
    ShowPage(FLayoutAtStart.StartPage);
    FTimer1.setInterval(kTimerInterval);
    connect(&FTimer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
    FTimer1.start();
    FView->SetSinglePhaseLayout(FState.Settings.Language);
    FProgress = new TfrmProgress(FState.Settings.Language, this);
    FProgress->hide();
    // Made once for the whole run. It receives the route switch, so after StartConsole it sends to
    // the console route. The port check is passed as a callable, so it is evaluated each time it
    // is used.
    FUserSet = new TFrmUserSet(FState, FControlRoute, [this] { return PortOpened(); }, this);
    FUserSet->RunModal = [this](QDialog &window) { RunModal(window); };

    setMinimumSize(960, 660);
    resize(1080, 720);
    // The tree takes its saved width and the pages take the rest; for example, 1080 px with a tree
    // of 200 gives 200 and 880.
    FSplitter->setSizes({FLayoutAtStart.TreeWidth, width() - FLayoutAtStart.TreeWidth});
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::BuildMenus()
{
    // Menus and items start with empty text; ApplyLanguage fills in the captions. The object names
    // are how the tool bar finds the items.
    auto addMenu = [this](const char *name) {
        QMenu *menu = menuBar()->addMenu(QString());
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
        return menu;
    };
    // A null slot leaves the connection to the caller, as the Exit item does.
    auto addItem = [this](QMenu *menu, const char *name, void (TFrmMain::*slot)()) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QLatin1String(name));
        if (slot != nullptr)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu *system = addMenu("mni100");
    FUserSetAction = addItem(system, "mni101", &TFrmMain::UserSetClick);
    addItem(system, "mni102", &TFrmMain::SoftwareParaClick);
    system->addSeparator();
    QAction *exit = addItem(system, "mni103", nullptr);
    // Exit goes through close(), so closeEvent's question and the saving run as for the window's
    // close button.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *log = addMenu("mni200");
    addItem(log, "mni201", &TFrmMain::EventLogClick);
    addItem(log, "mni202", &TFrmMain::DataLogClick);
    // FOwnBusActions collects what only makes sense with a port of this computer; StartConsole
    // hides all of them.
    FOwnBusActions << addItem(log, "mni203", &TFrmMain::LogSettingClick);

    FControlMenu = addMenu("mni300");
    FBatteryTestAction = addItem(FControlMenu, "mni301", &TFrmMain::BatteryTestClick);
    FTurnOnAction = addItem(FControlMenu, "mniTurnOn", &TFrmMain::TurnOnClick);

    QMenu *language = addMenu("mni400");
    addItem(language, "mni401", &TFrmMain::ChineseClick);
    addItem(language, "mni402", &TFrmMain::EnglishClick);

    QMenu *help = addMenu("mni500");
    addItem(help, "mni501", &TFrmMain::AboutClick);
}

void TFrmMain::BuildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    // No context menu, so the user cannot hide the tool bar by right-clicking it.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bar);

    // The buttons act as the menu items they stand for.
    auto addButton = [this, bar](int number, ToolbarIcons::Glyph glyph, const char *item) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("bsSkinSpeedButton%1").arg(number));
        button->setIcon(ToolbarIcons::Icon(glyph));
        button->setAutoRaise(true);
        if (item != nullptr) {
            // A click triggers the same action the menu item does, so the button runs that item's
            // slot.
            QAction *action = findChild<QAction *>(QLatin1String(item));
            connect(button, &QToolButton::clicked, action, &QAction::trigger);
        }
        // Returns the tool bar's action for the button, through which the button is shown or
        // hidden.
        return bar->addWidget(button);
    };
    using ToolbarIcons::Glyph;
    addButton(1, Glyph::Settings, "mni102");
    // The language is switched through the menu; these two stay hidden.
    addButton(2, Glyph::Language, "mni401")->setVisible(false);
    addButton(3, Glyph::Language, "mni402")->setVisible(false);
    bar->addSeparator();
    addButton(4, Glyph::EventLog, "mni201");
    addButton(5, Glyph::DataLog, "mni202");
    // The numbers are only object names; button 8 sits here, before 6 and 7.
    FOwnBusActions << addButton(8, Glyph::LogSetting, "mni203");
    bar->addSeparator();
    addButton(6, Glyph::About, "mni501");
    addButton(7, Glyph::Exit, "mni103");

    // The expanding spacer pushes the labels, lamps and port button to the right end of the bar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    FDevIdLabel = new QLabel(bar);
    FDevIdLabel->setObjectName(QStringLiteral("lblDevID"));
    // A widget on a tool bar shows and hides through its action.
    FDevIdAction = bar->addWidget(FDevIdLabel);
    FDevIdAction->setVisible(false);

    FProtocolLabel = new QLabel(bar);
    FProtocolLabel->setObjectName(QStringLiteral("lblProtocol"));
    FProtocolLabel->setToolTip(QStringLiteral("Protocol"));
    bar->addWidget(FProtocolLabel);

    auto *leds = new QWidget(bar);
    auto *ledLayout = new QHBoxLayout(leds);
    ledLayout->setContentsMargins(8, 0, 8, 0);
    ledLayout->setSpacing(6);
    FTxLed = new LedIndicator(leds);
    FTxLed->setObjectName(QStringLiteral("iLedTx"));
    FTxLed->setColour(WidgetPalette::LampGreen());
    FTxLed->setToolTip(QStringLiteral("TX"));
    FRxLed = new LedIndicator(leds);
    FRxLed->setObjectName(QStringLiteral("iLedRx"));
    FRxLed->setColour(WidgetPalette::LampYellow());
    FRxLed->setToolTip(QStringLiteral("RX"));
    auto *tx = new QLabel(QStringLiteral("TX"), leds);
    auto *rx = new QLabel(QStringLiteral("RX"), leds);
    ledLayout->addWidget(tx);
    ledLayout->addWidget(FTxLed);
    ledLayout->addSpacing(4);
    ledLayout->addWidget(rx);
    ledLayout->addWidget(FRxLed);
    // The lamps show frames on this computer's own bus, so they belong to FOwnBusActions.
    FOwnBusActions << bar->addWidget(leds);

    FComButton = new QPushButton(bar);
    FComButton->setObjectName(QStringLiteral("btnCom"));
    FComButton->setMinimumWidth(96);
    connect(FComButton, &QPushButton::clicked, this, &TFrmMain::btnComClick);
    FOwnBusActions << bar->addWidget(FComButton);
}

QWidget *TFrmMain::BuildDevicePanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("DevicePanel"));
    // The same bounds clamp the width that Layout saves.
    panel->setMinimumWidth(TWindowLayout::kMinTreeWidth);
    panel->setMaximumWidth(TWindowLayout::kMaxTreeWidth);

    auto makeButton = [panel](const char *name) {
        auto *button = new QPushButton(panel);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    QPushButton *search = FSearchButton = makeButton("btnSearch");
    QPushButton *add = FNewButton = makeButton("btnNew");
    FDeleteButton = makeButton("btnDelete");
    FPropertyButton = makeButton("btnProperty");
    connect(FDeleteButton, &QPushButton::clicked, this, &TFrmMain::DeleteSelectedDevice);
    connect(search, &QPushButton::clicked, this, &TFrmMain::SearchClick);
    connect(add, &QPushButton::clicked, this, &TFrmMain::NewClick);
    connect(FPropertyButton, &QPushButton::clicked, this, &TFrmMain::PropertyClick);

    auto *buttons = new QGridLayout;
    buttons->setSpacing(4);
    buttons->addWidget(search, 0, 0);
    buttons->addWidget(add, 0, 1);
    buttons->addWidget(FDeleteButton, 1, 0);
    buttons->addWidget(FPropertyButton, 1, 1);

    FTreeData = DebugField(QStringLiteral("edtTreeData"), panel);
    FArrEq = DebugField(QStringLiteral("edtArrEq"), panel);
    FNode = DebugField(QStringLiteral("edtNode"), panel);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addLayout(buttons);
    layout->addWidget(FTree, 1);
    layout->addWidget(FTreeData);
    layout->addWidget(FArrEq);
    layout->addWidget(FNode);

    // A click in the tree opens the unit tab, shows either its graph or its real-time page, and
    // updates the commands for the new selection.
    connect(FTree, &TFrmDeviceTree::pageRequested, this, [this](bool graph) {
        FPages->setCurrentWidget(FUnitPage);
        FView->ShowGraphPage(graph);
        UpdateCommandStates();
    });
    return panel;
}

QWidget *TFrmMain::BuildPages()
{
    // The site overview beside the unit's own view; the device tree and the
    // overview's rows lead to the unit's view.
    FPages = new QTabWidget;
    FPages->setObjectName(QStringLiteral("MainPages"));
    FPages->setDocumentMode(true);
    FUnitPage = new QWidget;
    FUnitPage->setObjectName(QStringLiteral("tabUnitView"));
    auto *unitLayout = new QVBoxLayout(FUnitPage);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    unitLayout->addWidget(FView);
    // The overview is tab 0 and the unit view is tab 1.
    FPages->addTab(FOverview, QString());
    FPages->addTab(FUnitPage, QString());
    return FPages;
}

int TFrmMain::CurrentPage() const
{
    if (FPages->currentWidget() == FOverview)
        return TWindowLayout::kOverviewPage;
    // Any page other than the overview is told apart by what the unit view currently shows.
    return FView->GraphPageShown() ? TWindowLayout::kGraphPage : TWindowLayout::kRealTimePage;
}

void TFrmMain::ShowPage(int page)
{
    if (page == TWindowLayout::kOverviewPage) {
        FPages->setCurrentWidget(FOverview);
        return;
    }
    FPages->setCurrentWidget(FUnitPage);
    // Any value other than kOverviewPage and kGraphPage shows the real-time page.
    FView->ShowGraphPage(page == TWindowLayout::kGraphPage);
}

void TFrmMain::ShowUnit(int position)
{
    // A position with no tree node, for example one from an overview row that has since gone,
    // changes nothing.
    QTreeWidgetItem *node = FTree->NodeAt(TDeviceList::TreeIndexOf(position));
    if (node == nullptr)
        return;
    FTree->setCurrentItem(node);
    FTree->scrollToItem(node);
    // setCurrentItem emits no click, so the tree's click handler is called directly to make the
    // unit the selection.
    FTree->TreeView1Click(node);
    // Shown at once, not at the next refresh a moment later.
    RefreshView();
}

TWindowLayout TFrmMain::Layout() const
{
    TWindowLayout layout;
    layout.StartPage = CurrentPage();
    // A window never shown has no widths of its own yet: it keeps the one
    // it started with.
    layout.TreeWidth = FSplitter->isVisible() ? std::clamp(FSplitter->sizes().value(0), TWindowLayout::kMinTreeWidth,
                                                           TWindowLayout::kMaxTreeWidth)
                                              : FLayoutAtStart.TreeWidth;
    return layout;
}

void TFrmMain::BuildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(false);
    // Four text panels: 0 for the port, 1 unused, 2 for the version and 3 for the clock. The
    // counts label follows panel 0.
    for (int i = 0; i < 4; ++i) {
        FStatusPanels[i] = new QLabel(bar);
        FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        // Panel 2 is never written, and the version and the clock need no
        // more than their texts: the counts take the room.
        FStatusPanels[i]->setMinimumWidth(i == 0 ? kPortPanelWidth : 0);
        bar->addWidget(FStatusPanels[i]);
        if (i == 0) {
            FSiteCounts = new QLabel(bar);
            FSiteCounts->setObjectName(QStringLiteral("StatusCounts"));
            FSiteCounts->setTextFormat(Qt::RichText);
            FSiteCounts->setMinimumWidth(0);
            // An Ignored width policy with stretch 1: the counts take whatever room is left and
            // give way rather than widen the bar.
            FSiteCounts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(FSiteCounts, 1);
        }
    }
    // A log file that stops taking records says so here until it takes
    // them again; the recovery shows for a minute.
    auto *logWrites = new QLabel(bar);
    logWrites->setObjectName(QStringLiteral("StatusLogWrites"));
    logWrites->setStyleSheet(QStringLiteral("color: #b00020;"));
    logWrites->hide();
    bar->addPermanentWidget(logWrites);
    auto *hideLater = new QTimer(logWrites);
    hideLater->setSingleShot(true);
    hideLater->setInterval(60000);
    connect(hideLater, &QTimer::timeout, logWrites, &QLabel::hide);
    // While either log is still failing, the hide timer is stopped and the label stays. Once both
    // write again, the last report shows for 60 s and then hides.
    connect(&FCore, &TMonitorCore::logWriteReport, logWrites, [this, logWrites, hideLater](const QString &line) {
        // The whole line, path and reason, is on standard error and in the tip.
        logWrites->setText(logWrites->fontMetrics().elidedText(line, Qt::ElideMiddle, 640));
        logWrites->setToolTip(line);
        logWrites->show();
        const bool failing = FCore.EventLog().WriteStatus().Failing || FCore.DataLog().WriteStatus().Failing;
        if (failing)
            hideLater->stop();
        else
            hideLater->start();
    });
}

void TFrmMain::ShowSiteCounts()
{
    // Builds the status bar's counts as rich text from the overview model's latest totals, so it
    // must run after FOverview->Refresh.
    const TSiteCounts &counts = FOverview->Model().Counts();
    const std::vector<TCountPart> parts = SiteCountParts(counts, FState.Settings.Language);
    QStringList html;
    for (const TCountPart &part : parts) {
        // Only what needs attention is coloured, so an all-online site reads plain.
        if (part.Tone == TConditionTone::Good)
            html << part.Text.toHtmlEscaped();
        else
            html << QStringLiteral("<span style=\"color:%1;font-weight:bold\">%2</span>")
                        .arg(ConditionColours::Ink(part.Tone).name(), part.Text.toHtmlEscaped());
    }
    // The parts are joined with a middle dot; the tooltip holds the plain-text version.
    FSiteCounts->setText(html.join(QStringLiteral(" · ")));
    FSiteCounts->setToolTip(SiteCountsText(counts, FState.Settings.Language));
}

void TFrmMain::Timer1Timer()
{
    // The diagnostic counters record the timer's interval and count its ticks, whether or not the
    // tick does any work.
    FState.DiagCounters[TDiagCounters::MainInterval] = FTimer1.interval();
    ++FState.DiagCounters[TDiagCounters::MainTicks];
    // TMainTicker decides for each tick whether a status pass runs and, within it, whether the
    // view refreshes. A refresh never happens without a status pass.
    const TMainTicker::TStep step = FTicker.Tick();
    if (!step.StatusPass)
        return;
    StatusPass();
    if (step.Refresh) {
        ++FState.DiagCounters[TDiagCounters::ViewRefreshes];
        // The clock in panel 3 moves only on refresh ticks.
        FStatusPanels[3]->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        RefreshView();
    }
}

void TFrmMain::StatusPass()
{
    UpdateDebugLabel();
    const bool opened = PortOpened();
    if (FConsole != nullptr) {
        // The console's text is set only when it changes, so the tooltip is not reset on every
        // pass.
        const QString text = FConsole->StatusText();
        if (FStatusPanels[0]->text() != text) {
            FStatusPanels[0]->setText(text);
            FStatusPanels[0]->setToolTip(text);
        }
    } else {
        // The own port's text is rebuilt on every pass from its name, the link status and the
        // language.
        FStatusPanels[0]->setText(PortStatusText(opened, FState.Settings.PortInfo.ComName, FCore.LinkStatus(),
                                                 FState.Settings.Language));
    }
    // The caption follows the port's real state, in the language of the last ApplyLanguage.
    FComButton->setText(opened ? FTexts.ClosePort : FTexts.OpenPort);
    BlinkIndicators();
    UpdateCommandStates();
}

void TFrmMain::UpdateCommandStates()
{
    // A console's commands go to the orvand of the shown unit's bus, whose
    // protocol FollowConsoleProtocol has made the window's.
    const bool control = ControlCommandsVisible(FState.Settings.PortInfo.Protocol);
    FUserSetAction->setVisible(control);
    FControlMenu->menuAction()->setVisible(control);
    FBatteryTestAction->setVisible(control);
    FTurnOnAction->setVisible(control);
    // Deleting and editing a unit are never offered for a console's list, and only when the
    // selected node allows it.
    const bool deviceCommands = FConsole == nullptr && DeviceCommandsEnabled(FState.Selection.FidxSelNode);
    FDeleteButton->setEnabled(deviceCommands);
    FPropertyButton->setEnabled(deviceCommands);
}

void TFrmMain::RefreshView()
{
    // Runs first so the view below is laid out for the protocol of the shown unit's bus.
    if (FConsole != nullptr)
        FollowConsoleProtocol();
    const quint8 language = FState.Settings.Language;
    const bool opened = PortOpened();
    // Stays 0 when no device has the selected address; it is used only by the debug fields below.
    int selectedPosition = 0;
    // Device positions run from 1 to Count.
    for (int position = 1; position <= FState.DeviceList.Count(); ++position) {
        FTree->UpdateDeviceNode(position, FState.UpsInfo, opened, language);
        if (FState.DeviceList.At(position)->Addr == FState.Selection.FSelDevAddr)
            selectedPosition = position;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    FOverview->Refresh({FState.DeviceList, FState.UpsInfo, opened, FState.Settings.PortInfo.Protocol, now, language});
    ShowSiteCounts();
    // The status table is indexed by address; before any selection, entry 0 is read.
    const TUpsInfo &rec = FState.UpsInfo[FState.Selection.FSelDevAddr];
    const TDeviceNode *selected = FState.DeviceList.At(FState.Selection.FSelDevPos);
    FView->SetHeader(UnitHeaderOf(selected != nullptr ? selected->NameText() : QString(),
                                  rec.Addr, rec, opened, now, language));
    // Every unit's graphs grow, not only the one shown.
    for (int position = 1; position <= FState.DeviceList.Count(); ++position) {
        const TDeviceNode *device = FState.DeviceList.At(position);
        if (device->HasBusAddress() && device->Addr != FState.Selection.FSelDevAddr)
            FView->RecordSample(FState.UpsInfo[device->Addr], opened, now);
    }
    FView->RefreshView(rec, FState.Settings.PortInfo.Protocol, language, opened);

    // The debug fields are filled only while they are shown.
    if (FState.Debug.DebugShow == 0)
        return;
    const TDeviceNode *device = FState.DeviceList.At(selectedPosition);
    FTreeData->setText(device == nullptr
                           ? QStringLiteral("Items:0")
                           : QStringLiteral("Items:%1 Name:%2 Addr:%3 Node:%4")
                                 .arg(selectedPosition)
                                 .arg(device->NameText())
                                 .arg(device->Addr)
                                 .arg(device->NodeIndex));
    // -1 when the tree has no current item.
    const int selectedNode = TFrmDeviceTree::TreeIndexOfItem(FTree->currentItem());
    FArrEq->setText(QStringLiteral("Select:%1 Addr:%2").arg(FState.Selection.FSelDevAddr).arg(rec.Addr)
                    + (selectedNode >= 0 ? QStringLiteral(" SelNode:%1").arg(selectedNode)
                                         : QStringLiteral(" SelNode: -1")));
    FNode->setText(QStringLiteral("FidxSelNode=%1FSelDevAddr=%2")
                       .arg(FState.Selection.FidxSelNode)
                       .arg(FState.Selection.FSelDevAddr));
}

void TFrmMain::ApplyLanguage()
{
    const quint8 language = FState.Settings.Language;
    // The child captions are set before the rebuild, so the new nodes carry the new language.
    FTree->SetChildCaptions(DeviceChildCaptions(language));
    RebuildDeviceTree();
    FTexts = ShellTexts(language);
    ApplyCaptions(this, MainWindowCaptions(language));
    FView->ApplyLanguage(language);
    FOverview->ApplyLanguage(language);
    // The overview's captions are applied after the main window's, across the same widget tree.
    ApplyCaptions(this, SiteOverviewCaptions(language));
}

void TFrmMain::SetProtocolLayout()
{
    FProtocolLabel->setText(QString::number(FState.Settings.PortInfo.Protocol));
    FView->SetProtocolLayout(FState.Settings.PortInfo.Protocol);
}

void TFrmMain::UpdateDebugLabel()
{
    const bool show = FState.Debug.DebugShow != 0;
    FDevIdAction->setVisible(show);
    for (QWidget *control : {static_cast<QWidget *>(FTreeData),
                             static_cast<QWidget *>(FArrEq), static_cast<QWidget *>(FNode),
                             FView->findChild<QWidget *>(QStringLiteral("lblUpsState"))})
        control->setVisible(show);
    if (!show)
        return;
    // The engine's current polling address, with 0 when there is no engine or protocol.
    const TPollProtocol *protocol = Engine() != nullptr ? Engine()->SelectedProtocol() : nullptr;
    const int current = protocol != nullptr ? protocol->CurrentAddress() : 0;
    // The address is checked against the table size before it is used as an index, and gives a
    // count of 0 when it falls outside.
    const int currentTx = current < TUpsInfoTable::kSize ? FState.UpsInfo[current].TxCnt : 0;
    const quint8 selected = FState.Selection.FSelDevAddr;
    const TUpsInfo &s = FState.UpsInfo[selected];
    // For example: "Cur[3]:120  Dev[2]:98%;R:1; 40:38/41": polled address and its sent count, then
    // the selected unit's success rate, missed replies, received, good and sent counts.
    FDevIdLabel->setText(QStringLiteral("Cur[%1]:%2  Dev[%3]:%4%;R:%5; %6:%7/%8")
                             .arg(current)
                             .arg(currentTx)
                             .arg(selected)
                             .arg(s.OkRate)
                             .arg(s.NoReplyCnt)
                             .arg(s.RxCnt)
                             .arg(s.OkCnt)
                             .arg(s.TxCnt));
}

void TFrmMain::BlinkIndicators()
{
    // The engine sets each counter to 3 on every frame, so a lamp stays lit
    // for three status passes after the last one.
    auto blink = [](std::uint8_t &counter, LedIndicator *led) {
        if (counter > 0) {
            --counter;
            led->setOn(true);
        } else {
            led->setOn(false);
        }
    };
    blink(FState.Engine.TxLed, FTxLed);
    blink(FState.Engine.RxLed, FRxLed);
}

void TFrmMain::StartConsole(const QList<QUrl> &urls)
{
    // Runs only once, and never while the own port's engine exists: the window uses either its own
    // bus or a console, not both.
    if (FConsole != nullptr || Engine() != nullptr)
        return;
    // FollowConsoleProtocol overwrites the settings' protocol with the bus's; ConfirmAndSave puts
    // this value back before the settings are saved.
    FOwnProtocol = FState.Settings.PortInfo.Protocol;
    FConsole = std::make_unique<TConsoleSource>(FState, urls);
    connect(FConsole.get(), &TConsoleSource::listChanged, this, &TFrmMain::ConsoleListChanged);
    connect(FConsole.get(), &TConsoleSource::statusChanged, this, &TFrmMain::ConsoleStatusChanged);
    // The list is orvand's: nothing here adds to it or edits it. No port
    // here, and no frame to light the lamps.
    for (QWidget *control : {static_cast<QWidget *>(FSearchButton), static_cast<QWidget *>(FNewButton),
                             static_cast<QWidget *>(FDeleteButton), static_cast<QWidget *>(FPropertyButton)})
        control->setVisible(false);
    for (QAction *action : std::as_const(FOwnBusActions))
        action->setVisible(false);
    // The local list and status table are emptied; from here the console fills them.
    FState.DeviceList = TDeviceList();
    FState.UpsInfo.Reset();
    // Builds the tree from the console's current, still empty, state before Start.
    ConsoleListChanged();
    const QString caFile = FState.Settings.ConsoleCaFile;
    // A CA file is checked only when one is set; a file without a certificate is reported, and the
    // console starts anyway.
    if (!caFile.isEmpty() && !FConsole->TrustCaFile(caFile))
        ShowError(QStringLiteral("[Console] CaFile: %1 holds no PEM certificate").arg(caFile));
    // Swaps the route inside the switch, so every window already holding FControlRoute now sends
    // to the console. The login callback returns nullopt when the user cancels.
    FControlRoute.Use(std::make_unique<TConsoleControlRoute>(
        FState, *FConsole,
        [this](const QString &host, const QString &user) -> std::optional<TConsoleControlRoute::TLoginEntry> {
            TFrmConsoleLogin login(host, user, FState.Settings.Language, this);
            RunModal(login);
            if (login.result() != QDialog::Accepted)
                return std::nullopt;
            return TConsoleControlRoute::TLoginEntry{login.User(), login.Password()};
        },
        [this](const QString &text) { ShowMessage(text); }));
    // Started only after all connections are made, so its first signals reach the slots.
    FConsole->Start();
    // One status pass right away, so the panel and the commands reflect the console without
    // waiting for the timer.
    StatusPass();
}

void TFrmMain::ConsoleListChanged()
{
    std::vector<TFrmDeviceTree::TBusGroup> groups;
    // Groups are made only for two or more buses; a single bus gives a flat tree.
    if (FConsole->BusCount() > 1)
        for (const TConsoleSource::TBusView &bus : FConsole->Buses())
            groups.push_back({bus.Host, bus.Count});
    FTree->SetBusGroups(groups);
    RebuildDeviceTree();
    ConsoleStatusChanged();
}

void TFrmMain::FollowConsoleProtocol()
{
    // The real-time view is laid out for the protocol of the shown unit's
    // bus (buses may speak different ones); before a unit is chosen, the
    // first bus's.
    const int bus = std::max(0, FConsole->BusOfPosition(FState.Selection.FSelDevPos));
    const int protocol = FConsole->ProtocolOf(bus);
    // A negative protocol means the bus has not reported one, and the layout stays as it is. The
    // layout is rebuilt only on a change.
    if (protocol >= 0 && protocol != FState.Settings.PortInfo.Protocol) {
        FState.Settings.PortInfo.Protocol = static_cast<quint8>(protocol);
        SetProtocolLayout();
    }
}

void TFrmMain::ConsoleStatusChanged()
{
    FollowConsoleProtocol();
    // With fewer than two buses there are no group nodes to caption.
    if (FConsole->BusCount() < 2)
        return;
    const std::vector<TConsoleSource::TBusView> buses = FConsole->Buses();
    for (std::size_t bus = 0; bus < buses.size(); ++bus) {
        const TConsoleSource::TBusView &view = buses[bus];
        // The caption is "port on host", or the host alone when no port is known. A bus with no
        // live data gets the no-data note in brackets.
        const QString caption = view.Port.isEmpty() ? view.Host : QStringLiteral("%1 on %2").arg(view.Port, view.Host);
        FTree->SetBusCaption(static_cast<int>(bus),
                             view.Live ? caption : caption + QStringLiteral("  (") + NoDataCaption(FState.Settings.Language) + QLatin1Char(')'),
                             view.Live);
    }
}

void TFrmMain::StartEngine()
{
    // As in StartConsole: the own engine and a console exclude each other.
    if (Engine() != nullptr || FConsole != nullptr)
        return;
    // On each open failure the error is shown, then the software settings window opens so that
    // another port can be chosen.
    connect(&FCore, &TMonitorCore::portOpenFailed, this, [this](const QString &) {
        ShowError(FTexts.PortError);
        if (!FCloseWithoutQuestion) // ended by a signal while the error was shown
            SoftwareParaClick();
    });
    FCore.StartEngine();
}

bool TFrmMain::PortOpened() const
{
    // Under a console, the port counts as open while any bus sends live data.
    if (FConsole != nullptr)
        return FConsole->AnyLive();
    return FCore.PortOpened();
}

void TFrmMain::btnComClick()
{
    // The button does nothing without an engine and never under a console.
    if (Engine() == nullptr || FConsole != nullptr)
        return;
    // Decided by the port itself rather than by the caption, which follows
    // a language switch only at the next status pass.
    if (PortOpened()) {
        FCore.ClosePort();
        return;
    }
    // The port settings are read again, so an edit of the file takes effect;
    // the rest stays as chosen since the last save.
    LoadPortSettings(FState.Settings, Paths().SettingsFile);
    try {
        FCore.OpenPort();
    } catch (const ECommsError &error) {
        // Only ECommsError is shown; any other exception leaves the method.
        ShowError(QString::fromUtf8(error.what()));
    }
}

void TFrmMain::RebuildDeviceTree()
{
    FTree->RebuildDeviceTree();
    // The command states are recomputed, because the rebuilt tree may leave another node selected.
    UpdateCommandStates();
}

void TFrmMain::SaveDeviceList()
{
    if (FConsole != nullptr)
        return; // the list is orvand's, not this computer's file
    // The list is written into RecordDir.
    FState.DeviceList.SaveDeviceList(Paths().RecordDir);
}

void TFrmMain::DeleteSelectedDevice()
{
    // The selection may have changed since the button was last enabled, so the check is made
    // again.
    if (!DeviceCommandsEnabled(FState.Selection.FidxSelNode))
        return;
    // The tree is rebuilt before the save, so it never shows the removed unit.
    FState.Selection.DeleteSelectedDevice(FState.DeviceList);
    RebuildDeviceTree();
    SaveDeviceList();
}

quint8 TFrmMain::GetSelDevAddr() const
{
    return FState.Selection.GetSelDevAddr();
}

void TFrmMain::SearchClick()
{
    if (FConsole != nullptr)
        return;
    // The search window gets the engine to probe the bus, and it reports each change through
    // DeviceListChanged.
    TFrmEquipSearch window(FState.DeviceList, Engine(), FState.Settings.Language,
                           [this] { DeviceListChanged(); }, this);
    RunModal(window);
}

void TFrmMain::NewClick()
{
    if (FConsole != nullptr)
        return;
    TFrmNewEquip window(FState.DeviceList, FState.Settings.Language, [this] { DeviceListChanged(); }, this);
    RunModal(window);
}

void TFrmMain::PropertyClick()
{
    if (!DeviceCommandsEnabled(FState.Selection.FidxSelNode))
        return;
    TFrmProperty window(FState.DeviceList, FState.Selection.FidxSelNode, FState.Settings.Language,
                        [this] { DeviceListChanged(); }, this);
    RunModal(window);
}

void TFrmMain::DeviceListChanged()
{
    RebuildDeviceTree();
    SaveDeviceList();
}

void TFrmMain::UserSetClick()
{
    // Unlike the control commands, this window needs no password here; it needs only a unit that
    // the check accepts.
    if (!UserSettingsAllowed(FState.UpsInfo[FState.Selection.FSelDevAddr])) {
        ShowMessage(FTexts.DeviceNotOnline);
        return;
    }
    // The window is modeless and reused, so show() and raise() bring an open one back to the
    // front.
    FUserSet->show();
    FUserSet->raise();
    FUserSet->activateWindow();
}

bool TFrmMain::PasswordAccepted()
{
    // The prompt receives the state's model name.
    TfrmPSW prompt(FState.ModelName, FState.Settings.Language, this);
    RunModal(prompt);
    return prompt.result() == QDialog::Accepted;
}

void TFrmMain::BatteryTestClick()
{
    // The route is asked only after the password is accepted. Either refusal opens nothing, and a
    // console route may ask for its login in between.
    if (!PasswordAccepted() || !FControlRoute.Ready(GetSelDevAddr()))
        return;
    TFrmTest window(FState, FControlRoute, this);
    RunModal(window);
}

void TFrmMain::TurnOnClick()
{
    if (!PasswordAccepted() || !FControlRoute.Ready(GetSelDevAddr()))
        return;
    TfrmTrunOn window(FState, FControlRoute, this);
    RunModal(window);
}

int TFrmMain::ConsoleLogBus() const
{
    // Bus of the selected unit, or 0 before any selection.
    return std::max(0, FConsole->BusOfPosition(FState.Selection.FSelDevPos));
}

TConsoleLogCache &TFrmMain::ConsoleLogs(int bus)
{
    // One cache per bus, made on the first log request for it and kept until the window goes.
    std::unique_ptr<TConsoleLogCache> &cache = FConsoleLogs[bus];
    if (cache == nullptr) {
        TOrvandConnection &link = FConsole->Connection(bus);
        cache = std::make_unique<TConsoleLogCache>(link.MakeClient(),
                                                   TConsoleLogCache::RecordDirFor(link.HostText(), ConsoleLogBase));
    }
    return *cache;
}

std::uint8_t TFrmMain::ConsoleBusAddr(quint8 slot) const
{
    // With several buses a unit's place in the console's table need not be
    // its address on its bus, which is what orvand's logs know it by.
    return slot == 0 ? 0 : static_cast<std::uint8_t>(FState.UpsInfo[slot].Addr);
}

std::function<QString(std::uint8_t)> TFrmMain::ConsoleUnitNames(int bus) const
{
    // at() throws for a bus that does not exist. The view is copied into the function, so the
    // range it searches is fixed when the window opens.
    const TConsoleSource::TBusView view = FConsole->Buses().at(static_cast<std::size_t>(bus));
    return [this, view](std::uint8_t addr) {
        // Searches the positions from FirstPosition to FirstPosition + Count - 1. An address with
        // no match gives an empty name.
        for (int position = view.FirstPosition; position < view.FirstPosition + view.Count; ++position) {
            const TDeviceNode *device = FState.DeviceList.At(position);
            if (device != nullptr && ConsoleBusAddr(device->Addr) == addr)
                return device->NameText();
        }
        return QString();
    };
}

void TFrmMain::EventLogClick()
{
    // The progress window takes the current language before any log window uses it.
    FProgress->SetLanguage(FState.Settings.Language);
    if (FConsole != nullptr) {
        const int bus = ConsoleLogBus();
        TConsoleLogCache &logs = ConsoleLogs(bus);
        TFrmEventLog window(logs.EventLog(), FState.Settings, FState.Debug.DebugShow, FProgress, LocalNow, this);
        window.SetFetch(ConsoleEventLogFetch(logs, FState.Settings.Language));
        window.UnitNames = ConsoleUnitNames(bus);
        // The viewer's check for new records reads orvand's log again when
        // the stream brings one of its events.
        connect(FConsole.get(), &TConsoleSource::eventReceived, &window, [&logs, bus](int from, const QJsonObject &) {
            if (from == bus)
                logs.NoteLiveEvent();
        });
        RunModal(window);
        return;
    }
    TFrmEventLog window(EventLog(), FState.Settings, FState.Debug.DebugShow, FProgress, LocalNow, this);
    // Local units are named by their bus address straight from the device list.
    window.UnitNames = [this](std::uint8_t addr) {
        const TDeviceNode *device = FState.DeviceList.FindAddr(addr);
        return device != nullptr ? device->NameText() : QString();
    };
    RunModal(window);
}

void TFrmMain::TrendClick()
{
    FProgress->SetLanguage(FState.Settings.Language);
    if (FConsole != nullptr) {
        TConsoleLogCache &logs = ConsoleLogs(ConsoleLogBus());
        // The trend asks for the selected unit by its address on the bus, not by its slot in the
        // console's table.
        TFrmTrend window(logs.RecordDir(), FState.Settings.Language, ConsoleBusAddr(GetSelDevAddr()), LocalNow(),
                         FProgress, this);
        window.SetFetch(ConsoleDataLogFetch(logs, FState.Settings.Language));
        RunModal(window);
        return;
    }
    TFrmTrend window(Paths().RecordDir, FState.Settings.Language, GetSelDevAddr(), LocalNow(), FProgress, this);
    RunModal(window);
}

void TFrmMain::DataLogClick()
{
    FProgress->SetLanguage(FState.Settings.Language);
    if (FConsole != nullptr) {
        TConsoleLogCache &logs = ConsoleLogs(ConsoleLogBus());
        TFrmDataLog window(logs.RecordDir(), FState.Settings, FState.Debug.DebugShow, FProgress, LocalNow, this);
        window.SetFetch(ConsoleDataLogFetch(logs, FState.Settings.Language));
        RunModal(window);
        return;
    }
    TFrmDataLog window(Paths().RecordDir, FState.Settings, FState.Debug.DebugShow, FProgress, LocalNow, this);
    // The pending count exists only for the own data log; a console's window does not get it.
    window.PendingCount = [this] { return FCore.DataLog().PendingCount(); };
    RunModal(window);
}

void TFrmMain::LogSettingClick()
{
    TFrmDataLogSet window(FState.Settings, this);
    RunModal(window);
}

void TFrmMain::ChineseClick()
{
    // The stored language is 1 for Chinese and 0 for English, the values ChineseClick and
    // EnglishClick write.
    FState.Settings.Language = 1;
    ApplyLanguage();
}

void TFrmMain::EnglishClick()
{
    FState.Settings.Language = 0;
    ApplyLanguage();
}

void TFrmMain::SoftwareParaClick()
{
    TFrmSoftwarePara::TActions actions{
        [this] {
            // Under a console no port opens, so saving the port settings does not start polling.
            if (FConsole == nullptr) // a console opens no port until it starts as a monitor
                FCore.OpenPort();
        },
        [this] { SetProtocolLayout(); },
        [this](const QString &text) { ShowError(text); },
    };
    TFrmSoftwarePara window(FState.Settings, Paths().SettingsFile, AutoStartEntry, SystemSerialDevices(), actions,
                            this);
    RunModal(window);
}

void TFrmMain::AboutClick()
{
    TFrmAbout window(FState.Settings.Language, FVersionText, this);
    window.OpenTrace = [this] { ShowTraceWindow(); };
    window.HideTrace = [this] { HideTraceWindow(); };
    RunModal(window);
}

void TFrmMain::ShowTraceWindow()
{
    if (FConsole != nullptr) {
        // One trace window per source, made on first use and then reused; the console's trace and
        // the engine's trace are separate windows.
        if (FConsoleTrace == nullptr)
            FConsoleTrace = std::make_unique<TFrmConsoleTrace>(*FConsole);
        FConsoleTrace->show();
        FConsoleTrace->raise();
        FConsoleTrace->activateWindow();
        return;
    }
    // Without an engine there is nothing to trace.
    if (Engine() == nullptr)
        return;
    if (FTrace == nullptr)
        FTrace = std::make_unique<TFrmCom>(*Engine());
    FTrace->show();
    FTrace->raise();
    FTrace->activateWindow();
}

void TFrmMain::HideTraceWindow()
{
    if (FTrace != nullptr)
        FTrace->hide();
    if (FConsoleTrace != nullptr)
        FConsoleTrace->hide();
}

void TFrmMain::CloseWithoutQuestion()
{
    // The flag skips the question and the message boxes in ConfirmAndSave, and stops an open
    // failure from opening the settings window while the window closes.
    FCloseWithoutQuestion = true;
    close();
}

bool TFrmMain::ConfirmAndSave()
{
    if (!FCloseWithoutQuestion && !AskYesNo(FTexts.ExitQuestion))
        return false;
    // No refresh runs while the settings are saved or a question is open. The timer restarts if
    // the user stays.
    FTimer1.stop();
    // The protocol shown was the bus's; the file keeps this computer's.
    if (FConsole != nullptr)
        FState.Settings.PortInfo.Protocol = FOwnProtocol;
    try {
        FCore.SaveSettings();
    } catch (const std::exception &error) {
        if (!FCloseWithoutQuestion) {
            ShowError(QString::fromLocal8Bit(error.what()));
            // A full disk or a read-only directory must not keep the
            // program from ending: the user may leave the settings unsaved,
            // or stay (the window keeps refreshing) and try again later.
            if (!AskYesNo(FTexts.ExitWithoutSavingQuestion)) {
                FTimer1.start();
                return false;
            }
        } else {
            // Nobody is there to answer a message box while the session ends.
            qWarning("%s", error.what());
        }
    }
    // The port is closed only once the exit is certain, after the save succeeded or the user
    // accepted going without it.
    FCore.ClosePort();
    // The page and the panel width are a convenience: a file that cannot
    // take them does not hold up the exit.
    if (!Layout().Save(Paths().SettingsFile))
        qWarning("The window layout could not be saved to %s", qPrintable(Paths().SettingsFile));
    return true;
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open and running.
    if (!ConfirmAndSave()) {
        event->ignore();
        return;
    }
    FUserSet->close(); // a window of its own that must not outlive the program
    event->accept();
}
