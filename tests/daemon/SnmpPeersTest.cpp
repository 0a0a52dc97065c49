// UPS-MIB of orvand as the field's SNMP tools see it: Debian's snmpd as the
// master agent with the README's configuration, snmpget, snmpwalk and
// snmpbulkwalk as managers, snmptrapd as the NMS that receives the
// notifications, and upsc beside them; all on loopback, orvand polling the
// simulator on a pty.
#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/FileBytes.h"
#include "support/LoopbackPort.h"
#include "support/PeerProcess.h"
#include "support/UpsSimProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Root of the UPS-MIB subtree that every walk here starts from. The OIDs below are matched as text
// in snmptrapd's and the managers' -On output, so each keeps its leading dot as -On prints it.
const QString kMib = QStringLiteral(".1.3.6.1.2.1.33");
const QString kTrapOnBattery = QStringLiteral(".1.3.6.1.2.1.33.2.1");
const QString kTrapAlarmAdded = QStringLiteral(".1.3.6.1.2.1.33.2.3");
const QString kTrapAlarmRemoved = QStringLiteral(".1.3.6.1.2.1.33.2.4");
// Used both as a substring of trap lines and compared whole against walked values, so it must
// match either form exactly.
const QString kAlarmOnBattery = QStringLiteral(".1.3.6.1.2.1.33.1.6.3.2");

// Paths are relative to ORVAN_SOURCE_DIR, so the tests read the packaged configuration and README
// as they stand in the tree, not copies.
QByteArray SourceFile(const char *path)
{
    return ReadFileBytes(QStringLiteral(ORVAN_SOURCE_DIR "/") + QLatin1String(path));
}

// What snmptrapd has written so far; empty before it made the file.
QByteArray TrapLog(const QString &path)
{
    // A file that does not exist yet reads as empty instead of failing, so WaitUntil can poll it
    // before snmptrapd has created it.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One line of snmpwalk -On: ".1.3.6.1.2.1.33.1.1.5.0 = STRING: "UPS-07"".
struct TWalked {
    // Numeric OID with its leading dot; ByOid keys rows by it and OidLess orders them.
    QString Oid;
    // The word before the colon, such as INTEGER, Counter32, OID or Timeticks.
    QString Type;
    // Text after the type, with one pair of surrounding quotes removed.
    QString Value;
};

std::vector<TWalked> ParseWalk(const QString &out)
{
    // Only lines of the form ".oid = Type: value" match. "= No Such Object ..." and continuation
    // lines of multi-line strings have no type followed by a colon, so they are skipped rather
    // than parsed wrongly.
    static const QRegularExpression line(QStringLiteral("^(\\.[0-9.]+) = ([A-Za-z0-9-]+): ?(.*)$"));
    std::vector<TWalked> rows;
    // SkipEmptyParts drops the empty piece after the final newline.
    for (const QString &text : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        QString value = match.captured(3);
        // Quoted strings lose their quotes, so Value compares directly with names like UPS-07;
        // unquoted values such as Hex-STRING bytes are kept as printed.
        if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // Rows stay in the order the tool printed them, which the ordering check relies on.
        rows.push_back({match.captured(1), match.captured(2), value});
    }
    return rows;
}

// A repeated OID overwrites the earlier row. Looking up an absent OID with value() yields an empty
// TWalked, so such a check fails on the comparison instead of crashing.
QMap<QString, TWalked> ByOid(const std::vector<TWalked> &rows)
{
    QMap<QString, TWalked> out;
    for (const TWalked &row : rows)
        out.insert(row.Oid, row);
    return out;
}

// Dotted identifiers compared arc by arc.
bool OidLess(const QString &a, const QString &b)
{
    // SkipEmptyParts drops the empty piece before the leading dot, so arc i of each side lines up.
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Compares arcs as numbers. For ".1.3.6.1.2.1.33.1.9" against ".1.3.6.1.2.1.33.1.10", string
    // order would put 10 first; here 9 < 10 decides.
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i)
        if (left[i].toULongLong() != right[i].toULongLong())
            return left[i].toULongLong() < right[i].toULongLong();
    // When one OID is a prefix of the other, the shorter comes first. Equal OIDs give false, so a
    // duplicate row fails the strictly-increasing check.
    return left.size() < right.size();
}

// Each upsc line "name: value" is split at its first ": ". section(..., 1) keeps everything after
// it, so a value that itself holds ": " stays whole.
QMap<QString, QString> UpscVariables(const QString &out)
{
    QMap<QString, QString> values;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    return values;
}

// Each test gets its own scratch directory, simulator, daemon, snmpd and snmptrapd. The loopback
// ports are chosen in SetUp.
class SnmpPeers : public ::testing::Test
{
protected:
    QTemporaryDir Scratch;
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    PeerProcess Snmpd;
    PeerProcess Trapd;
    // Zero until SetUp picks free loopback ports.
    quint16 SnmpPort = 0;
    quint16 TrapPort = 0;

    // One Unix socket path, written both into snmpd's configuration and into the daemon's
    // settings, so the two meet there.
    QString AgentXSocket() const { return Scratch.filePath(QStringLiteral("agentx")); }
    // snmptrapd writes here through -Lf; TrapLog and Traps read it back.
    QString TrapFile() const { return Scratch.filePath(QStringLiteral("traps.log")); }

    void SetUp() override
    {
        // A missing tool fails the test with a hint at the installer instead of skipping it.
        for (const char *tool : {"/usr/sbin/snmpd", "/usr/sbin/snmptrapd", "/usr/bin/snmpwalk"})
            ASSERT_TRUE(QFile::exists(QLatin1String(tool))) << tool << ": scripts/deps.sh installs snmpd, snmptrapd, snmp";
        ASSERT_TRUE(Scratch.isValid());
        // Both ports are chosen before any configuration is written, because SnmpdConf and
        // StartTrapd embed them.
        SnmpPort = FreeLoopbackPort();
        TrapPort = FreeLoopbackPort();
    }

    // The README's snmpd.conf with this machine's ports, socket and users
    // in place of the site's.
    QByteArray SnmpdConf() const
    {
        // Each pair replaces one site-specific line of the packaged file with its loopback or
        // scratch equivalent.
        QByteArray conf = SourceFile("packaging/snmp/snmpd.conf");
        const std::pair<QByteArray, QByteArray> site[] = {
            {"agentAddress udp:161", "agentAddress udp:127.0.0.1:" + QByteArray::number(SnmpPort)},
            {"agentXSocket /var/agentx/master", "agentXSocket " + AgentXSocket().toUtf8()},
            // Whoever runs the test owns the socket.
            {"agentXPerms 0660 0755 Debian-snmp orvan", "agentXPerms 0600 0700"},
            {"nms.example.net:162", "127.0.0.1:" + QByteArray::number(TrapPort)},
        };
        // Each original line must be present. The EXPECT reports a packaged file that no longer
        // holds it, and replace() then changes nothing for that pair.
        for (const auto &[from, to] : site) {
            EXPECT_TRUE(conf.contains(from)) << from.constData();
            conf.replace(from, to);
        }
        return conf;
    }

    bool StartSnmpd()
    {
        const QString conf = Scratch.filePath(QStringLiteral("snmpd.conf"));
        WriteFileBytes(conf, SnmpdConf());
        // Set in this process so the snmpd child inherits it; persistent state then lives in the
        // scratch directory, also across the restart in the late-start test.
        qputenv("SNMP_PERSISTENT_DIR", Scratch.filePath(QStringLiteral("snmpd-state")).toUtf8());
        // -f keeps snmpd in the foreground, -C ignores default configuration files, -Lo logs to
        // standard output, and -M /nonexistent with -m "" loads no MIB files, so everything stays
        // numeric.
        const bool started = Snmpd.Start(QStringLiteral("/usr/sbin/snmpd"),
                                         {"-f", "-C", "-c", conf, "-Lo", "-M", "/nonexistent", "-m", "",
                                          "-p", Scratch.filePath(QStringLiteral("snmpd.pid"))});
        // Start alone is not enough: snmpd counts as up only once its version banner appears on
        // its output.
        return started && !Snmpd.AwaitOutput(QRegularExpression(QStringLiteral("NET-SNMP version"))).isEmpty();
    }

    bool StartTrapd()
    {
        const QString conf = Scratch.filePath(QStringLiteral("snmptrapd.conf"));
        // Lets snmptrapd log notifications sent with this community into TrapFile.
        WriteFileBytes(conf, "authCommunity log nms-traps\n");
        // -On logs numeric OIDs for Traps to match. The daemon is ready once its banner lands in
        // the log file, not when the process starts.
        return Trapd.Start(QStringLiteral("/usr/sbin/snmptrapd"),
                           {"-f", "-C", "-c", conf, "-M", "/nonexistent", "-m", "", "-On", "-Lf", TrapFile(),
                            "udp:127.0.0.1:" + QString::number(TrapPort)})
               && WaitUntil([&] { return TrapLog(TrapFile()).contains("NET-SNMP version"); }, 10000);
    }

    // orvand with [Snmp] enabled for these units of the simulator.
    // devices: address and name, the name as the device list file holds
    // it (GBK, any bytes).
    void StartDaemon(const QStringList &simArguments, const std::vector<std::pair<quint8, QByteArray>> &devices,
                     const QByteArray &agentx = {})
    {
        // --steady always comes first, ahead of the caller's unit arguments.
        ASSERT_TRUE(Sim.Start(QStringList{"--steady"} + simArguments)) << Sim.ErrorText().toStdString();
        // The AgentX address defaults to the scratch socket. A caller may pass another one, such
        // as the tcp: address in the refusing-socket test.
        Daemon.WriteSettings(Sim.PortPath(), "[Snmp]\nEnabled=1\nAgentXSocket="
                                                 + (agentx.isEmpty() ? AgentXSocket().toUtf8() : agentx) + "\n");
        // The fixture's own WriteDevices is used here, so name bytes reach the file unconverted.
        WriteDevices(devices);
        ASSERT_TRUE(Daemon.Start()) << Daemon.Output().toStdString();
    }

    void WriteDevices(const std::vector<std::pair<quint8, QByteArray>> &devices)
    {
        Daemon.WriteDevices({});
        QByteArray list;
        for (const auto &[addr, name] : devices) {
            // Each record is the raw bytes of one TDeviceNode, appended in the given order.
            // SetName takes the bytes as given, so GBK and invalid bytes survive.
            TDeviceNode node = TDeviceNode::Make(addr, QString());
            node.SetName(name);
            list.append(reinterpret_cast<const char *>(&node), sizeof node);
        }
        // The file replaces whatever the Daemon.WriteDevices call above left under Record.
        WriteFileBytes(TDeviceList::FilePath(Daemon.FilePath(QStringLiteral("Record"))), list);
    }

    // SNMPv3 authPriv as user nms; the context name picks the unit, so V3(7) passes "-n ups7".
    QStringList V3(int addr) const
    {
        return {"-v3", "-l", "authPriv", "-u", "nms", "-a", "SHA", "-A", "change-this-auth-pass", "-x", "AES",
                "-X", "change-this-priv-pass", "-n", QStringLiteral("ups%1").arg(addr)};
    }

    QString Agent() const { return QStringLiteral("127.0.0.1:%1").arg(SnmpPort); }

    ClientRun Snmp(const char *tool, const QStringList &access, const QStringList &rest)
    {
        // -On and -Ot print numeric OIDs and raw timeticks, and the MIB options load nothing, so
        // output matches ParseWalk. -t 3 -r 1 makes a dead agent fail within seconds.
        return RunProgram(QLatin1String(tool), access + QStringList{"-On", "-Ot", "-M", "/nonexistent", "-m", "", "-t", "3",
                                                                    "-r", "1", Agent()} + rest);
    }

    // Walks the unit's context every 200 ms until the test holds.
    bool WaitForWalk(int addr, const std::function<bool(const QMap<QString, TWalked> &)> &holds, int timeoutMs = 30000)
    {
        // Walks and parses again every 200 ms. A failed walk parses to an empty map, so holds just
        // returns false and the wait goes on.
        return WaitUntilSpaced([&] { return holds(ByOid(ParseWalk(Snmp("snmpwalk", V3(addr), {kMib}).Out))); }, 200,
                               timeoutMs);
    }

    static bool HasValue(const QMap<QString, TWalked> &walk, const char *oid, const QString &value)
    {
        // An absent OID counts as a mismatch, not a match against an empty value.
        return walk.contains(QLatin1String(oid)) && walk.value(QLatin1String(oid)).Value == value;
    }

    // Received notifications, one line each, as snmptrapd -On logs them.
    QStringList Traps(const QString &trapOid) const
    {
        // The trap OID must be followed by a tab or end the line, so a longer OID sharing its
        // prefix is not counted.
        QStringList out;
        for (const QByteArray &line : TrapLog(TrapFile()).split('\n'))
            if (line.contains(("OID: " + trapOid + "\t").toUtf8()) || line.endsWith(("OID: " + trapOid).toUtf8()))
                out << QString::fromUtf8(line);
        return out;
    }
};

} // namespace

// The packaged snmpd.conf must appear byte for byte inside README.md.
TEST_F(SnmpPeers, TheReadmeShowsTheConfigurationTheTestsRun)
{
    const QByteArray readme = SourceFile("README.md");
    const QByteArray conf = SourceFile("packaging/snmp/snmpd.conf");
    // An empty file would be trivially contained, so it is rejected first.
    ASSERT_FALSE(conf.isEmpty());
    EXPECT_TRUE(readme.contains(conf)) << "README.md must hold packaging/snmp/snmpd.conf as it stands";
}

// Walks, bulk walks and gets against upsc's view of the same unit, across three contexts.
TEST_F(SnmpPeers, AWalkOfAUnitsContextShowsWhatUpscShows)
{
    ASSERT_TRUE(StartSnmpd()) << Snmpd.ErrorText().toStdString();
    // Unit 9 is listed but not simulated. Its name ends with a byte that is not GBK, followed by
    // X.
    StartDaemon({"--units", "3,7"}, {{3, "Hall A"}, {7, "UPS-07"}, {9, "\xD2\xBB\xBA\xC5\xFFX"}});
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("SNMP: connected to snmpd at"))) << Daemon.Output().toStdString();
    // The state first, the nominal values once the parameter block is read:
    // walks before that would differ for no fault of ours.
    ASSERT_TRUE(WaitForWalk(7, [](const auto &walk) {
        return HasValue(walk, ".1.3.6.1.2.1.33.1.4.1.0", "3") && walk.contains(QLatin1String(".1.3.6.1.2.1.33.1.9.3.0"));
    })) << Daemon.Output().toStdString();

    const ClientRun walk = Snmp("snmpwalk", V3(7), {kMib});
    ASSERT_EQ(walk.ExitCode, 0) << walk.Err.toStdString();
    const std::vector<TWalked> rows = ParseWalk(walk.Out);
    ASSERT_FALSE(rows.empty()) << walk.Out.toStdString();
    // Each OID must be strictly greater than the one before it, as a walk returns them.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(OidLess(rows[i - 1].Oid, rows[i].Oid)) << rows[i - 1].Oid.toStdString() << " then " << rows[i].Oid.toStdString();

    // Every object has the type RFC 1628 gives it.
    const std::pair<const char *, const char *> types[] = {
        {".1.3.6.1.2.1.33.1.1.", "STRING"},    {".1.3.6.1.2.1.33.1.2.", "INTEGER"},
        {".1.3.6.1.2.1.33.1.3.1.", "Counter32"}, {".1.3.6.1.2.1.33.1.3.2.", "INTEGER"},
        {".1.3.6.1.2.1.33.1.3.3.", "INTEGER"}, {".1.3.6.1.2.1.33.1.4.", "INTEGER"},
        {".1.3.6.1.2.1.33.1.6.1.", "Gauge32"}, {".1.3.6.1.2.1.33.1.6.2.1.2.", "OID"},
        {".1.3.6.1.2.1.33.1.6.2.1.3.", "Timeticks"}, {".1.3.6.1.2.1.33.1.9.", "INTEGER"},
    };
    // The first prefix in the table that a row starts with gives its expected type; a row with no
    // matching prefix is an object the test does not expect.
    for (const TWalked &row : rows) {
        const auto *type = std::find_if(std::begin(types), std::end(types),
                                        [&](const auto &t) { return row.Oid.startsWith(QLatin1String(t.first)); });
        ASSERT_NE(type, std::end(types)) << "unexpected object " << row.Oid.toStdString();
        EXPECT_EQ(row.Type, QLatin1String(type->second)) << row.Oid.toStdString();
    }

    // The values are the unit's, as upsc shows them.
    const ClientRun upsc = RunProgram(QStringLiteral("upsc"), {Daemon.Ups(7)});
    ASSERT_EQ(upsc.ExitCode, 0) << upsc.Err.toStdString();
    const QMap<QString, QString> nut = UpscVariables(upsc.Out);
    const QMap<QString, TWalked> mib = ByOid(rows);
    // Scales the upsc value and rounds it: for example battery.voltage 27.3 with factor 10 gives
    // 273, the tenths of a volt the MIB carries.
    const auto number = [&](const char *name, double factor) {
        return QString::number(qRound64(nut.value(QLatin1String(name)).toDouble() * factor));
    };
    // Runtimes come from upsc in seconds and are divided as integers into minutes: 1250 seconds
    // gives 20.
    const std::pair<const char *, QString> expected[] = {
        {".1.3.6.1.2.1.33.1.1.5.0", QStringLiteral("UPS-07")},
        {".1.3.6.1.2.1.33.1.1.6.0", QStringLiteral("bus address 7")},
        {".1.3.6.1.2.1.33.1.2.1.0", QStringLiteral("2")}, // batteryNormal
        {".1.3.6.1.2.1.33.1.2.2.0", QStringLiteral("0")},
        {".1.3.6.1.2.1.33.1.2.3.0", QString::number(nut.value(QStringLiteral("battery.runtime")).toInt() / 60)},
        {".1.3.6.1.2.1.33.1.2.4.0", nut.value(QStringLiteral("battery.charge"))},
        {".1.3.6.1.2.1.33.1.2.5.0", number("battery.voltage", 10)},
        {".1.3.6.1.2.1.33.1.3.2.0", QStringLiteral("3")},
        {".1.3.6.1.2.1.33.1.3.3.1.3.1", number("input.L1-N.voltage", 1)},
        {".1.3.6.1.2.1.33.1.3.3.1.3.3", number("input.L3-N.voltage", 1)},
        {".1.3.6.1.2.1.33.1.4.1.0", QStringLiteral("3")}, // normal
        {".1.3.6.1.2.1.33.1.4.2.0", number("output.frequency", 10)},
        {".1.3.6.1.2.1.33.1.4.4.1.2.2", number("output.L2-N.voltage", 1)},
        {".1.3.6.1.2.1.33.1.4.4.1.5.1", nut.value(QStringLiteral("ups.L1.load"))},
        {".1.3.6.1.2.1.33.1.6.1.0", QStringLiteral("0")},
        {".1.3.6.1.2.1.33.1.9.3.0", nut.value(QStringLiteral("output.voltage.nominal"))},
        {".1.3.6.1.2.1.33.1.9.7.0", QString::number(nut.value(QStringLiteral("battery.runtime.low")).toInt() / 60)},
    };
    // An OID missing from the walk reads as an empty Value, so it shows up as a mismatch.
    for (const auto &[oid, value] : expected)
        EXPECT_EQ(mib.value(QLatin1String(oid)).Value, value) << oid << "\n" << walk.Out.toStdString() << upsc.Out.toStdString();

    // snmpbulkwalk (GETBULK) and snmpget see the same objects.
    const ClientRun bulk = Snmp("snmpbulkwalk", V3(7), {kMib});
    ASSERT_EQ(bulk.ExitCode, 0) << bulk.Err.toStdString();
    QStringList walkedOids, bulkOids;
    for (const TWalked &row : rows)
        walkedOids << row.Oid;
    for (const TWalked &row : ParseWalk(bulk.Out))
        bulkOids << row.Oid;
    // Same OIDs in the same order, so GETBULK paging neither skips nor repeats rows.
    EXPECT_EQ(bulkOids, walkedOids);
    // The second OID is one the agent does not serve, so snmpget reports it as No Such.
    const ClientRun get = Snmp("snmpget", V3(7), {".1.3.6.1.2.1.33.1.1.5.0", ".1.3.6.1.2.1.33.1.7.1.0"});
    EXPECT_TRUE(get.Out.contains(QStringLiteral(".1.3.6.1.2.1.33.1.1.5.0 = STRING: \"UPS-07\""))) << get.Out.toStdString();
    EXPECT_TRUE(get.Out.contains(QStringLiteral(".1.3.6.1.2.1.33.1.7.1.0 = No Such"))) << get.Out.toStdString();
    // Nothing is writable.
    const ClientRun set = RunProgram(QStringLiteral("snmpset"), V3(7) + QStringList{"-On", Agent(), ".1.3.6.1.2.1.33.1.1.5.0", "s", "x"});
    // Any failure exit counts; the test does not care which error snmpset reports.
    EXPECT_NE(set.ExitCode, 0);

    // Two contexts, two units; the v2c community of the README reaches unit 7 only.
    EXPECT_EQ(ByOid(ParseWalk(Snmp("snmpwalk", V3(3), {kMib}).Out)).value(".1.3.6.1.2.1.33.1.1.5.0").Value, QStringLiteral("Hall A"));
    // The v2c call names no context; the community alone selects unit 7.
    const QStringList v2c = {"-v2c", "-c", "ups7-public"};
    EXPECT_EQ(ByOid(ParseWalk(Snmp("snmpwalk", v2c, {kMib}).Out)).value(".1.3.6.1.2.1.33.1.1.5.0").Value, QStringLiteral("UPS-07"));

    // Unit 9 is listed but silent: its name, in GBK "\xD2\xBB\xBA\xC5" and a
    // byte that is no GBK, in UTF-8 with a replacement character; unknown
    // and communications lost, no values.
    const ClientRun name = Snmp("snmpget", V3(9), {"-Ox", ".1.3.6.1.2.1.33.1.1.5.0"});
    // -Ox prints the name as hex bytes; simplified() joins lines that snmpget wraps.
    EXPECT_EQ(name.Out.section(QStringLiteral("Hex-STRING:"), 1).simplified(), QStringLiteral("E4 B8 80 E5 8F B7 EF BF BD 58"))
        << name.Out.toStdString() << name.Err.toStdString();
    // Unit 9 sends nothing, so only the state, alarm count and alarm table rows can appear.
    const QMap<QString, TWalked> silent = ByOid(ParseWalk(Snmp("snmpwalk", V3(9), {kMib}).Out));
    EXPECT_EQ(silent.value(".1.3.6.1.2.1.33.1.2.1.0").Value, QStringLiteral("1"));
    EXPECT_EQ(silent.value(".1.3.6.1.2.1.33.1.4.1.0").Value, QStringLiteral("1"));
    EXPECT_EQ(silent.value(".1.3.6.1.2.1.33.1.6.1.0").Value, QStringLiteral("1"));
    EXPECT_TRUE(std::any_of(silent.begin(), silent.end(), [](const TWalked &row) {
        return row.Oid.startsWith(QLatin1String(".1.3.6.1.2.1.33.1.6.2.1.2.")) && row.Value == QLatin1String(".1.3.6.1.2.1.33.1.6.3.20");
    }));
    // Neither the battery charge nor output table rows appear for a silent unit.
    EXPECT_FALSE(silent.contains(".1.3.6.1.2.1.33.1.2.4.0"));
    EXPECT_FALSE(silent.contains(".1.3.6.1.2.1.33.1.4.4.1.2.1"));
    // A context of no listed unit has nothing.
    EXPECT_TRUE(ParseWalk(Snmp("snmpwalk", V3(5), {kMib}).Out).empty());
}

// snmptrapd must see the on-battery and alarm notifications, each naming the unit, and the alarm
// entry removed again.
TEST_F(SnmpPeers, NotificationsNameTheUnitThatWentOnBatteryAndRaisedAnAlarm)
{
    // snmptrapd starts first so its port is listening before snmpd sends anything.
    ASSERT_TRUE(StartTrapd());
    ASSERT_TRUE(StartSnmpd()) << Snmpd.ErrorText().toStdString();
    StartDaemon({"--units", "1,2", "--commands"}, {{1, "UPS-01"}, {2, "East 2"}});
    // Waits for unit 2 to show normal output before mains are cut, so the change is a real
    // transition.
    ASSERT_TRUE(WaitForWalk(2, [](const auto &walk) { return HasValue(walk, ".1.3.6.1.2.1.33.1.4.1.0", "3"); }))
        << Daemon.Output().toStdString();

    ASSERT_TRUE(Sim.Command(QStringLiteral("2:mains=0"))) << Sim.ErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !Traps(kTrapOnBattery).isEmpty(); }, 30000)) << TrapLog(TrapFile()).toStdString();
    // Only the first on-battery notification is checked.
    const QString onBattery = Traps(kTrapOnBattery).first();
    EXPECT_TRUE(onBattery.contains(QStringLiteral(".1.3.6.1.2.1.33.1.1.5.0 = STRING: \"East 2\""))) << onBattery.toStdString();
    // The first two varbinds must be present with any value; the third must be exactly 5.
    for (const char *varbind : {".1.3.6.1.2.1.33.1.2.3.0 = INTEGER: ", ".1.3.6.1.2.1.33.1.2.2.0 = INTEGER: ",
                                ".1.3.6.1.2.1.33.1.9.7.0 = INTEGER: 5"})
        EXPECT_TRUE(onBattery.contains(QLatin1String(varbind))) << varbind << "\n" << onBattery.toStdString();
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList added = Traps(kTrapAlarmAdded);
        return std::any_of(added.begin(), added.end(), [](const QString &line) { return line.contains(kAlarmOnBattery); });
    }, 10000)) << TrapLog(TrapFile()).toStdString();
    // The walk shows the battery and the alarm.
    ASSERT_TRUE(WaitForWalk(2, [](const auto &walk) {
        // State 5 together with the on-battery alarm row must both show in one walk.
        return HasValue(walk, ".1.3.6.1.2.1.33.1.4.1.0", "5")
               && std::any_of(walk.begin(), walk.end(), [](const TWalked &row) { return row.Value == kAlarmOnBattery; });
    }));

    // Back on mains: the on-battery entry leaves, named for the unit.
    ASSERT_TRUE(Sim.Command(QStringLiteral("2:mains=220"))) << Sim.ErrorText().toStdString();
    // The removal must carry both the alarm OID and the unit's name.
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList removed = Traps(kTrapAlarmRemoved);
        return std::any_of(removed.begin(), removed.end(), [](const QString &line) {
            return line.contains(kAlarmOnBattery) && line.contains(QStringLiteral("STRING: \"East 2\""));
        });
    }, 30000)) << TrapLog(TrapFile()).toStdString();

    // An alarm raised and cleared on unit 1: both notifications, with the
    // same entry and the unit's name. Fan fault is code 9.
    ASSERT_TRUE(Sim.Command(QStringLiteral("1:alarm=9"))) << Sim.ErrorText().toStdString();
    const QString fan = QStringLiteral(".1.3.6.1.2.1.33.1.6.3.16");
    // Returns the first line of that notification that holds the fan alarm, or an empty string
    // while there is none.
    const auto fanTrap = [&](const QString &trapOid) {
        const QStringList lines = Traps(trapOid);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(fan); });
        return found != lines.end() ? *found : QString();
    };
    ASSERT_TRUE(WaitUntil([&] { return !fanTrap(kTrapAlarmAdded).isEmpty(); }, 30000)) << TrapLog(TrapFile()).toStdString();
    ASSERT_TRUE(Sim.Command(QStringLiteral("1:clear=9"))) << Sim.ErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !fanTrap(kTrapAlarmRemoved).isEmpty(); }, 30000)) << TrapLog(TrapFile()).toStdString();
    // Captures the index of an entry in the alarm table and the value of its first column.
    static const QRegularExpression entry(QStringLiteral("\\.1\\.3\\.6\\.1\\.2\\.1\\.33\\.1\\.6\\.2\\.1\\.1\\.(\\d+) = INTEGER: (\\d+)"));
    const QRegularExpressionMatch added = entry.match(fanTrap(kTrapAlarmAdded));
    const QRegularExpressionMatch removed = entry.match(fanTrap(kTrapAlarmRemoved));
    ASSERT_TRUE(added.hasMatch() && removed.hasMatch()) << fanTrap(kTrapAlarmAdded).toStdString();
    // The entry's identifier column equals its own index.
    EXPECT_EQ(added.captured(1), added.captured(2));
    // The removal names the same entry that was added.
    EXPECT_EQ(added.captured(1), removed.captured(1));
    EXPECT_TRUE(fanTrap(kTrapAlarmRemoved).contains(QStringLiteral("STRING: \"UPS-01\"")));
}

// snmpd appears after orvand, then restarts, then the device list changes and a second program
// competes.
TEST_F(SnmpPeers, TheSubagentComesBackWhenSnmpdStartsLateAndWhenItRestarts)
{
    // snmpd is not there at the start: one clear line, polling goes on.
    StartDaemon({"--units", "4"}, {{4, "UPS-04"}});
    // Polling must go on while snmpd is absent.
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("SNMP: cannot reach snmpd's AgentX socket"))) << Daemon.Output().toStdString();
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("UPS-04 (address 4): Online"))) << Daemon.Output().toStdString();

    ASSERT_TRUE(StartSnmpd()) << Snmpd.ErrorText().toStdString();
    // The long timeout allows for the spacing between reconnect attempts.
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("SNMP: connected to snmpd"), 60000)) << Daemon.Output().toStdString();
    EXPECT_TRUE(WaitForWalk(4, [](const auto &walk) { return HasValue(walk, ".1.3.6.1.2.1.33.1.1.5.0", "UPS-04"); }));

    // snmpd restarts while orvand runs.
    Snmpd.Kill();
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("SNMP: snmpd closed the AgentX session"))) << Daemon.Output().toStdString();
    ASSERT_TRUE(StartSnmpd()) << Snmpd.ErrorText().toStdString();
    EXPECT_TRUE(WaitForWalk(4, [](const auto &walk) { return HasValue(walk, ".1.3.6.1.2.1.33.1.4.1.0", "3"); }, 60000))
        << Daemon.Output().toStdString();
    // Exactly one "cannot reach" line across the late start and the restart.
    EXPECT_EQ(Daemon.Output().count(QStringLiteral("SNMP: cannot reach")), 1) << Daemon.Output().toStdString();

    // The device list read again: unit 6 is served, unit 4 no more.
    WriteDevices({{6, "UPS-06"}});
    // SIGHUP rereads the device list written just above.
    Daemon.Signal(SIGHUP);
    EXPECT_TRUE(WaitForWalk(6, [](const auto &walk) { return HasValue(walk, ".1.3.6.1.2.1.33.1.1.5.0", "UPS-06"); }))
        << Daemon.Output().toStdString();
    // Unit 4's context is empty once it leaves the list.
    EXPECT_TRUE(ParseWalk(Snmp("snmpwalk", V3(4), {kMib}).Out).empty());
    EXPECT_FALSE(Daemon.Output().contains(QStringLiteral("SNMP: snmpd refused"))) << Daemon.Output().toStdString();

    // A second program with the same contexts on this snmpd is refused and
    // says so; the first keeps serving.
    DaemonProcess second;
    // COMX names no real port; the second program registers the same upsN contexts on the same
    // snmpd.
    second.WriteSettings(QStringLiteral("COMX"), "[Snmp]\nEnabled=1\nAgentXSocket=" + AgentXSocket().toUtf8() + "\n");
    second.WriteDevices({{6, QStringLiteral("Other")}});
    ASSERT_TRUE(second.Start()) << second.Output().toStdString();
    EXPECT_TRUE(second.WaitForOutput(QStringLiteral("SNMP: snmpd refused UPS-MIB in a context upsN"))) << second.Output().toStdString();
    // The refusal leaves the first program's registration in place.
    EXPECT_TRUE(WaitForWalk(6, [](const auto &walk) { return HasValue(walk, ".1.3.6.1.2.1.33.1.1.5.0", "UPS-06"); }));
}

// A closed port and a peer that speaks no AgentX are both reported once, while polling and the NUT
// side go on.
TEST_F(SnmpPeers, ASocketThatRefusesIsLoggedOnceAndNothingElseStops)
{
    // A TCP AgentX address where nobody listens, and garbage from a peer
    // that accepts and talks no AgentX.
    PeerProcess garbage;
    const quint16 port = FreeLoopbackPort();
    // socat forks per connection and sends up to 4096 bytes of "garbage" lines, then closes.
    ASSERT_TRUE(garbage.Start(QStringLiteral("socat"), {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port),
                                                        QStringLiteral("SYSTEM:yes garbage | head -c 4096")}));
    // Waits until socat accepts connections, so the daemon meets the garbage peer and not a closed
    // port.
    ASSERT_TRUE(WaitUntil([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }, 10000));
    StartDaemon({"--units", "1"}, {{1, "UPS-01"}}, "tcp:127.0.0.1:" + QByteArray::number(port));
    // A peer that accepts but speaks no AgentX is reported as unreachable, in the same words as a
    // closed socket.
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("SNMP: cannot reach snmpd's AgentX socket tcp:127.0.0.1:"))) << Daemon.Output().toStdString();
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("UPS-01 (address 1): Online"))) << Daemon.Output().toStdString();
    const ClientRun upsc = RunProgram(QStringLiteral("upsc"), {Daemon.Ups(1), QStringLiteral("ups.status")});
    EXPECT_EQ(upsc.Out.trimmed(), QStringLiteral("OL")) << upsc.Err.toStdString();
    // Still running after a few attempts.
    QElapsedTimer waited;
    waited.start();
    // Used as a 4-second pause: the predicate turns true only after 4000 ms, within the 6000 ms
    // limit.
    WaitUntil([&] { return waited.elapsed() > 4000; }, 6000);
    // Retries during that pause add no further lines.
    EXPECT_EQ(Daemon.Output().count(QStringLiteral("SNMP: cannot reach")), 1) << Daemon.Output().toStdString();
    Daemon.Signal(SIGTERM);
    EXPECT_EQ(Daemon.WaitForExit(), 0) << Daemon.Output().toStdString();
}
