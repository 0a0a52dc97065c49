/*
 * Checks the plain helpers behind the software-parameter dialog. They build the lists offered for
 * port, baud rate, protocol and poll mode, find the item a stored value selects, and have
 * ApplySoftwareChoices write a dialog's choices back into TSettings.PortInfo. The list builders
 * and ItemIndex are tested on their own. The ApplySoftwareChoices tests start from settings with
 * chosen values, to show which fields a save overwrites and which it leaves alone.
 */
#include "app/SoftwareParaChoices.h"

#include "app/TSettings.h"

#include <gtest/gtest.h>

TEST(SoftwareParaChoicesTest, PortListOffersEveryComNameTheSystemDevicesAndTheStoredName)
{
    // ttyS0 and ttyS4 map onto COM names already in the list, so only ttyUSB0 and ttyACM1 add
    // entries.
    const QStringList devices = {"/dev/ttyS0", "/dev/ttyS4", "/dev/ttyUSB0", "/dev/ttyACM1"};
    const QStringList items = PortListItems("/dev/pts/7", devices);
    // 256 COM names, then the two devices not already covered, then the stored name, which is
    // appended last because it is in neither.
    ASSERT_EQ(items.size(), 256 + 3);
    EXPECT_EQ(items.first(), "COM1");
    EXPECT_EQ(items[255], "COM256");
    // ttyS0 and ttyS4 are COM1 and COM5 already.
    EXPECT_EQ(items.mid(256), (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/pts/7"}));

    // A stored name that is already offered adds nothing: COM12 is among the 256 and /dev/ttyUSB0
    // is one of the devices, so both give 256 + 2 = 258.
    EXPECT_EQ(PortListItems("COM12", devices).size(), 258);
    EXPECT_EQ(PortListItems("/dev/ttyUSB0", devices).size(), 258);
    EXPECT_EQ(PortListItems("com3", {}).last(), "com3"); // case counts
}

TEST(SoftwareParaChoicesTest, StoredValuesAreSelected)
{
    const struct {
        const char *comName;
        int index;
    } ports[] = {{"COM1", 0}, {"COM20", 19}, {"COM25", 24}, {"COM256", 255}, {"/dev/ttyUSB0", 256}, {"", 0}};
    for (const auto &c : ports) {
        SCOPED_TRACE(c.comName);
        EXPECT_EQ(ItemIndex(PortListItems(c.comName, {}), c.comName), c.index);
    }

    const struct {
        qint32 stored;
        const char *shown;
    } rates[] = {{2400, "2400"}, {4800, "4800"}, {9600, "9600"}, {19200, "19200"}, {0, "2400"}, {-5, "2400"}};
    for (const auto &c : rates) {
        SCOPED_TRACE(c.stored);
        const QStringList items = BaudListItems(c.stored);
        EXPECT_EQ(items[ItemIndex(items, QString::number(c.stored))], c.shown);
    }
}

TEST(SoftwareParaChoicesTest, ProtocolEntriesStandForTheStoredCodes)
{
    EXPECT_EQ(ProtocolListItems(), QStringList({"YD/T V3.1", "ROrizu", "Modbus"}));
    const struct {
        quint8 stored;
        int shown;
        int chosen;
        quint8 saved;
    } cases[] = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2},
        {3, 2, 2, 3},   // Modbus as well, kept when Modbus stays chosen
        {3, 2, 0, 0},
        {0, 0, 2, 2},
        {9, -1, -1, 9}, // no protocol: nothing shown, nothing changed
        {9, -1, 1, 1},
    };
    // Each case checks both directions: the item shown for a stored code, and the code saved for
    // the chosen item. Stored 3 survives only while Modbus (item 2) stays chosen, and with no item
    // chosen (-1) stored 9 is kept.
    for (const auto &c : cases) {
        EXPECT_EQ(ProtocolItemIndex(c.stored), c.shown) << int(c.stored);
        EXPECT_EQ(ProtocolFromItem(c.chosen, c.stored), c.saved) << int(c.stored) << " " << c.chosen;
    }
}

TEST(SoftwareParaChoicesTest, SavingStoresTheChoices)
{
    TSettings settings;
    settings.PortInfo.Protocol = 0;
    settings.PortInfo.StopBits = 2;
    // The fourth member is the protocol item. StopBits is not among the choices, so the earlier 2
    // must survive.
    ApplySoftwareChoices(settings, {"COM3", "4800", true, 2});
    EXPECT_EQ(settings.PortInfo.ComName, "COM3");
    EXPECT_EQ(settings.PortInfo.BaudRate, 4800);
    EXPECT_EQ(settings.PortInfo.Protocol, 2);
    EXPECT_TRUE(settings.PortInfo.AutoStart);
    EXPECT_EQ(settings.PortInfo.StopBits, 2);

    // Baud text that is not a number is saved as 2400.
    ApplySoftwareChoices(settings, {"COM3", "fast", false});
    EXPECT_EQ(settings.PortInfo.BaudRate, 2400);
    EXPECT_FALSE(settings.PortInfo.AutoStart);
}

TEST(SoftwareParaChoicesTest, ThePaceIsOfferedAsStoredAndTheTimeOutKept)
{
    EXPECT_EQ(PollModeItems(false), (QStringList{"Fixed pace", "Pace of the bus", "State first"}));
    EXPECT_EQ(PollModeItems(true), (QStringList{QString::fromUtf8("固定节拍"), QString::fromUtf8("总线节拍"),
                                                QString::fromUtf8("状态优先")}));
    // Stored modes past the three offered, such as 3 or 255, show the first item.
    const struct { quint8 stored; int shown; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {255, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(PollModeIndex(c.stored), c.shown) << int(c.stored);

    TSettings settings;
    settings.PortInfo.ReplyTimeout = 1200;
    // The fifth member is the poll-mode item and the protocol item is -1. ReplyTimeout is not
    // among the choices, so 1200 must survive each save.
    ApplySoftwareChoices(settings, {"COM1", "9600", false, -1, 1});
    EXPECT_EQ(settings.PortInfo.PollMode, 1);
    EXPECT_EQ(settings.PortInfo.ReplyTimeout, 1200);
    ApplySoftwareChoices(settings, {"COM1", "9600", false, -1, 2});
    EXPECT_EQ(settings.PortInfo.PollMode, 2);
    ApplySoftwareChoices(settings, {"COM1", "9600", false, -1, 0});
    EXPECT_EQ(settings.PortInfo.PollMode, 0);
}
