// The control windows reached through the main window's menus, with the
// real polling engine and the bus simulator on a pseudo-terminal.
#include "gui/app/MainWindowFixture.h"
#include "gui/control/TFrmDataSet.h"
#include "gui/control/TFrmTest.h"
#include "gui/control/TFrmUserSet.h"
#include "gui/control/TfrmPSW.h"
#include "gui/control/TfrmTrunOn.h"
#include "gui/model/TFrmDeviceTree.h"
#include "support/EventWait.h"
#include "support/UpsSimProcess.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace {

// Builds on the main-window fixture by adding a bus simulator process and a hook that acts as the
// user in each modal window the main window runs.
class ControlWindows : public MainWindowFixture
{
protected:
    UpsSimProcess Sim;
    QString Password = QStringLiteral("LQW4817");
    // Object names of the modal windows, in the order RunModal received them.
    QStringList Opened;
    // What the user does in a control window once it is open.
    std::function<void(QDialog &)> Act = [](QDialog &) {};

    // Replaces the main window's RunModal so no real modal loop runs. Every window is recorded,
    // the password prompt is filled with Password and confirmed, and any other window is handed to
    // Act. Open runs first because Window is used right after it.
    TFrmMain &OpenWithHandler()
    {
        Open();
        Window->RunModal = [this](QDialog &window) {
            Opened << window.objectName();
            if (auto *prompt = qobject_cast<TfrmPSW *>(&window)) {
                // The prompt's messages are collected as text in Messages instead of being shown.
                prompt->ShowMessage = [this](const QString &text) { Messages << text; };
                prompt->findChild<QLineEdit *>("edtPSW")->setText(Password);
                prompt->btnOKClick();
                return;
            }
            Act(window);
        };
        return *Window;
    }

    void Trigger(const char *action) { Window->findChild<QAction *>(QLatin1String(action))->trigger(); }

    QString DeviceNode() { return Window->Tree()->topLevelItem(0)->text(0); }

    // Polls until done holds or the timeout passes. RefreshView is called before each check so the
    // device tree reflects the engine's latest state.
    bool RunUntil(const std::function<bool()> &done, int timeoutMs = 30000)
    {
        return WaitUntil(
            [&] {
                Window->RefreshView();
                return done();
            },
            timeoutMs);
    }
};

TEST_F(ControlWindows, AWrongPasswordOpensNothing)
{
    WriteDevices({1});
    OpenWithHandler();
    // The handler reads Password each time it runs, so changing it here gives the prompt the wrong
    // text.
    Password = "LQW4817x";
    for (const char *action : {"mni301", "mniTurnOn"}) {
        Opened.clear();
        Trigger(action);
        // Only the prompt opens, because the rejected password stops each action before its own
        // window.
        EXPECT_EQ(Opened, QStringList{"frmPSW"}) << action;
    }
    EXPECT_EQ(State.ModelName, "LQW4817x");
    // No command reaches the queue.
    EXPECT_FALSE(State.CmdQueue.AnyPending());
}

TEST_F(ControlWindows, TheUserSettingsWindowIsOneWindowForTheRun)
{
    WriteDevices({1});
    OpenWithHandler();
    State.UpsInfo[1].LinkState = kLinkOnline;
    Window->UserSetClick();
    TFrmUserSet *window = Window->UserSet();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    window->close();
    Window->UserSetClick();
    // The same object comes back, because closing hides the window rather than deleting it.
    EXPECT_EQ(Window->UserSet(), window);
    EXPECT_TRUE(window->isVisible());

    // It goes with the main window.
    ExitAnswer = true;
    Window->show();
    ASSERT_TRUE(Window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ControlWindows, CommandsReachTheSimulatedUnit)
{
    // If the simulator cannot start, its error text is printed with the failed assertion.
    ASSERT_TRUE(Sim.Start({"--protocol", "modbus", "--units", "1", "--steady", "--set", "softstart=1"}))
        << Sim.ErrorText().toStdString();
    // Points the settings at the simulator's pseudo-terminal, with protocol 2 and poll mode 1,
    // before the main window opens and reads them.
    WriteSettings(QStringLiteral("[CommPort]\nComName=%1\nProtocol=2\nReadIntervalTimeout=30\n[CommMast]\nPollMode=1\n")
                      .arg(Sim.PortPath())
                      .toUtf8());
    WriteDevices({1});
    OpenWithHandler();
    Window->StartEngine();
    ASSERT_TRUE(Window->PortOpened());
    // The node text carries the unit's state in parentheses after two spaces. Waiting for Online
    // proves that the engine is polling the simulator.
    ASSERT_TRUE(RunUntil([&] { return DeviceNode() == "UPS1  (Online)"; })) << DeviceNode().toStdString();

    // A battery test of 60 s.
    Act = [](QDialog &window) {
        auto *test = qobject_cast<TFrmTest *>(&window);
        ASSERT_NE(test, nullptr);
        EXPECT_EQ(test->findChild<QLineEdit *>("Edit1")->text(), "60");
        // The test window keeps its default of 60 seconds and is started as if Button1 were
        // pressed.
        test->Button1Click();
    };
    Trigger("mni301");
    // The password prompt runs before the test window.
    EXPECT_EQ(Opened, (QStringList{"frmPSW", "FrmTest"}));
    EXPECT_TRUE(RunUntil([&] { return DeviceNode() == "UPS1  (Battery Self-Test)"; })) << DeviceNode().toStdString();

    // Off, then on again through the soft start.
    auto turn = [&](int item) {
        Act = [item](QDialog &window) {
            window.findChild<QRadioButton *>(QStringLiteral("rg1Item%1").arg(item))->setChecked(true);
            qobject_cast<TfrmTrunOn *>(&window)->btnSureClick();
        };
        Trigger("mniTurnOn");
    };
    turn(1);
    EXPECT_TRUE(RunUntil([&] { return DeviceNode() == "UPS1  (Standby Status)"; })) << DeviceNode().toStdString();
    turn(0);
    EXPECT_TRUE(RunUntil([&] { return DeviceNode() == "UPS1  (Online)"; })) << DeviceNode().toStdString();

    // A parameter write shows in the user settings window once read back.
    Window->UserSetClick();
    TFrmUserSet *userSet = Window->UserSet();
    auto boostTime = [&] {
        // Calls the user settings window's timer slot directly, so its fields refresh on every
        // poll without waiting for the timer.
        userSet->Timer1Timer();
        return userSet->findChild<QLineEdit *>("edtBoostLast")->text();
    };
    ASSERT_TRUE(RunUntil([&] { return !boostTime().isEmpty(); }));
    // The value must differ from 45 at first, or the final wait would pass without any write.
    ASSERT_NE(boostTime(), "45");
    // This data window is built directly on the main window's state and control route, and its
    // port check reads the main window's port state.
    TFrmDataSet dataSet(State, Window->ControlRoute(), [this] { return Window->PortOpened(); });
    dataSet.ShowMessage = [this](const QString &text) { Messages << text; };
    // Item 14 is the entry whose written value appears in edtBoostLast once the engine reads it
    // back.
    dataSet.ListBox1Click(14);
    dataSet.findChild<QLineEdit *>("Edit1")->setText("45");
    dataSet.btnSetToClick();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
    EXPECT_TRUE(RunUntil([&] { return boostTime() == "45"; })) << boostTime().toStdString();
}

} // namespace
