/*
 * Tests the main window on the shared fixture without starting the poll engine. Each test writes
 * settings and device files, opens the window, then drives it through menu actions, buttons or
 * public handlers and reads back labels, State and files. The areas covered are the startup
 * directories and status panels, the event-log status, captions in both languages, the
 * protocol-dependent control menu, selection and deletion through the tree, the exit question with
 * saving, the log windows, the debug fields and the main timer. Dialogs and questions go through
 * replaceable hooks and are recorded in Messages, Errors and Questions, so no test blocks on a
 * modal window.
 */
#include "gui/app/TFrmMain.h"

#include "MainWindowFixture.h"
#include "gui/model/TFrmDeviceTree.h"
#include "gui/model/TFrmRealTimeView.h"
#include "gui/widgets/CaptionApplier.h"
#include "log/TEventLog.h"
#include "model/DeviceNodeLook.h"
#include "model/TDeviceList.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Expected texts are written as UTF-8 literals; converting them here lets the Chinese captions
// compare equal to what the widgets hold.
QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST_F(MainWindowFixture, CreationMakesDirectoriesAndShowsTheVersion)
{
    // The version string given to Open is what StatusPanel3 shows after "Version ".
    Open(QStringLiteral("1.0.0.4"));
    EXPECT_TRUE(QFileInfo(Paths.RecordDir).isDir());
    EXPECT_TRUE(QFileInfo(Paths.BackupDir).isDir());
    // The device list file exists right after creation even though no devices were written.
    EXPECT_TRUE(QFileInfo::exists(Paths.RecordDir + QStringLiteral("TreeNode.dat")));
    EXPECT_EQ(Find<QLabel>("StatusPanel3")->text(), "Version 1.0.0.4");
    EXPECT_TRUE(Find<QLabel>("StatusPanel2")->text().isEmpty());
    EXPECT_TRUE(Window->Timer1().isActive());
    // The main timer runs from creation at a 10 ms interval.
    EXPECT_EQ(Window->Timer1().interval(), 10);
    EXPECT_EQ(State.UpsInfo[7].Addr, 7);
    // Before any reply, record 7 already carries its own address and a lost link.
    EXPECT_EQ(State.UpsInfo[7].LinkState, kLinkLost);
}

// An event log that cannot be written keeps the window open and says so in
// the status bar until the file takes the held records.
TEST_F(MainWindowFixture, ALogThatCannotBeWrittenShowsInTheStatusBarUntilItRecovers)
{
    // A directory is made at the log file's own path, so opening that path as a file for writing
    // fails.
    const QString live = QDir(Paths.RecordDir).filePath(QStringLiteral("EventLog.dat"));
    ASSERT_TRUE(QDir().mkpath(live));
    Open();
    // This event cannot be written, so the log holds it and the status label appears.
    Window->Core().EventLog().LogSoftwareEvent(0);
    QLabel *status = Find<QLabel>("StatusLogWrites");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isHidden());
    // The tooltip carries the full failing path; the visible text only needs to begin with the
    // same phrase.
    EXPECT_TRUE(status->toolTip().startsWith("event log: cannot write \"" + live + "\"")) << status->toolTip().toStdString();
    EXPECT_TRUE(status->text().startsWith("event log: cannot write")) << status->text().toStdString();

    // With the directory gone, the retry writes the one held record, and the label reports that
    // count.
    ASSERT_TRUE(QDir(live).removeRecursively());
    Window->Core().RetryLogWrites();
    EXPECT_EQ(status->text(), "event log: writing works again; 1 held records written");
    EXPECT_EQ(TEventLog::ReadEventFile(live).size(), 1u);
}

TEST_F(MainWindowFixture, VersionTextWhenNone)
{
    Open(QString());
    // An empty version still leaves the prefix and its trailing space.
    EXPECT_EQ(Find<QLabel>("StatusPanel3")->text(), "Version ");
}

TEST_F(MainWindowFixture, StatusPassShowsTheClosedPortInTheCurrentLanguage)
{
    // Language 0 gives English and 1 gives Chinese, both for the panel and for the port button.
    const struct { const char *language; const char *panel; const char *button; } cases[] = {
        {"0", "COM is closed", "Open COM"},
        {"1", "串口已关闭", "开启串口"},
    };
    for (const auto &c : cases) {
        WriteSettings(QByteArray("[Language]\nLanguage=") + c.language + "\n");
        // Open runs once per case, so each window is built from the settings just written.
        Open();
        Window->StatusPass();
        EXPECT_EQ(Find<QLabel>("StatusPanel1")->text(), Text(c.panel));
        EXPECT_EQ(Find<QPushButton>("btnCom")->text(), Text(c.button));
    }
}

TEST_F(MainWindowFixture, CaptionsFollowTheLanguageSwitch)
{
    WriteDevices({1});
    Open();
    const struct { const char *name; TCaptionRole role; const char *english; const char *chinese; } cases[] = {
        {"TFrmMain", TCaptionRole::Caption, "VTR5200 Monitor", "VTR5200监控"},
        {"mni100", TCaptionRole::Caption, "System", "系统"},
        {"mniTurnOn", TCaptionRole::Caption, "Turn On/Off", "开关机"},
        {"mni400", TCaptionRole::Caption, "Language", "Language"},
        {"btnNew", TCaptionRole::Caption, "Append", "添加"},
        {"btnNew", TCaptionRole::Hint, "Append inverter of need to be Monitored ", "在设备树中添加要被监控的逆变器"},
        {"bsSkinSpeedButton6", TCaptionRole::Hint, "About", "帮助"},
        {"bsSkinTabSheet4", TCaptionRole::Caption, "Sketch Map", "示意图"},
        {"AdvPanel6", TCaptionRole::Caption, "Capability of Battery", "电池容量率"},
        {"Chart1", TCaptionRole::Caption, "Input Voltage(V)", "输入电压(V)"},
        {"grpSwitch", TCaptionRole::Hint, "ON express switch is closed,OFF express switch is open", "ON为闭合,OFF为断开"},
    };
    auto check = [&](bool chinese) {
        for (const auto &c : cases) {
            QObject *control = Window->findChild<QObject *>(QLatin1String(c.name));
            // The window has no child named after its own class, so its caption is read from the
            // window itself.
            if (QLatin1String(c.name) == QLatin1String("TFrmMain"))
                control = Window.get();
            ASSERT_NE(control, nullptr) << c.name;
            const QString shown = c.role == TCaptionRole::Hint ? control->property("toolTip").toString()
                                                                : CaptionOf(control);
            EXPECT_EQ(shown, Text(chinese ? c.chinese : c.english)) << c.name;
        }
        // A device's child 1 is its graph node, whose label follows the language as well.
        QTreeWidgetItem *device = Window->Tree()->topLevelItem(0);
        EXPECT_EQ(device->child(1)->text(0), Text(chinese ? "曲线图" : "Graph"));
    };
    check(false);
    // mni401 switches to language 1 and mni402 back to 0; each switch must relabel the controls
    // already on screen.
    Window->findChild<QAction *>(QStringLiteral("mni401"))->trigger();
    EXPECT_EQ(State.Settings.Language, 1);
    check(true);
    Window->findChild<QAction *>(QStringLiteral("mni402"))->trigger();
    EXPECT_EQ(State.Settings.Language, 0);
    check(false);
}

TEST_F(MainWindowFixture, ControlMenuAppearsWithAModbusProtocol)
{
    WriteSettings("[CommPort]\nProtocol=1\n");
    Open();
    auto visible = [&](const char *name) {
        // mni300 is a menu and the other names are actions, so the lookup falls back to an action
        // when no menu of that name exists.
        QMenu *menu = Find<QMenu>(name);
        return menu != nullptr ? menu->menuAction()->isVisible()
                               : Window->findChild<QAction *>(QLatin1String(name))->isVisible();
    };
    Window->StatusPass();
    for (const char *name : {"mni300", "mni101", "mni301", "mniTurnOn"})
        EXPECT_FALSE(visible(name)) << name;
    // Visibility changes only on the next StatusPass, not on the assignment itself.
    State.Settings.PortInfo.Protocol = 2;
    Window->StatusPass();
    for (const char *name : {"mni300", "mni101", "mni301", "mniTurnOn"})
        EXPECT_TRUE(visible(name)) << name;
}

TEST_F(MainWindowFixture, UserSetOnADeviceNotOnlineOnlyWarns)
{
    WriteDevices({5});
    Open();
    // An error link and a lost link both lead only to the warning; no settings window follows.
    for (std::uint8_t link : {kLinkError, kLinkLost}) {
        Messages.clear();
        State.UpsInfo[5].LinkState = link;
        Window->findChild<QAction *>(QStringLiteral("mni101"))->trigger();
        EXPECT_EQ(Messages, QStringList{"The device is not communication!"}) << int(link);
    }
    State.UpsInfo[5].LinkState = kLinkOnline;
    Messages.clear();
    // With the link online the same handler shows no warning.
    Window->UserSetClick();
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(MainWindowFixture, DeleteNeedsASelectionAndSelectsTheNextDevice)
{
    Open();
    EXPECT_FALSE(Find<QPushButton>("btnDelete")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnProperty")->isEnabled());
    // Nothing is selected yet, so the delete returns without touching the list.
    Window->DeleteSelectedDevice(); // nothing selected: nothing happens
    EXPECT_EQ(State.DeviceList.Count(), 0);

    WriteDevices({10, 20, 30});
    // State is reset so the second Open starts from the written files alone.
    State = TMonitorState{};
    Open();
    Window->Tree()->TreeView1Click(Window->Tree()->topLevelItem(1));
    EXPECT_EQ(Window->GetSelDevAddr(), 20);
    Find<QPushButton>("btnDelete")->click();
    EXPECT_EQ(State.DeviceList.Count(), 2);
    // Deleting the middle device moves 30 into index 1, and that device becomes the selection.
    EXPECT_EQ(Window->GetSelDevAddr(), 30);
    EXPECT_EQ(Window->Tree()->currentItem(), Window->Tree()->topLevelItem(1));
    // The file shrinks to two entries: 84 bytes is 2 × 42.
    EXPECT_EQ(QFileInfo(Paths.RecordDir + QStringLiteral("TreeNode.dat")).size(), 84);
}

TEST_F(MainWindowFixture, TreeClicksChooseDeviceAndPage)
{
    WriteDevices({3, 9, 12});
    Open();
    // Loading selects the first device in the list.
    EXPECT_EQ(Window->GetSelDevAddr(), 3); // the first device after loading
    QTreeWidgetItem *second = Window->Tree()->topLevelItem(1);
    Window->Tree()->TreeView1Click(second->child(1));
    EXPECT_EQ(Window->GetSelDevAddr(), 9);
    // Counting nodes in tree order, device 1 is 0 with children 1 and 2, and device 2 is 3 with
    // children 4 and 5, so its graph node is 5.
    EXPECT_EQ(State.Selection.FidxSelNode, 5);
    EXPECT_TRUE(Window->View()->GraphPageShown());
    Window->Tree()->TreeView1Click(second->child(0));
    EXPECT_FALSE(Window->View()->GraphPageShown());
    Window->Tree()->TreeView1Click(Window->Tree()->topLevelItem(2));
    EXPECT_EQ(Window->GetSelDevAddr(), 12);
    EXPECT_FALSE(Window->View()->GraphPageShown());
}

TEST_F(MainWindowFixture, ClosedPortShowsEveryDeviceAsLost)
{
    WriteDevices({1, 2});
    Open();
    State.UpsInfo[1].LinkState = kLinkOnline;
    State.UpsInfo[1].State = 4;
    State.UpsInfo[1].InputVolt[0] = 220;
    Window->RefreshView();
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem *node = Window->Tree()->topLevelItem(i);
        EXPECT_EQ(node->text(0), QStringLiteral("UPS%1  (Communication lost)").arg(i + 1));
        EXPECT_EQ(node->data(0, TFrmDeviceTree::kIconRole).toInt(), kIconOffline);
    }
    // RefreshView zeroes the stored voltage itself, not only the text shown for it.
    EXPECT_EQ(State.UpsInfo[1].InputVolt[0], 0.0); // stale values are not shown
}

TEST_F(MainWindowFixture, DevicesWithoutABusAddressAreListedButNeverLookedUp)
{
    // 253, 0 and 255 are listed, and the name of 253 below still comes from its number.
    WriteDevices({253, 0, 255, 6}); // a damaged or foreign list file
    // 255 turns the debug fields on, so UpdateDebugLabel takes its full path for each of these
    // entries.
    State.Debug.DebugShow = 255;
    Open();
    ASSERT_EQ(State.DeviceList.Count(), 4);
    // Every handler that reads the selection runs for each entry; the check after the loop is that
    // none of them reported an error.
    for (int position : {1, 2, 3, 4}) {
        Window->Tree()->TreeView1Click(Window->Tree()->topLevelItem(position - 1));
        Window->RefreshView();
        Window->UpdateDebugLabel();
        Window->UserSetClick();
    }
    EXPECT_EQ(Window->Tree()->topLevelItem(0)->text(0), QStringLiteral("UPS253  (Communication lost)"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowFixture, NoOnTheExitQuestionChangesNothing)
{
    const QByteArray ini = "; kept as written\n[Language]\nLanguage=0\n";
    WriteSettings(ini);
    Open();
    Window->show();
    // The change stays in memory only; a save would write it.
    Window->ChineseClick(); // a change in memory that a save would write
    ExitAnswer = false;
    EXPECT_FALSE(Window->close());
    EXPECT_EQ(Questions, QStringList{Text("您确定要退出系统吗?")});
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->Timer1().isActive());
    // The file is byte for byte as written, comment line included, so No neither saves nor
    // rewrites it.
    EXPECT_EQ(ReadFileBytes(Paths.SettingsFile), ini);
}

TEST_F(MainWindowFixture, YesOnTheExitQuestionSavesAndCloses)
{
    WriteSettings("[Language]\nLanguage=0\n");
    Open();
    Window->show();
    State.Settings.Language = 1;
    ExitAnswer = true;
    EXPECT_TRUE(Window->close());
    // The question is in English because setting Language directly does not apply it, unlike the
    // ChineseClick in the test above.
    EXPECT_EQ(Questions, QStringList{"Exit Program ?"});
    EXPECT_FALSE(Window->Timer1().isActive());
    // The saved file takes the in-memory value.
    EXPECT_TRUE(ReadFileBytes(Paths.SettingsFile).contains("Language=1"));
}

TEST_F(MainWindowFixture, FailedSaveAsksWhetherToExitWithoutSaving)
{
    Open();
    Window->show();
    // A directory where the settings file should be cannot be written.
    QFile::remove(Paths.SettingsFile);
    // A directory at the settings path makes the save fail.
    ASSERT_TRUE(QDir().mkpath(Paths.SettingsFile));
    // Yes to the exit, No to leaving unsaved: the window stays and refreshes.
    QStringList answers{"yes", "no"};
    // The replacement hook answers questions in order from the list, so the first answer goes to
    // the exit question and the second to the unsaved-exit question.
    Window->AskYesNo = [&](const QString &text) {
        Questions << text;
        return answers.takeFirst() == "yes";
    };
    EXPECT_FALSE(Window->close());
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.value(0).startsWith(QStringLiteral("Unable to write to"))) << Errors.value(0).toStdString();
    EXPECT_EQ(Questions, QStringList({"Exit Program ?", "The settings could not be saved. Exit without saving them?"}));
    EXPECT_TRUE(Window->isVisible());
    // After the refusal the window keeps running, its timer included.
    EXPECT_TRUE(Window->Timer1().isActive());

    // Yes to both: the program ends without its settings.
    answers = {"yes", "yes"};
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(MainWindowFixture, SignalledCloseAsksNothing)
{
    Open();
    Window->show();
    // This close asks no question, yet the settings file is still written.
    Window->CloseWithoutQuestion();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(Paths.SettingsFile));
}

TEST_F(MainWindowFixture, LogCommandsOpenTheirWindowsForOneUse)
{
    Open();
    const struct { const char *item; const char *button; const char *window; } cases[] = {
        {"mni201", "bsSkinSpeedButton4", "TFrmEventLog"},
        {"mni202", "bsSkinSpeedButton5", "TFrmDataLog"},
        {"mni203", "bsSkinSpeedButton8", "TFrmDataLogSet"},
    };
    QStringList shown;
    // The replacement records each dialog's class and returns at once, so no window blocks.
    Window->RunModal = [&](QDialog &window) { shown << QString::fromLatin1(window.metaObject()->className()); };
    for (const auto &c : cases) {
        Window->findChild<QAction *>(QLatin1String(c.item))->trigger();
        Find<QToolButton>(c.button)->click();
        // The menu item and the tool button each open one window of the same class.
        EXPECT_EQ(shown, QStringList({c.window, c.window})) << c.item;
        shown.clear();
    }
    // Nothing of them stays behind.
    EXPECT_EQ(Window->findChildren<QDialog *>().size(), 1); // the progress window, kept for the run
}

TEST_F(MainWindowFixture, DebugFieldsFollowDebugShow)
{
    WriteDevices({5, 6});
    Open();
    Window->show(); // the tool bar lays out its widgets when shown
    State.UpsInfo[5].TxCnt = 40;
    State.UpsInfo[5].RxCnt = 31;
    State.UpsInfo[5].OkCnt = 30;
    State.UpsInfo[5].OkRate = 75;
    State.UpsInfo[5].NoReplyCnt = 2;
    // These five controls are shown only while debug display is on.
    const char *controls[] = {"lblDevID", "edtTreeData", "edtArrEq", "edtNode", "lblUpsState"};

    Window->StatusPass();
    for (const char *name : controls)
        EXPECT_TRUE(Find(name)->isHidden()) << name;

    State.Debug.DebugShow = 255;
    Window->StatusPass();
    Window->RefreshView();
    QCoreApplication::processEvents(); // the tool bar lays out again
    for (const char *name : controls)
        EXPECT_FALSE(Find(name)->isHidden()) << name;
    // lblDevID reads OkRate 75%, then NoReplyCnt 2 after R, then RxCnt:OkCnt/TxCnt as 31:30/40.
    EXPECT_EQ(Find<QLabel>("lblDevID")->text(), "Cur[0]:0  Dev[5]:75%;R:2; 31:30/40");
    EXPECT_EQ(Find<QLineEdit>("edtNode")->text(), "FidxSelNode=0FSelDevAddr=5");
    EXPECT_EQ(Find<QLineEdit>("edtArrEq")->text(), "Select:5 Addr:5 SelNode:0");
    EXPECT_EQ(Find<QLineEdit>("edtTreeData")->text(), "Items:1 Name:UPS5 Addr:5 Node:0");
}

TEST_F(MainWindowFixture, MainTimerCountsItsTicksAndRefreshes)
{
    Open();
    for (int tick = 0; tick < 66; ++tick)
        Window->Timer1Timer();
    EXPECT_EQ(State.DiagCounters[0], 10);
    // Counter 10 goes up on every tick and reaches 66; counters 0 and 16 end at 10 and 1.
    EXPECT_EQ(State.DiagCounters[10], 66);
    EXPECT_EQ(State.DiagCounters[16], 1);
    EXPECT_FALSE(Find<QLabel>("StatusPanel4")->text().isEmpty());
}
