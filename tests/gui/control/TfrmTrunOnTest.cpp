/*
 * Checks the remote on/off dialog: which command OK queues, its captions for each language, and
 * that it rejects itself when it loses activation. Open selects device 3 and builds a new dialog
 * each time, so a test can change the language first and then reopen.
 */
#include "gui/control/TfrmTrunOn.h"

#include "app/TMonitorState.h"
#include "control/TControlRoute.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

struct RemoteControlWindow : ::testing::Test {
    TMonitorState State;
    TQueueControlRoute Route{State};
    std::unique_ptr<TfrmTrunOn> Window;

    TfrmTrunOn &Open()
    {
        State.Selection.FSelDevAddr = 3;
        Window = std::make_unique<TfrmTrunOn>(State, Route);
        return *Window;
    }
    QRadioButton *Item(int i) { return Window->findChild<QRadioButton *>(QStringLiteral("rg1Item%1").arg(i)); }
    void Ok() { Window->findChild<QPushButton *>("btnSure")->click(); }
};

TEST_F(RemoteControlWindow, OkSendsTheChosenCommandAndNothingWithoutAChoice)
{
    Open();
    EXPECT_FALSE(Item(0)->isChecked());
    EXPECT_FALSE(Item(1)->isChecked());
    Ok();
    EXPECT_FALSE(State.CmdQueue.AnyPending());

    // Item 0 maps to register 20001 and item 1 to 20002. The queue is reset before each case, so
    // slot 1 holds only the command from that press.
    const struct { int item; std::uint32_t reg; } cases[] = {{0, 20001}, {1, 20002}};
    for (const auto &c : cases) {
        State.CmdQueue = TCommandQueue{};
        Item(c.item)->setChecked(true);
        Ok();
        const TUpsCommand &slot = State.CmdQueue.Slots[1];
        // A queued command is marked pending with 255 and written with function code 6 to the
        // selected address 3, with a control value of 1 for both choices.
        EXPECT_EQ(slot.Pending, 255);
        EXPECT_EQ(slot.Addr, 3);
        EXPECT_EQ(slot.FuncCode, 6);
        EXPECT_EQ(slot.StartReg, c.reg);
        EXPECT_EQ(State.CmdQueue.ControlValue, 1);
    }
}

TEST_F(RemoteControlWindow, EnglishOnlyForLanguageZero)
{
    const struct { quint8 language; const char *title; const char *panel; const char *off; } cases[] = {
        {0, "Remote Control", "Turn  On/Off  UPS", "Off"},
        {1, "用户控制", "遥控", "关机"},
        {2, "用户控制", "遥控", "关机"},
    };
    for (const auto &c : cases) {
        State.Settings.Language = c.language;
        // Open replaces the previous dialog, so each case reads captions from a newly built
        // window. Languages 1 and 2 both give the same non-English texts.
        Open();
        EXPECT_EQ(Window->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(Window->findChild<QLabel *>("pnl1")->text(), QString::fromUtf8(c.panel));
        EXPECT_EQ(Item(1)->text(), QString::fromUtf8(c.off));
    }
}

TEST_F(RemoteControlWindow, ClosesWhenAnotherWindowBecomesActive)
{
    Open();
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(Window->isActiveWindow());
    QWidget other;
    other.show();
    // Activating another window is enough: the dialog hides itself and ends as Rejected without
    // any button press.
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->result(), QDialog::Rejected);
}

} // namespace
