/*
 * Checks the battery test window, which queues a timed test, or its cancellation, for the selected
 * device at address 4 through a queue-backed control route. Both buttons write into command slot
 * 1, so each test inspects that slot and ControlValue. Messages are collected as text instead of
 * shown. The time box filters its input, and the tests cover key presses, input-method commits and
 * direct inserts.
 */
#include "gui/control/TFrmTest.h"

#include "app/TMonitorState.h"
#include "control/TControlRoute.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct BatteryTestWindow : ::testing::Test {
    TMonitorState State;
    TQueueControlRoute Route{State};
    QStringList Messages;
    std::unique_ptr<TFrmTest> Window;

    BatteryTestWindow()
    {
        State.Settings.PortInfo.Protocol = 2;
        State.Selection.FSelDevAddr = 4;
    }
    TFrmTest &Open()
    {
        Window = std::make_unique<TFrmTest>(State, Route);
        Window->ShowMessage = [this](const QString &text) { Messages << text; };
        return *Window;
    }
    QLineEdit *Time() { return Window->findChild<QLineEdit *>("Edit1"); }
    void Click(const char *name) { Window->findChild<QPushButton *>(name)->click(); }
    // Slot 1 holds the battery test commands, and the tests read it after each click.
    const TUpsCommand &Slot() { return State.CmdQueue.Slots[1]; }
};

TEST_F(BatteryTestWindow, StartAndCancelQueueTheTestTimeForTheSelectedDevice)
{
    Open();
    // The box starts at 60 seconds.
    EXPECT_EQ(Time()->text(), "60");
    Click("Button1");
    EXPECT_EQ(Slot().Pending, 255);
    EXPECT_EQ(Slot().Addr, 4);
    EXPECT_EQ(Slot().StartReg, 20003u);
    EXPECT_EQ(State.CmdQueue.ControlValue, 60);

    // Cancelling before the engine took the slot leaves only the cancel.
    Click("Button2");
    // The cancel reuses the same slot and register and queues 0 as the time, overwriting the start
    // that was still pending.
    EXPECT_EQ(Slot().Pending, 255);
    EXPECT_EQ(Slot().StartReg, 20003u);
    EXPECT_EQ(State.CmdQueue.ControlValue, 0);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(BatteryTestWindow, TheBoxTakesDigitsOnlyAndMustNotBeEmpty)
{
    Open();
    Window->show();
    Time()->clear();
    // Each key is filtered on its own, so only the digits remain, giving 70000.
    QTest::keyClicks(Time(), "7a0-0.0 0x");
    EXPECT_EQ(Time()->text(), "70000");
    Click("Button1");
    // 70000 is queued as 4464, which is 70000 − 65536, its low 16 bits.
    EXPECT_EQ(State.CmdQueue.ControlValue, 4464);

    // Clearing Pending lets the next check show that the empty box queued nothing.
    State.CmdQueue.Slots[1].Pending = 0;
    Time()->clear();
    Click("Button1");
    EXPECT_EQ(Messages, QStringList{"[Battery Test Time] value is invalid"});
    EXPECT_EQ(Slot().Pending, 0);
    EXPECT_TRUE(Window->isVisible()); // stays open after either button
}

TEST_F(BatteryTestWindow, TextThatArrivesWithoutKeyPressesIsFilteredToo)
{
    Open();
    Window->show();
    Time()->clear();
    // An input method commits whole strings, a paste or a drop inserts them.
    QInputMethodEvent commit;
    // This commit, with a full-width digit and a letter in it, is refused whole rather than
    // filtered, so the box stays empty.
    commit.setCommitString(QStringLiteral("1\uFF12x")); // a full-width digit among them
    QCoreApplication::sendEvent(Time(), &commit);
    EXPECT_EQ(Time()->text(), "");
    // An insert is judged the same way: "30 s" is refused whole, while "30" goes in.
    Time()->insert(QStringLiteral("30 s"));
    EXPECT_EQ(Time()->text(), "");
    Time()->insert(QStringLiteral("30"));
    commit.setCommitString(QStringLiteral("5"));
    QCoreApplication::sendEvent(Time(), &commit);
    // A commit of plain digits is appended after the inserted text.
    EXPECT_EQ(Time()->text(), "305");
}

TEST_F(BatteryTestWindow, NothingIsQueuedOutsideModbus)
{
    // Protocol 1 is not Modbus, and both buttons then queue nothing and report nothing.
    State.Settings.PortInfo.Protocol = 1;
    Open();
    Click("Button1");
    Click("Button2");
    EXPECT_FALSE(State.CmdQueue.AnyPending());
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(BatteryTestWindow, TextsFollowTheLanguageWhenShown)
{
    Open();
    // The language is changed after construction and the texts still follow it, so they are set
    // when the window is shown.
    State.Settings.Language = 1;
    Window->show();
    EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("电池自检"));
    EXPECT_EQ(Window->findChild<QLabel *>("Label1")->text(), QString::fromUtf8("自检时间（秒）"));
    EXPECT_EQ(Window->findChild<QPushButton *>("Button2")->text(), QString::fromUtf8("取消自检"));
    Window->hide();
    State.Settings.Language = 0;
    Window->show();
    EXPECT_EQ(Window->findChild<QPushButton *>("Button1")->text(), "Battery Test");
    EXPECT_EQ(Window->findChild<QPushButton *>("Button2")->text(), "Cancel Test");
}

} // namespace
