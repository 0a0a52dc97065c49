/*
 * Tests that TServiceSettings::Load gives defaults when the settings file does not exist, then
 * reads each section of a written file. The written values probe how numbers are parsed, clamped
 * into range or replaced by defaults, and how relative paths are resolved beside the file.
 * TListenAddress::ParseList is tested on its own: good ADDRESS:PORT items are kept and each bad
 * one gets a problem text.
 */
#include "service/TServiceSettings.h"

#include "service/TListenAddress.h"
#include "support/FileBytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TServiceSettings, DefaultsThenTheirSectionsOfTheSettingsFile)
{
    // The directory starts empty and nothing is written at path before the first Load, so defaults
    // come from a missing file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UserParaIni.ini"));
    const TServiceSettings defaults = TServiceSettings::Load(path);
    EXPECT_FALSE(defaults.NutServer.Enabled);
    EXPECT_EQ(defaults.NutServer.Listen, QStringLiteral("127.0.0.1:3493"));
    EXPECT_EQ(defaults.NutServer.LowRuntime, 300);
    EXPECT_EQ(defaults.NutServer.IdleTimeout, 0) << "idle clients are kept";
    EXPECT_TRUE(defaults.Notify.Command.isEmpty());
    EXPECT_FALSE(defaults.ModbusServer.Enabled);
    EXPECT_EQ(defaults.ModbusServer.Listen, QStringLiteral("127.0.0.1:1502"));
    EXPECT_EQ(defaults.ModbusServer.MaxClients, 32);
    EXPECT_EQ(defaults.ModbusServer.IdleTimeout, 300);
    EXPECT_FALSE(defaults.Snmp.Enabled);
    EXPECT_EQ(defaults.Snmp.AgentXSocket, QStringLiteral("/var/agentx/master"));
    EXPECT_EQ(defaults.Snmp.Contexts, QStringLiteral("ups"));
    // The users file is placed beside the settings file, whatever its name.
    EXPECT_EQ(TServiceSettings::UsersFile(path), dir.filePath(QStringLiteral("upsd.users")));

    // The nutserver section and its enabled key are written in lower case and still read; the
    // CommPort section belongs to nothing tested here and must not disturb the rest.
    WriteFileBytes(path, "[CommPort]\nComName=COM2\n"
                         "[nutserver]\nenabled=1\nListen = 0.0.0.0:3493, [::1]:3494\nLowRuntime=0x258\n"
                         "MaxClients=0\nIdleTimeout=abc\n"
                         "CertFile=tls/orvand.pem\nKeyFile=/etc/orvan/orvand.key\nRequireTls=1\n"
                         "[Notify]\nCommand=/usr/local/bin/ups-mail \"a b\"\nTimeout=99999\n"
                         "[ModbusServer]\nEnabled=1\nListen=[::1]:502,127.0.0.1:1502\nMaxClients=5000\nIdleTimeout=0\n"
                         "[Snmp]\nEnabled=1\nAgentXSocket=tcp:127.0.0.1:705\nContexts=unit\n");
    const TServiceSettings read = TServiceSettings::Load(path);
    EXPECT_TRUE(read.NutServer.Enabled);
    // Listen is kept as the raw text, spaces included; splitting it into addresses is
    // TListenAddress's work.
    EXPECT_EQ(read.NutServer.Listen, QStringLiteral("0.0.0.0:3493, [::1]:3494"));
    // LowRuntime=0x258 is read as hexadecimal: 0x258 = 600.
    EXPECT_EQ(read.NutServer.LowRuntime, 600);
    EXPECT_EQ(read.NutServer.MaxClients, 1);     // brought into range
    // An unparsable IdleTimeout falls back to the default of 0, whereas ModbusServer's
    // IdleTimeout=0 is raised to 1 below, so 0 is in range only for the NUT server.
    EXPECT_EQ(read.NutServer.IdleTimeout, 0);    // no number: the default
    // A relative file is taken from beside the settings file.
    EXPECT_EQ(read.NutServer.CertFile, dir.filePath(QStringLiteral("tls/orvand.pem")));
    EXPECT_EQ(read.NutServer.KeyFile, QStringLiteral("/etc/orvan/orvand.key"));
    EXPECT_TRUE(read.NutServer.RequireTls);
    EXPECT_TRUE(defaults.NutServer.CertFile.isEmpty() && !defaults.NutServer.RequireTls);
    EXPECT_EQ(read.Notify.Command, QStringLiteral("/usr/local/bin/ups-mail \"a b\""));
    // Timeout=99999 is held to at most 3600, and ModbusServer's MaxClients=5000 to 1024, while
    // NutServer's MaxClients=0 is raised to 1.
    EXPECT_EQ(read.Notify.Timeout, 3600);
    EXPECT_TRUE(read.ModbusServer.Enabled);
    EXPECT_EQ(read.ModbusServer.Listen, QStringLiteral("[::1]:502,127.0.0.1:1502"));
    EXPECT_EQ(read.ModbusServer.MaxClients, 1024);
    EXPECT_EQ(read.ModbusServer.IdleTimeout, 1);
    EXPECT_TRUE(read.Snmp.Enabled);
    EXPECT_EQ(read.Snmp.AgentXSocket, QStringLiteral("tcp:127.0.0.1:705"));
    EXPECT_EQ(read.Snmp.Contexts, QStringLiteral("unit"));
}

TEST(TListenAddress, ReadsAddressesAndPortsAndNamesWhatItCannot)
{
    QStringList problems;
    const QList<TListenAddress> addresses = TListenAddress::ParseList(
        QStringLiteral("127.0.0.1:3493, [::1]:3494,localhost:0,0.0.0.0:1, ::1:3493, host.example:3493, 1.2.3.4:70000, :3493"),
        &problems);
    QStringList texts;
    for (const TListenAddress &address : addresses)
        texts << address.Text();
    EXPECT_EQ(texts, (QStringList{"127.0.0.1:3493", "[::1]:3494", "127.0.0.1:0", "0.0.0.0:1"}));
    EXPECT_EQ(problems, (QStringList{"\"::1:3493\" is no ADDRESS:PORT", "\"host.example:3493\" is no ADDRESS:PORT",
                                     "\"1.2.3.4:70000\" is no ADDRESS:PORT", "\":3493\" is no ADDRESS:PORT"}));
}
