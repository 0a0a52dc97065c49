/*
 * Checks two helpers of process description: picking the systemd service unit out of the text of a
 * cgroup listing, and naming the process that listens on a local TCP port, along with the note
 * built from that name. The port test listens from the test process itself, so the described
 * process is known in advance.
 */
#include "service/ProcessDescription.h"

#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <unistd.h>

#include <gtest/gtest.h>

TEST(ProcessDescription, TheServiceUnitIsTheLastServiceInTheCgroupPath)
{
    const struct {
        const char *Cgroups;
        const char *Unit;
    } cases[] = {
        {"0::/system.slice/system-orvand.slice/orvand@hall-b.service\n", "orvand@hall-b.service"},
        {"0::/system.slice/orvand.service\n", "orvand.service"},
        // The legacy hierarchies list it too; a service's own sub-cgroup.
        {"12:pids:/system.slice/orvand.service\n1:name=systemd:/system.slice/orvand.service\n0::/\n", "orvand.service"},
        {"0::/system.slice/orvand@a.service/payload\n", "orvand@a.service"},
        {"0::/user.slice/user-1000.slice/session-3.scope\n", ""},
        {"0::/\n", ""},
        {"", ""},
    };
    // The unit is the last path element ending in .service, even when a sub-cgroup follows it. A
    // scope, the root path or empty text gives an empty name.
    for (const auto &c : cases)
        EXPECT_EQ(ServiceUnitInCgroups(c.Cgroups), QLatin1String(c.Unit)) << c.Cgroups;
}

TEST(ProcessDescription, ThePortsListenerIsFoundWithItsCommandLine)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The test process is the listener, so the description must start with its own program name
    // and carry its pid. The in-use note wraps that same description.
    const QString described = DescribePortListener(server.serverPort());
    const QString program = QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1);
    EXPECT_TRUE(described.startsWith(program)) << described.toStdString();
    EXPECT_TRUE(described.contains(QStringLiteral(", process %1").arg(::getpid()))) << described.toStdString();
    EXPECT_EQ(PortInUseNote(server.serverPort()), QStringLiteral(" (in use by %1)").arg(described));

    // A port nobody listens on and a negative pid both describe to an empty string, and the note
    // is then empty too.
    const quint16 free = FreeLoopbackPort();
    EXPECT_EQ(DescribePortListener(free), QString());
    EXPECT_EQ(PortInUseNote(free), QString());
    EXPECT_EQ(DescribeProcess(-5), QString());
}
