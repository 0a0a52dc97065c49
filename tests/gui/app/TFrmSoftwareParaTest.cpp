/*
 * Drives the software parameter dialog through its widgets and checks what Save and Cancel do to
 * the in-memory settings, the settings file and the autostart entry. The fixture builds the dialog
 * in Show with three callbacks that count port opens and layout refreshes and collect error texts,
 * so each test can see which side effects ran. Tests set Settings before calling Show, and the
 * dialog selects those values when shown; they then change widgets found by object name and click
 * Save or the cancel button. Files go into a per-test temporary directory, so tests share nothing
 * on disk.
 */
#include "gui/app/TFrmSoftwarePara.h"

#include "app/TSettings.h"
#include "serial/ECommsError.h"
#include "support/FileBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SoftwareParaWindow : public ::testing::Test
{
protected:
    // Holds the settings file and the autostart directory, and is removed with the fixture, so
    // nothing written outlives the test.
    QTemporaryDir Dir;
    // Members are initialised in declaration order, so Dir already exists when these paths are
    // built from it; moving these above Dir would call filePath on an object not yet constructed.
    QString SettingsFile = Dir.filePath("UserParaIni.ini");
    QString AutoStartDir = Dir.filePath("autostart");
    TSettings Settings;
    std::unique_ptr<TFrmSoftwarePara> Window;
    // Counts calls to the port-open callback, so tests can tell whether Save reopened the port.
    int PortOpens = 0;
    int Layouts = 0;
    // When set, the port-open callback throws ECommsError after counting, and the dialog has to
    // pass that error to the error callback.
    bool PortFails = false;
    QStringList Errors;

    // Builds a new dialog over the shared Settings and SettingsFile, replacing and destroying any
    // earlier one, so a test can call it again to see what a later opening shows after a save.
    TFrmSoftwarePara &Show()
    {
        // The three callbacks are given positionally, in the order port open, layout refresh and
        // error display, so their order must match TActions.
        TFrmSoftwarePara::TActions actions{
            [this] {
                // Counting comes before the throw, so a failed open is still counted.
                ++PortOpens;
                if (PortFails)
                    throw ECommsError("Cannot open the serial port");
            },
            [this] { ++Layouts; },
            [this](const QString &text) { Errors << text; },
        };
        // The dialog is given one detected port, /dev/ttyUSB0, which the save test selects by
        // text.
        Window = std::make_unique<TFrmSoftwarePara>(Settings, SettingsFile,
                                                    TAutoStartEntry(Dir.filePath("none"), AutoStartDir, "/opt/orvan"),
                                                    QStringList{"/dev/ttyUSB0"}, actions);
        Window->show();
        return *Window;
    }

    template <typename T = QWidget>
    T *Find(const char *name) const
    {
        // Searches the whole widget tree below the dialog by object name, as findChild does by
        // default, and also requires the widget to be of type T.
        return Window->findChild<T *>(QLatin1String(name));
    }

    QString Shown(const char *combo) const { return Find<QComboBox>(combo)->currentText(); }
    // Clicks the save button as a user would, so its handler has run by the time the checks that
    // follow execute.
    void Save() { Find<QPushButton>("SaveSetBtn")->click(); }
    // The autostart entry is a desktop file in AutoStartDir, and its presence is what saving with
    // the autostart box checked produces.
    bool EntryExists() const { return QFileInfo::exists(AutoStartDir + "/Orvan 2000.desktop"); }
};

} // namespace

TEST_F(SoftwareParaWindow, ShowingSelectsTheStoredValuesAndCancelChangesNothing)
{
    Settings.PortInfo.ComName = "COM25";
    Settings.PortInfo.BaudRate = 4800;
    Settings.PortInfo.AutoStart = true;
    Settings.PortInfo.Protocol = 0;
    Show();
    EXPECT_EQ(Window->windowTitle(), "Software Parameter Setting");
    EXPECT_EQ(Find<QCheckBox>("crbAutoStartup")->text(), "Automatic Run Program At Windows Startup");
    EXPECT_EQ(Shown("cbxComName"), "COM25");
    // The port list holds 257 items even though Show passed only one detected port.
    EXPECT_EQ(Find<QComboBox>("cbxComName")->count(), 257);
    EXPECT_EQ(Shown("cbxBaudRate"), "4800");
    // Protocol 0 selects the first of the three protocol items.
    EXPECT_EQ(Shown("cbxcurProtocol"), "YD/T V3.1");
    EXPECT_EQ(Find<QComboBox>("cbxcurProtocol")->count(), 3);
    EXPECT_EQ(Shown("cbxPollMode"), "Fixed pace");
    EXPECT_EQ(Find<QLabel>("lbPollMode")->text(), "Poll pace:");
    EXPECT_TRUE(Find<QCheckBox>("crbAutoStartup")->isChecked());
    EXPECT_EQ(Settings.PortInfo.Protocol, 0);

    // Cancel changes nothing, and writes nothing.
    Find<QComboBox>("cbxcurProtocol")->setCurrentIndex(2);
    // Button4 is the cancel button: it rejects the dialog, leaving the protocol change unapplied,
    // the file unwritten and the port untouched.
    Find<QPushButton>("Button4")->click();
    EXPECT_EQ(Window->result(), QDialog::Rejected);
    EXPECT_EQ(Settings.PortInfo.Protocol, 0);
    EXPECT_FALSE(QFileInfo::exists(SettingsFile));
    EXPECT_EQ(PortOpens, 0);
}

TEST_F(SoftwareParaWindow, ChineseCaptions)
{
    // Language 1 switches every caption to Chinese, including the poll-mode items.
    Settings.Language = 1;
    Show();
    EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("软件参数设定"));
    EXPECT_EQ(Find<QLabel>("bsSkinLabel2")->text(), QString::fromUtf8("通讯串口"));
    EXPECT_EQ(Find<QLabel>("lbProtocol")->text(), QString::fromUtf8("通讯协议:"));
    EXPECT_EQ(Find<QLabel>("lbPollMode")->text(), QString::fromUtf8("轮询节拍:"));
    EXPECT_EQ(Find<QComboBox>("cbxPollMode")->itemText(1), QString::fromUtf8("总线节拍"));
    EXPECT_EQ(Find<QComboBox>("cbxPollMode")->itemText(2), QString::fromUtf8("状态优先"));
    EXPECT_EQ(Find<QPushButton>("SaveSetBtn")->text(), QString::fromUtf8("保存设置"));
}

TEST_F(SoftwareParaWindow, SaveReopensThePortFollowsTheLayoutAndWritesTheFileAndTheEntry)
{
    // The settings file already holds a comment and an unrelated section, so the test can confirm
    // that saving merges into the file rather than replacing it.
    WriteFileBytes(SettingsFile, "; kept\n[Other]\nKey=1\n");
    Settings.PortInfo.BaudRate = 19200;
    Show();
    EXPECT_EQ(Shown("cbxBaudRate"), "19200");
    // The port chosen here by text is the one detected port handed to the dialog in Show.
    Find<QComboBox>("cbxComName")->setCurrentText("/dev/ttyUSB0");
    Find<QComboBox>("cbxBaudRate")->setCurrentText("9600");
    Find<QCheckBox>("crbAutoStartup")->setChecked(true);
    // The Modbus item is stored as protocol 2, as the check on the stored file shows.
    Find<QComboBox>("cbxcurProtocol")->setCurrentText("Modbus");
    EXPECT_EQ(Find<QComboBox>("cbxPollMode")->itemText(2), "State first");
    Find<QComboBox>("cbxPollMode")->setCurrentIndex(2);
    Save();

    EXPECT_EQ(Window->result(), QDialog::Accepted);
    // One Save produces exactly one port open and one layout refresh, with no error.
    EXPECT_EQ(PortOpens, 1);
    EXPECT_EQ(Layouts, 1);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(EntryExists());
    TSettings stored;
    LoadSettings(stored, SettingsFile);
    EXPECT_EQ(stored.PortInfo.ComName, "/dev/ttyUSB0");
    EXPECT_EQ(stored.PortInfo.BaudRate, 9600);
    EXPECT_EQ(stored.PortInfo.Protocol, 2);
    EXPECT_TRUE(stored.PortInfo.AutoStart);
    EXPECT_EQ(stored.PortInfo.PollMode, 2);
    // The test never touches ReplyTimeout, yet it is written to the file as 500.
    EXPECT_EQ(stored.PortInfo.ReplyTimeout, 500);
    // The unrelated [Other] section survives, which shows that saving merges with the existing
    // file.
    EXPECT_TRUE(ReadFileBytes(SettingsFile).contains("[Other]"));

    // Saved again with the box cleared, the entry goes.
    Show();
    Find<QCheckBox>("crbAutoStartup")->setChecked(false);
    Save();
    EXPECT_FALSE(EntryExists());
}

TEST_F(SoftwareParaWindow, PortThatCannotOpenKeepsTheWindowOpenAndTheFileUntouched)
{
    PortFails = true;
    Show();
    Find<QComboBox>("cbxComName")->setCurrentText("COM7");
    Save();
    // The exception text from the port-open callback reaches the error callback unchanged.
    EXPECT_EQ(Errors, QStringList{"Cannot open the serial port"});
    EXPECT_TRUE(Window->isVisible());
    // The failure stops the save before the layout refresh and the file write.
    EXPECT_EQ(Layouts, 0);
    EXPECT_FALSE(QFileInfo::exists(SettingsFile));
    // The in-memory settings already hold the new port: they are applied before the port is opened
    // and stay applied after the open fails.
    EXPECT_EQ(Settings.PortInfo.ComName, "COM7");

    PortFails = false;
    // A second Save with a working port closes the dialog and writes the file, without the port
    // having to be chosen again.
    Save();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(SettingsFile));
}

TEST_F(SoftwareParaWindow, NetworkPortsAreTypedInCheckedAndKept)
{
    Settings.PortInfo.ComName = "COM1";
    Settings.PortInfo.Protocol = 2;
    Show();
    auto *port = Find<QComboBox>("cbxComName");
    // The port box must be editable so network addresses can be typed into it.
    ASSERT_TRUE(port->isEditable());

    // Each row is a text refused before anything is applied, together with the protocol item to
    // select with it and part of the expected error message. The last address is well formed and
    // is refused only because protocol item 0 is chosen.
    const struct { const char *typed; int protocolItem; const char *errorPart; } refused[] = {
        {"tcp://10.0.0.5", 2, "the port number is missing"},
        {"tcp://10.0.0.5:70000", 2, "1 to 65535"},
        {"modbus-tcp://fd00::5:502", 2, "in brackets"},
        {"tcp://bad host:4001", 2, "no host name"},
        {"modbus-tcp://gw.site:502", 0, "Modbus protocol only"},
    };
    for (const auto &c : refused) {
        Errors.clear();
        port->setEditText(c.typed);
        Find<QComboBox>("cbxcurProtocol")->setCurrentIndex(c.protocolItem);
        Save();
        ASSERT_EQ(Errors.size(), 1) << c.typed;
        EXPECT_TRUE(Errors[0].contains(c.errorPart)) << Errors[0].toStdString();
        EXPECT_TRUE(Window->isVisible());
        // Unlike a port that fails to open, a refused address changes no setting and opens no
        // port.
        EXPECT_EQ(Settings.PortInfo.ComName, "COM1") << "nothing applied for " << c.typed;
        EXPECT_EQ(PortOpens, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(SettingsFile));

    Errors.clear();
    // The surrounding spaces are trimmed before storing. An IPv6 host is accepted only in
    // brackets, as the third refused row shows.
    port->setEditText(" modbus-tcp://[fd00::5]:502 ");
    Find<QComboBox>("cbxcurProtocol")->setCurrentIndex(2);
    Save();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Settings.PortInfo.ComName, "modbus-tcp://[fd00::5]:502");
    EXPECT_EQ(PortOpens, 1);
    // The file stores the trimmed address exactly as ComName.
    EXPECT_TRUE(ReadFileBytes(SettingsFile).contains("ComName=modbus-tcp://[fd00::5]:502"));

    // Shown again, the stored address is in the list and selected.
    Show();
    EXPECT_EQ(Shown("cbxComName"), "modbus-tcp://[fd00::5]:502");
}

// The second source: orvand services by their URLs. Saving it stores the
// checked URLs and opens no port; a bad URL is refused with nothing stored;
// choosing the port again forgets them.
TEST_F(SoftwareParaWindow, AnOrvandSourceIsStoredWithItsUrlsAndOpensNoPort)
{
    // The existing [Other] section lets the test check that a refused save adds no [Console]
    // section to the file.
    WriteFileBytes(SettingsFile, "[Other]\nKey=1\n");
    Show();
    EXPECT_EQ(Find<QComboBox>("cbxSource")->itemText(1), "an orvand service");
    // The URL box is disabled until the second source is chosen, and the port box is disabled
    // while that source is selected.
    EXPECT_FALSE(Find<QLineEdit>("edtOrvandUrl")->isEnabled());
    Find<QComboBox>("cbxSource")->setCurrentIndex(1);
    EXPECT_TRUE(Find<QLineEdit>("edtOrvandUrl")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("cbxComName")->isEnabled());

    // These are two comma-separated URLs, and the second has no scheme. The whole text is refused,
    // and the error names that entry.
    Find<QLineEdit>("edtOrvandUrl")->setText("http://127.0.0.1:9613, bus-b:9613");
    Save();
    EXPECT_NE(Window->result(), QDialog::Accepted);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("bus-b:9613")) << Errors[0].toStdString();
    EXPECT_FALSE(ReadFileBytes(SettingsFile).contains("[Console]"));

    Errors.clear();
    Find<QLineEdit>("edtOrvandUrl")->setText("http://127.0.0.1:9613/, https://bus-b:9613");
    Save();
    EXPECT_EQ(Window->result(), QDialog::Accepted);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    // Saving this source opens no port.
    EXPECT_EQ(PortOpens, 0);
    TSettings stored;
    LoadSettings(stored, SettingsFile);
    EXPECT_EQ(stored.ConsoleConnect, "http://127.0.0.1:9613,https://bus-b:9613");

    Show();
    // The reopened dialog picks the source from the stored URLs and shows them in their normalised
    // form.
    EXPECT_EQ(Find<QComboBox>("cbxSource")->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>("edtOrvandUrl")->text(), "http://127.0.0.1:9613,https://bus-b:9613");
    // Switching back to the port source makes the save open the port and clear ConsoleConnect in
    // the file.
    Find<QComboBox>("cbxSource")->setCurrentIndex(0);
    Save();
    EXPECT_EQ(PortOpens, 1);
    LoadSettings(stored, SettingsFile);
    EXPECT_TRUE(stored.ConsoleConnect.isEmpty());
}
