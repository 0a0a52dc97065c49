/*
 * Checks the data-setting window against a monitor state holding one online device at address 6
 * with known parameters, using a queue-backed control route. Tests pick list items with
 * ListBox1Click, which shows the matching editor filled from the device's present value. They then
 * press the set button and inspect the command queue and its parameter image. Messages are
 * collected as text so refusals can be compared, and the port check reads PortOpen, which a test
 * can clear.
 */
#include "gui/control/TFrmDataSet.h"

#include "app/TMonitorState.h"
#include "control/TControlRoute.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct DataSetWindow : ::testing::Test {
    TMonitorState State;
    // Queues commands into State.CmdQueue, which the tests inspect directly.
    TQueueControlRoute Route{State};
    bool PortOpen = true;
    QStringList Messages;
    std::unique_ptr<TFrmDataSet> Window;

    DataSetWindow()
    {
        State.Settings.PortInfo.Protocol = 2;
        // The selected address 6 matches the record filled below, whose values are what the
        // editors start from.
        State.Selection.FSelDevAddr = 6;
        TUpsInfo &rec = State.UpsInfo[6];
        rec.LinkState = kLinkOnline;
        rec.Para.VoltLevel = 230;
        rec.Para.BypassVoltMax = 15;
        rec.Para.BattAh = 100;
        rec.Para.BattGroups = 2;
        rec.Para.EodVolt = 175;
        // In 0x2000 the group-5 switch is on and the group-4 switch is off, as the switch checks
        // and the 12288 case read it.
        rec.Para.StatusControl = 0x2000;
    }
    TFrmDataSet &Open()
    {
        // Each call builds a new window, so a test can change the state and reopen the window to
        // see a different list.
        Window = std::make_unique<TFrmDataSet>(State, Route, [this] { return PortOpen; });
        Window->ShowMessage = [this](const QString &text) { Messages << text; };
        Window->show();
        return *Window;
    }
    template <typename T = QWidget>
    T *Find(const char *name) { return Window->findChild<T *>(name); }
    QComboBox *Combo() { return Find<QComboBox>("ComboBox1"); }
    QLineEdit *Edit() { return Find<QLineEdit>("Edit1"); }
    void Set() { Find<QPushButton>("btnSetTo")->click(); }
};

TEST_F(DataSetWindow, TheListNamesTheParametersOfTheModel)
{
    State.Settings.Language = 1;
    Open();
    QListWidget *list = Find<QListWidget>("ListBox1");
    // With no model name the list has 19 entries. The QMX960LD model adds a 20th entry, the
    // operation mode, at the end.
    ASSERT_EQ(list->count(), 19);
    EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("工作模式"));
    EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("数据设置"));
    EXPECT_TRUE(Find("grpSetting")->isHidden()); // nothing to set before a click

    State.ModelName = "QMX960LD";
    State.Settings.Language = 0;
    Open();
    ASSERT_EQ(Find<QListWidget>("ListBox1")->count(), 20);
    EXPECT_EQ(Find<QListWidget>("ListBox1")->item(19)->text(), "Operation Mode");
}

TEST_F(DataSetWindow, EachEditorKindStartsFromThePresentValue)
{
    Open();
    Window->ListBox1Click(4); // bypass upper limit, a list
    EXPECT_FALSE(Find("grpSetting")->isHidden());
    EXPECT_FALSE(Combo()->isHidden());
    EXPECT_TRUE(Edit()->isHidden());
    EXPECT_EQ(Combo()->count(), 3);
    // The stored 15 is shown as the list item "15%".
    EXPECT_EQ(Combo()->currentText(), "15%");

    Window->ListBox1Click(11); // EOD voltage, a number
    EXPECT_TRUE(Combo()->isHidden());
    // The stored EodVolt of 175 is shown divided by 100.
    EXPECT_EQ(Edit()->text(), "1.75");

    Window->ListBox1Click(15); // status control, the switches
    EXPECT_TRUE(Edit()->isHidden());
    EXPECT_TRUE(Find("lb_Value")->isHidden());
    EXPECT_TRUE(Find<QRadioButton>("RadioGroup4Item0")->isChecked());
    // Group 4 item 0 and group 5 item 1 together show the StatusControl value of 0x2000.
    EXPECT_TRUE(Find<QRadioButton>("RadioGroup5Item1")->isChecked());

    Window->ListBox1Click(0);
    EXPECT_FALSE(Find("lb_Value")->isHidden());
    // Leaving the switches item hides them again and brings back the value label.
    EXPECT_TRUE(Find("RadioGroup4")->isHidden());
}

TEST_F(DataSetWindow, AnOfflineDeviceHidesTheEditor)
{
    Open();
    Window->ListBox1Click(2);
    State.UpsInfo[6].LinkState = kLinkError;
    // This click comes after the device dropped, and it hides the editor, so the link state is
    // checked at click time rather than when the window opens.
    Window->ListBox1Click(3);
    EXPECT_TRUE(Find("grpSetting")->isHidden());
    Set(); // not there to press
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(State.CmdQueue.AnyPending());
}

TEST_F(DataSetWindow, SetChecksQueuesAndStartsTheImageFromTheUnit)
{
    Open();
    State.CmdQueue.ParaSetValue.BattAh = 1; // left from an earlier write
    Window->ListBox1Click(11);
    Edit()->clear();
    // Keys are filtered one by one, so the comma and the letter are dropped, leaving 1.85.
    QTest::keyClicks(Edit(), "1,.8a5");
    EXPECT_EQ(Edit()->text(), "1.85");
    Set();
    EXPECT_TRUE(Messages.isEmpty());
    // 1.85 is queued as 185, the same hundredths scale the editor reads from.
    EXPECT_EQ(State.CmdQueue.ParaSetValue.EodVolt, 185);
    // Before the change is applied, the parameter image is refreshed from the unit's record, so
    // the stale BattAh of 1 becomes 100.
    EXPECT_EQ(State.CmdQueue.ParaSetValue.BattAh, 100); // copied from the unit
    const TUpsCommand &slot = State.CmdQueue.Slots[0];
    // Slot 0 is marked pending, with 255, for address 6.
    EXPECT_EQ(slot.Pending, 255);
    EXPECT_EQ(slot.Addr, 6);
    EXPECT_EQ(slot.StartReg, 40020u);
    // The editor keeps the typed value after a successful set.
    EXPECT_EQ(Edit()->text(), "1.85");
}

TEST_F(DataSetWindow, AnInvalidValueIsReportedResetAndNotQueued)
{
    Open();
    Window->ListBox1Click(13); // limit (100 Ah x 2) / 4 = 50
    Edit()->setText("60");
    Set();
    EXPECT_EQ(Messages, QStringList{"[Max Charge current] value is invalid"});
    // The editor is set back to 50, the same figure as the limit, and takes focus.
    EXPECT_EQ(Edit()->text(), "50");
    EXPECT_EQ(Window->focusWidget(), Edit());
    EXPECT_FALSE(State.CmdQueue.AnyPending());
    // A refused value leaves the parameter image untouched.
    EXPECT_EQ(State.CmdQueue.ParaSetValue.MaxChargeCurrent, 0);

    Messages.clear();
    Window->ListBox1Click(0);
    // List editors also treat having no selected item as invalid, and focus then goes to the list.
    Combo()->setCurrentIndex(-1);
    Set();
    EXPECT_EQ(Messages, QStringList{"[Work Mode] value is invalid"});
    EXPECT_EQ(Window->focusWidget(), Combo());
}

TEST_F(DataSetWindow, ClosedPortStopsBeforeTheCheck)
{
    Open();
    PortOpen = false;
    Window->ListBox1Click(13);
    Edit()->setText("60");
    Set();
    // With the port closed, only the port message appears and the range check never runs, so the
    // out-of-range 60 stays in the editor.
    EXPECT_EQ(Messages, QStringList{"Serial Port Off"});
    EXPECT_EQ(Edit()->text(), "60");
    EXPECT_FALSE(State.CmdQueue.AnyPending());
}

TEST_F(DataSetWindow, TheModelWithRegister50000GetsTwoWrites)
{
    State.ModelName = "VTR5400";
    Open();
    Window->ListBox1Click(15);
    Find<QRadioButton>("RadioGroup4Item1")->setChecked(true);
    Set();
    // Group 4 item 1 adds 0x1000 to the present 0x2000, giving 12288 (0x3000).
    EXPECT_EQ(State.CmdQueue.ParaSetValue.StatusControl, 12288);
    // This model's status write goes first to register 50000 and then to 40027, in two slots that
    // are both pending.
    EXPECT_EQ(State.CmdQueue.Slots[0].StartReg, 50000u);
    EXPECT_EQ(State.CmdQueue.Slots[1].StartReg, 40027u);
    EXPECT_EQ(State.CmdQueue.Slots[1].Pending, 255);
}

} // namespace
