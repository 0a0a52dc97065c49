// The main window as a console of two orvand services, each polling the
// simulator on a pseudo-terminal: the tree, the status bar and the
// real-time page read what the streams bring.
#include "gui/app/MainWindowFixture.h"

#include "gui/control/TFrmConsoleLogin.h"
#include "gui/control/TFrmTest.h"
#include "gui/control/TfrmPSW.h"

#include "gui/model/TFrmDeviceTree.h"
#include "gui/protocol/TFrmConsoleTrace.h"
#include "model/DeviceNodeLook.h"
#include "service/TConsoleSource.h"
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"
#include "support/UpsSimProcess.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <csignal>

namespace {

struct ConsoleBus {
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    quint16 HttpPort = FreeLoopbackPort();

    // protocol: as the settings number it (0 YD/T, 2 Modbus). With a NUT
    // users file the units also carry out commands and the simulator
    // tells every frame it receives.
    bool Start(const std::vector<std::pair<quint8, QString>> &devices, int protocol = 2, const QByteArray &users = {})
    {
        QStringList simArgs{"--units", "1-2", "--steady", "--protocol", protocol == 0 ? "ydt" : "modbus"};
        if (!users.isEmpty())
            simArgs << "--commands" << "--verbose";
        if (!Sim.Start(simArgs))
            return false;
        Daemon.WriteSettings(Sim.PortPath(), "[Http]\nEnabled=1\nListen=127.0.0.1:" + QByteArray::number(HttpPort) + "\n",
                             protocol);
        Daemon.WriteDevices(devices);
        if (!users.isEmpty())
            Daemon.WriteUsers(users);
        return Daemon.Start() && Daemon.WaitForOutput(QStringLiteral("HTTP server listening"));
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(HttpPort); }
    QUrl Url() const { return QUrl(QStringLiteral("http://") + Host()); }
};

class MainWindowConsole : public MainWindowFixture
{
protected:
    QTreeWidget *Tree() const { return Window->Tree(); }
    int UnitIcon(int position) const
    {
        return Window->Tree()->NodeAt(TDeviceList::TreeIndexOf(position))->data(0, TFrmDeviceTree::kIconRole).toInt();
    }
    QString StatusText() const { return Find<QLabel>("StatusPanel1")->text(); }
    bool AllUnitsOnline(int count)
    {
        Window->RefreshView();
        if (State.DeviceList.Count() != count)
            return false;
        for (int position = 1; position <= count; ++position)
            if (UnitIcon(position) == kIconOffline)
                return false;
        return true;
    }
};

} // namespace

TEST_F(MainWindowConsole, TwoBusesShowUnderTheirOwnNodesAndADeadOneTurnsGrey)
{
    ConsoleBus hallA;
    ConsoleBus hallB;
    ASSERT_TRUE(hallA.Start({{1, QStringLiteral("A-01")}, {2, QStringLiteral("A-02")}})) << hallA.Daemon.Output().toStdString();
    // Hall B speaks YD/T.
    ASSERT_TRUE(hallB.Start({{1, QStringLiteral("B-01")}, {2, QStringLiteral("B-02")}}, 0)) << hallB.Daemon.Output().toStdString();
    // This computer's own list and port are not the console's.
    WriteSettings("[CommPort]\nComName=/dev/nonexistent\n");
    WriteDevices({7});
    Open();
    Window->StartConsole({hallA.Url(), hallB.Url()});
    EXPECT_EQ(Window->Engine(), nullptr) << "a console opens no port";
    Window->show();
    EXPECT_FALSE(Find<QPushButton>("btnCom")->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return AllUnitsOnline(4); }, 30000)) << StatusText().toStdString();

    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    const struct {
        const ConsoleBus *bus;
        QStringList units;
    } buses[] = {{&hallA, {"A-01", "A-02"}}, {&hallB, {"B-01", "B-02"}}};
    for (int b = 0; b < 2; ++b) {
        QTreeWidgetItem *node = Tree()->topLevelItem(b);
        EXPECT_EQ(node->text(0), QStringLiteral("%1 on %2").arg(buses[b].bus->Sim.PortPath(), buses[b].bus->Host()));
        ASSERT_EQ(node->childCount(), 2);
        for (int u = 0; u < 2; ++u)
            EXPECT_TRUE(node->child(u)->text(0).startsWith(buses[b].units[u])) << node->child(u)->text(0).toStdString();
    }
    Window->StatusPass();
    EXPECT_TRUE(StatusText().contains(hallA.Host()) && StatusText().contains(hallB.Host())) << StatusText().toStdString();
    // The counts by condition cover the units of both buses.
    int counted = 0;
    const QString counts = Find<QLabel>("StatusCounts")->text();
    for (const QRegularExpressionMatch &match : QRegularExpression(QStringLiteral("(\\d+) [a-z]")).globalMatch(counts))
        counted += match.captured(1).toInt();
    EXPECT_EQ(counted, 4) << counts.toStdString();

    // A click on B-02 shows its own address on its bus, laid out for its
    // bus's protocol; back on bus A, for Modbus again.
    Tree()->setCurrentItem(Tree()->topLevelItem(1)->child(1));
    Window->Tree()->TreeView1Click(Tree()->topLevelItem(1)->child(1));
    Window->RefreshView();
    EXPECT_EQ(State.UpsInfo[State.Selection.FSelDevAddr].Addr, 2);
    EXPECT_NE(State.Selection.FSelDevAddr, 2) << "bus A's unit 2 holds that place";
    EXPECT_EQ(State.Settings.PortInfo.Protocol, 0);
    EXPECT_EQ(Find<QLabel>("lblProtocol")->text(), QStringLiteral("0"));
    Window->Tree()->TreeView1Click(Tree()->topLevelItem(0)->child(0));
    Window->RefreshView();
    EXPECT_EQ(State.Settings.PortInfo.Protocol, 2);

    // The Trace shows, read-only, what both orvands send and receive.
    Window->ShowTraceWindow();
    auto *trace = Window->ConsoleTraceWindow()->findChild<QPlainTextEdit *>(QStringLiteral("memConsoleTrace"));
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->isReadOnly());
    ASSERT_TRUE(WaitUntil([&] {
        const QString text = trace->toPlainText();
        return text.contains(hallA.Host() + QStringLiteral(" TX 01 0")) && text.contains(hallB.Host() + QStringLiteral(" RX 7E")); // a YD/T reply starts with "~"
    }, 30000)) << trace->toPlainText().left(400).toStdString();
    Window->HideTraceWindow();

    hallB.Daemon.Signal(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] {
        Window->RefreshView();
        return UnitIcon(3) == kIconOffline && UnitIcon(4) == kIconOffline;
    }, 30000));
    Window->RefreshView();
    Window->StatusPass();
    EXPECT_NE(UnitIcon(1), kIconOffline) << "bus A stays live";
    EXPECT_TRUE(Tree()->topLevelItem(1)->text(0).endsWith(QLatin1String("(no data)"))) << Tree()->topLevelItem(1)->text(0).toStdString();
    EXPECT_TRUE(StatusText().contains(QStringLiteral("orvand at %1").arg(hallB.Host()))) << StatusText().toStdString();
    EXPECT_EQ(ReadFileBytes(Paths.RecordDir + QStringLiteral("/TreeNode.dat")).size(), 42) << "this computer's list is untouched";
}

// A battery test from the console's window goes through orvand with a
// login of its users file, to the unit's address on its bus; a user
// without the right is refused and told so, and nothing reaches the bus.
TEST_F(MainWindowConsole, ABatteryTestFromTheConsoleReachesTheUnitThroughOrvandWithALogin)
{
    ConsoleBus hall;
    ASSERT_TRUE(hall.Start({{1, QStringLiteral("A-01")}, {2, QStringLiteral("A-02")}}, 2,
                           "[admin]\n  password = \"s3cret\"\n  instcmds = test.battery.start\n"
                           "[viewer]\n  password = \"v\"\n"))
        << hall.Daemon.Output().toStdString();
    WriteSettings("[CommPort]\nComName=/dev/nonexistent\n");
    WriteDevices({7});
    Open();
    Window->StartConsole({hall.Url()});
    Window->show();
    ASSERT_TRUE(WaitUntil([&] { return AllUnitsOnline(2); }, 30000)) << StatusText().toStdString();
    QTreeWidgetItem *unit = Tree()->findItems(QStringLiteral("A-02"), Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
    ASSERT_NE(unit, nullptr);
    Tree()->setCurrentItem(unit);
    Window->Tree()->TreeView1Click(unit);
    Window->RefreshView();
    QAction *batteryTest = Window->findChild<QAction *>(QStringLiteral("mni301"));
    ASSERT_TRUE(batteryTest->isVisible()) << "a console of a Modbus bus offers the control windows";

    QString user;
    QStringList asked;
    OnModal = [&](QDialog &window) {
        asked << window.objectName();
        if (auto *prompt = qobject_cast<TfrmPSW *>(&window)) {
            prompt->findChild<QLineEdit *>(QStringLiteral("edtPSW"))->setText(QStringLiteral("LQW4817"));
            prompt->btnOKClick();
        } else if (auto *login = qobject_cast<TFrmConsoleLogin *>(&window)) {
            login->SetUser(user);
            login->SetPassword(user == QLatin1String("admin") ? QStringLiteral("s3cret") : QStringLiteral("v"));
            login->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        } else if (auto *test = qobject_cast<TFrmTest *>(&window)) {
            test->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("30"));
            test->Button1Click();
        }
    };

    user = QStringLiteral("viewer");
    batteryTest->trigger();
    EXPECT_EQ(asked, (QStringList{"frmPSW", "FrmConsoleLogin", "FrmTest"}));
    ASSERT_TRUE(WaitUntil([&] { return !Messages.isEmpty(); }, 20000));
    EXPECT_TRUE(Messages.first().contains(QStringLiteral("orvand at %1").arg(hall.Host())) &&
                Messages.first().contains(QLatin1String("ACCESS-DENIED")))
        << Messages.first().toStdString();

    // Refused, the login is asked again; the unit at address 2 of the bus
    // gets register 20003 (0x4E22) with 30 seconds. The refusal slowed this
    // address down for a moment: the operator is told and tries again.
    user = QStringLiteral("admin");
    asked.clear();
    Messages.clear();
    const auto reached = [&] { return hall.Sim.ErrorOutput().contains("RX 02 06 4E 22 00 1E"); };
    EXPECT_TRUE(WaitUntilSpaced([&] {
        const qsizetype before = Messages.size();
        batteryTest->trigger();
        WaitUntil([&] { return reached() || Messages.size() > before; }, 20000);
        return reached();
    }, 500, 40000)) << hall.Daemon.Output().toStdString();
    EXPECT_EQ(asked.mid(0, 3), (QStringList{"frmPSW", "FrmConsoleLogin", "FrmTest"}));
    EXPECT_EQ(asked.count(QStringLiteral("FrmConsoleLogin")), 1) << "a login held back for a moment is kept";
    for (const QString &message : std::as_const(Messages))
        EXPECT_TRUE(message.contains(QLatin1String("RETRY-LATER"))) << message.toStdString();
    EXPECT_FALSE(hall.Sim.ErrorOutput().contains("RX 01 06")) << "nothing went to the other unit";
    // The unit's test reaches the console as its state.
    EXPECT_TRUE(WaitUntil([&] {
        Window->RefreshView();
        return unit->text(0).contains(QLatin1String("Self-Test"));
    }, 30000)) << unit->text(0).toStdString();

    // Accepted, the login is kept for the run.
    asked.clear();
    batteryTest->trigger();
    EXPECT_EQ(asked, (QStringList{"frmPSW", "FrmTest"}));
    EXPECT_FALSE(hall.Daemon.Output().contains(QLatin1String("s3cret")));
}
