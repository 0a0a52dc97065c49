// The monitor's console mode against real orvand services: each polls the
// simulator on a pseudo-terminal and serves its live stream on loopback;
// the console fills the model that the monitor's windows read.
#include "app/TMonitorState.h"
#include "model/UpsInfoRules.h"
#include "service/TConsoleSource.h"
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"
#include "support/RawHttpClient.h"
#include "support/UpsSimProcess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

namespace {

// One bus: the simulator with these units, listed by their names, and
// orvand polling it with its HTTP side on a port of its own.
struct Bus {
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    quint16 HttpPort = FreeLoopbackPort();

    ::testing::AssertionResult Start(const char *units, const std::vector<std::pair<quint8, QString>> &devices)
    {
        if (!Sim.Start({"--units", units, "--steady", "--commands"}))
            return ::testing::AssertionFailure() << Sim.ErrorText().toStdString();
        Daemon.WriteSettings(Sim.PortPath(),
                             "[Http]\nEnabled=1\nListen=127.0.0.1:" + QByteArray::number(HttpPort) + "\n");
        Daemon.WriteDevices(devices);
        return StartDaemon();
    }

    ::testing::AssertionResult StartDaemon()
    {
        if (!Daemon.Start() || !Daemon.WaitForOutput(QStringLiteral("HTTP server listening")))
            return ::testing::AssertionFailure() << Daemon.Output().toStdString();
        return ::testing::AssertionSuccess();
    }

    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(HttpPort)); }

    // orvand's own view of its units, by address.
    std::map<int, QJsonObject> Devices() const
    {
        std::map<int, QJsonObject> out;
        const RawHttpResponse response = HttpGet(HttpPort, "/api/devices");
        for (const QJsonValue &device : QJsonDocument::fromJson(response.Body).object().value("devices").toArray())
            out[device.toObject().value("address").toInt()] = device.toObject();
        return out;
    }
};

// The console's record of the unit listed under this name.
const TUpsInfo *Shown(const TMonitorState &state, const QString &name)
{
    for (int position = 1; position <= state.DeviceList.Count(); ++position)
        if (state.DeviceList.At(position)->NameText() == name)
            return &state.UpsInfo[state.DeviceList.At(position)->Addr];
    return nullptr;
}

bool AllOnline(const TMonitorState &state, int count)
{
    if (state.DeviceList.Count() != count)
        return false;
    for (int position = 1; position <= count; ++position) {
        const TUpsInfo &rec = state.UpsInfo[state.DeviceList.At(position)->Addr];
        if (rec.LinkState != kLinkOnline || rec.State < 0 || rec.InputVolt[0] == 0)
            return false;
    }
    return true;
}

QJsonArray Phases(const double (&values)[3])
{
    return {values[0], values[1], values[2]};
}

// Where the console's record and orvand's JSON of the same unit differ;
// empty when they agree.
QString Differences(const TUpsInfo &rec, const QJsonObject &json)
{
    QStringList out;
    const QJsonObject values = json.value("values").toObject();
    if (json.value("link").toInt() != rec.LinkState)
        out << QStringLiteral("link");
    if (json.value("state").toInt(-1) != rec.State)
        out << QStringLiteral("state %1 against %2").arg(rec.State).arg(json.value("state").toInt(-1));
    if (values.value("inputVoltage").toArray() != Phases(rec.InputVolt))
        out << QStringLiteral("input voltage");
    if (values.value("outputVoltage").toArray() != Phases(rec.OutputVolt))
        out << QStringLiteral("output voltage");
    if (values.value("loadPercent").toArray() != Phases(rec.LoadPercent))
        out << QStringLiteral("load");
    if (values.value("outputFrequency").toDouble() != rec.OutputFreq)
        out << QStringLiteral("frequency");
    if (values.value("dcVoltage").toDouble() != rec.DcVolt)
        out << QStringLiteral("dc voltage");
    if (values.value("batteryCapacityPercent").toInt() != rec.BattCapacity)
        out << QStringLiteral("battery capacity");
    if (values.value("batteryRuntimeMinutes").toInt() != rec.BattBackupTime)
        out << QStringLiteral("runtime");
    QJsonArray alarms;
    for (const QJsonValue &alarm : json.value("alarms").toArray())
        alarms.append(alarm.toObject().value("code"));
    QJsonArray shown;
    for (int i = 0; i < rec.AlarmCount; ++i)
        shown.append(rec.AlarmList[static_cast<std::size_t>(i)]);
    if (alarms != shown)
        out << QStringLiteral("alarms");
    return out.join(QStringLiteral(", "));
}

} // namespace

// What the console shows is what orvand serves, and a state change reaches
// it with orvand's event, without a request.
TEST(ConsoleClients, TheConsoleShowsWhatOrvandServesAndFollowsItsChanges)
{
    Bus bus;
    ASSERT_TRUE(bus.Start("1-3", {{1, QStringLiteral("UPS-01")}, {2, QStringLiteral("UPS-02")}, {3, QStringLiteral("UPS-03")}}));
    TMonitorState state;
    TConsoleSource console(state, {bus.Url()});
    std::vector<QJsonObject> events;
    QObject::connect(&console, &TConsoleSource::eventReceived,
                     [&events](int, const QJsonObject &event) { events.push_back(event); });
    console.Start();
    ASSERT_TRUE(WaitUntil([&] { return AllOnline(state, 3); }, 30000)) << console.StatusText().toStdString();
    EXPECT_TRUE(console.AnyLive());
    EXPECT_EQ(console.StatusText(), QStringLiteral("Live from orvand at 127.0.0.1:%1").arg(bus.HttpPort));

    // The units hold still (--steady), so both sides must come to agree
    // exactly; the console may be one look of the stream (200 ms) behind a
    // unit whose first reads are still settling its state.
    const auto disagreement = [&] {
        const std::map<int, QJsonObject> served = bus.Devices();
        QStringList out;
        if (served.size() != 3u)
            out << QStringLiteral("%1 units served").arg(served.size());
        for (const auto &[addr, json] : served) {
            const TUpsInfo *rec = Shown(state, json.value("name").toString());
            if (rec == nullptr || rec->Addr != addr)
                out << QStringLiteral("unit %1 not shown at its address").arg(addr);
            else if (const QString differences = Differences(*rec, json); !differences.isEmpty())
                out << QStringLiteral("unit %1: %2").arg(addr).arg(differences);
        }
        return out.join(QStringLiteral("; "));
    };
    EXPECT_TRUE(WaitUntil([&] { return disagreement().isEmpty(); }, 10000)) << disagreement().toStdString();

    const int before = Shown(state, QStringLiteral("UPS-02"))->State;
    ASSERT_TRUE(bus.Sim.Command(QStringLiteral("2:mains=0"))) << bus.Sim.ErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Shown(state, QStringLiteral("UPS-02"))->State != before; }, 30000));
    ASSERT_TRUE(WaitUntil([&] {
        for (const QJsonObject &event : events)
            if (event.value("address").toInt() == 2 && event.value("kind").toInt() == 1)
                return true;
        return false;
    }, 10000)) << events.size() << " events";
    ASSERT_TRUE(WaitUntil([&] {
        return Differences(*Shown(state, QStringLiteral("UPS-02")), bus.Devices()[2]).isEmpty();
    }, 10000)) << Differences(*Shown(state, QStringLiteral("UPS-02")), bus.Devices()[2]).toStdString();
    EXPECT_EQ(Shown(state, QStringLiteral("UPS-02"))->State, bus.Devices()[2].value("state").toInt());
    EXPECT_EQ(Shown(state, QStringLiteral("UPS-01"))->State, before) << "the other units stay as they were";
}

// A killed orvand leaves no value shown as current; when it runs again
// the console is live again by itself.
TEST(ConsoleClients, AKilledOrvandTurnsItsUnitsGreyUntilItRunsAgain)
{
    Bus bus;
    ASSERT_TRUE(bus.Start("1-2", {{1, QStringLiteral("UPS-01")}, {2, QStringLiteral("UPS-02")}}));
    TMonitorState state;
    TConsoleSource console(state, {bus.Url()});
    console.Start();
    ASSERT_TRUE(WaitUntil([&] { return AllOnline(state, 2); }, 30000)) << console.StatusText().toStdString();

    bus.Daemon.Signal(SIGKILL);
    ASSERT_NE(bus.Daemon.WaitForExit(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !console.AnyLive(); }, 30000));
    for (int position = 1; position <= 2; ++position) {
        const TUpsInfo &rec = state.UpsInfo[state.DeviceList.At(position)->Addr];
        EXPECT_EQ(rec.LinkState, kLinkLost) << position;
        EXPECT_EQ(rec.State, kStateUnknown) << position;
        EXPECT_EQ(rec.InputVolt[0], 0.0) << position;
        EXPECT_EQ(rec.BattCapacity, 0) << position;
    }
    EXPECT_EQ(state.DeviceList.Count(), 2) << "the units stay listed, without values";
    EXPECT_TRUE(console.StatusText().contains(QStringLiteral("orvand at 127.0.0.1:%1").arg(bus.HttpPort)))
        << console.StatusText().toStdString();

    ASSERT_TRUE(bus.StartDaemon());
    EXPECT_TRUE(WaitUntil([&] { return console.AnyLive() && AllOnline(state, 2); }, 60000))
        << console.StatusText().toStdString();
}

// Two buses, each with its own orvand, in one console: every unit keeps
// the address it has on its bus, though both buses use the same ones.
TEST(ConsoleClients, TwoOrvandsShowTwoBusesInOneConsole)
{
    Bus hallA;
    Bus hallB;
    ASSERT_TRUE(hallA.Start("1-2", {{1, QStringLiteral("A-01")}, {2, QStringLiteral("A-02")}}));
    ASSERT_TRUE(hallB.Start("1-2", {{1, QStringLiteral("B-01")}, {2, QStringLiteral("B-02")}}));
    TMonitorState state;
    TConsoleSource console(state, {hallA.Url(), hallB.Url()});
    console.Start();
    ASSERT_TRUE(WaitUntil([&] { return AllOnline(state, 4); }, 30000)) << console.StatusText().toStdString();

    const std::vector<TConsoleSource::TBusView> buses = console.Buses();
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[0].Host, QStringLiteral("127.0.0.1:%1").arg(hallA.HttpPort));
    EXPECT_EQ(buses[1].Host, QStringLiteral("127.0.0.1:%1").arg(hallB.HttpPort));
    EXPECT_EQ(buses[0].FirstPosition, 1);
    EXPECT_EQ(buses[1].FirstPosition, 3);
    EXPECT_EQ(buses[1].Port, hallB.Sim.PortPath());
    std::set<int> places;
    const struct {
        const char *name;
        int bus;
        int addr;
    } units[] = {{"A-01", 0, 1}, {"A-02", 0, 2}, {"B-01", 1, 1}, {"B-02", 1, 2}};
    for (const auto &unit : units) {
        const TDeviceNode *device = nullptr;
        int position = 0;
        for (int p = 1; p <= state.DeviceList.Count(); ++p)
            if (state.DeviceList.At(p)->NameText() == QLatin1String(unit.name)) {
                device = state.DeviceList.At(p);
                position = p;
            }
        ASSERT_NE(device, nullptr) << unit.name;
        places.insert(device->Addr);
        EXPECT_EQ(state.UpsInfo[device->Addr].Addr, unit.addr) << unit.name;
        EXPECT_EQ(console.BusOfPosition(position), unit.bus) << unit.name;
    }
    EXPECT_EQ(places.size(), 4u) << "no two units share a record";

    // One bus going down greys only its own units.
    hallB.Daemon.Signal(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !console.Buses()[1].Live; }, 30000));
    EXPECT_TRUE(console.AnyLive());
    EXPECT_EQ(Shown(state, QStringLiteral("B-01"))->LinkState, kLinkLost);
    EXPECT_EQ(Shown(state, QStringLiteral("A-01"))->LinkState, kLinkOnline);
    EXPECT_TRUE(console.StatusText().contains(QStringLiteral("orvand at 127.0.0.1:%1").arg(hallB.HttpPort)))
        << console.StatusText().toStdString();
}

// The console's Trace: while asked for, the stream brings the frames orvand
// sends and the replies it receives, as they went over the line; the units
// stay shown while the stream is asked for anew.
TEST(ConsoleClients, TheTraceShowsTheFramesOrvandSendsAndReceives)
{
    Bus bus;
    ASSERT_TRUE(bus.Start("1", {{1, QStringLiteral("UPS-01")}}));
    TMonitorState state;
    TConsoleSource console(state, {bus.Url()});
    std::vector<std::pair<bool, QByteArray>> frames;
    QObject::connect(&console, &TConsoleSource::frameReceived,
                     [&frames](int, bool sent, const QDateTime &, const QByteArray &bytes) { frames.emplace_back(sent, bytes); });
    console.Start();
    ASSERT_TRUE(WaitUntil([&] { return AllOnline(state, 1); }, 30000)) << console.StatusText().toStdString();
    EXPECT_TRUE(frames.empty()) << "no frames unless asked";

    int phaseChanges = 0;
    QObject::connect(&console.Connection(0), &TOrvandConnection::phaseChanged, [&phaseChanges] { ++phaseChanges; });
    console.SetFrames(true);
    auto both = [&] {
        bool sent = false;
        bool received = false;
        for (const auto &[tx, bytes] : frames)
            (tx ? sent : received) = true;
        return sent && received;
    };
    ASSERT_TRUE(WaitUntil(both, 30000)) << frames.size() << " frames";
    EXPECT_EQ(phaseChanges, 0) << "the console stayed live";
    EXPECT_TRUE(AllOnline(state, 1));
    for (const auto &[tx, bytes] : frames) {
        // Modbus RTU to and from unit 1: address, function 3 or 4 (or an
        // exception), and a CRC.
        ASSERT_GE(bytes.size(), 5) << bytes.toHex(' ').toStdString();
        EXPECT_EQ(quint8(bytes[0]), 1) << bytes.toHex(' ').toStdString();
        EXPECT_TRUE((quint8(bytes[1]) & 0x7f) == 3 || (quint8(bytes[1]) & 0x7f) == 4) << bytes.toHex(' ').toStdString();
        if (tx) {
            EXPECT_EQ(bytes.size(), 8) << "a read request";
        }
    }

    console.SetFrames(false);
    ASSERT_TRUE(WaitUntil([&] {
        const std::size_t seen = frames.size();
        WaitUntil([] { return false; }, 300);
        return frames.size() == seen;
    }, 10000)) << "frames stop once nobody asks";
    EXPECT_TRUE(console.AnyLive());
}
