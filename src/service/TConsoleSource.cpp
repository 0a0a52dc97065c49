/*
 * Feeds the monitor's device list and status table from orvand streams. Each bus's connection
 * signals reach handlers by the bus's index, and those handlers keep that bus's unit list and
 * records. A snapshot replaces a bus's list and records, and the placement is worked out again
 * only when the list changed. A unit message updates one known record, and a phase other than Live
 * clears every record of the bus and marks it lost. Rebuild maps each bus address to a place in
 * the shared table, and Show is the step that copies a record into FState, only for units that
 * have a place.
 */
#include "service/TConsoleSource.h"

#include "app/TMonitorState.h"
#include "model/TDeviceNode.h"
#include "model/UpsInfoRules.h"
#include "service/LiveRecordJson.h"

#include <QJsonArray>

#include <set>

TConsoleSource::TConsoleSource(TMonitorState &state, const QList<QUrl> &urls, QObject *parent)
    : QObject(parent), FState(state)
{
    // The lambdas capture the bus's index, not a pointer into FBuses, because push_back may move
    // the TBus elements; index is the position this bus takes when pushed at the end.
    for (const QUrl &url : urls) {
        const int index = static_cast<int>(FBuses.size());
        TBus bus;
        bus.Link = std::make_unique<TOrvandConnection>(url);
        TOrvandConnection *link = bus.Link.get();
        connect(link, &TOrvandConnection::snapshotReceived, this,
                [this, index](const QJsonObject &info, const QJsonArray &units) { OnSnapshot(index, info, units); });
        connect(link, &TOrvandConnection::unitReceived, this, [this, index](const QJsonObject &unit) { OnUnit(index, unit); });
        // A bus message only refreshes Info (its port and protocol); the list, records and status
        // are left as they are.
        connect(link, &TOrvandConnection::busReceived, this, [this, index](const QJsonObject &info) {
            FBuses[static_cast<std::size_t>(index)].Info = info;
        });
        connect(link, &TOrvandConnection::eventReceived, this,
                [this, index](const QJsonObject &event) { emit eventReceived(index, event); });
        connect(link, &TOrvandConnection::phaseChanged, this, [this, index] { OnPhase(index); });
        connect(link, &TOrvandConnection::frameReceived, this,
                [this, index](bool sent, const QDateTime &time, const QByteArray &bytes) {
                    emit frameReceived(index, sent, time, bytes);
                });
        FBuses.push_back(std::move(bus));
    }
}

TConsoleSource::~TConsoleSource()
{
    // Whoever listened may be going too.
    blockSignals(true);
    Stop();
}

void TConsoleSource::Start()
{
    for (TBus &bus : FBuses)
        bus.Link->Start();
}

void TConsoleSource::SetFrames(bool frames)
{
    for (TBus &bus : FBuses)
        bus.Link->SetFrames(frames);
}

void TConsoleSource::Stop()
{
    for (TBus &bus : FBuses)
        bus.Link->Stop();
}

// Positions are 1-based and run on across buses in FBuses order, counting only placed units: a bus
// with 3 placed units gets 1-3, the next with 2 gets 4-5, and units left out take no position.
std::vector<TConsoleSource::TBusView> TConsoleSource::Buses() const
{
    std::vector<TBusView> views;
    int position = 1;
    for (const TBus &bus : FBuses) {
        const int shown = static_cast<int>(bus.Slots.size());
        views.push_back({bus.Link->HostText(), bus.Info.value(QLatin1String("port")).toString(), position, shown,
                         bus.Link->Phase() == TOrvandConnection::TPhase::Live, bus.Link->Problem()});
        position += shown;
    }
    return views;
}

// Views are built anew each call; in the example above position 4 gives bus 1, and 0 or 6 give -1.
int TConsoleSource::BusOfPosition(int position) const
{
    const std::vector<TBusView> views = Buses();
    for (std::size_t bus = 0; bus < views.size(); ++bus)
        if (position >= views[bus].FirstPosition && position < views[bus].FirstPosition + views[bus].Count)
            return static_cast<int>(bus);
    return -1;
}

// The call stands before `&& found` so every bus still gets the file after one fails; the result
// is false when any bus found none.
bool TConsoleSource::TrustCaFile(const QString &pemFile)
{
    bool found = true;
    for (TBus &bus : FBuses)
        found = bus.Link->AddCaCertificates(pemFile) && found;
    return found;
}

// A linear search over every bus's places; Rebuild never hands out a place twice, so the first
// match is the only one.
std::optional<TConsoleSource::TUnitPlace> TConsoleSource::UnitAt(int slot) const
{
    for (std::size_t bus = 0; bus < FBuses.size(); ++bus)
        for (const auto &[addr, place] : FBuses[bus].Slots)
            if (place == slot)
                return TUnitPlace{static_cast<int>(bus), addr};
    return std::nullopt;
}

// at() throws std::out_of_range for a bad index; the client is made from the bus's connection once
// and then kept with the bus.
TOrvandClient &TConsoleSource::Client(int bus)
{
    TBus &entry = FBuses.at(static_cast<std::size_t>(bus));
    if (entry.Requests == nullptr)
        entry.Requests = entry.Link->MakeClient();
    return *entry.Requests;
}

bool TConsoleSource::AnyLive() const
{
    for (const TBus &bus : FBuses)
        if (bus.Link->Phase() == TOrvandConnection::TPhase::Live)
            return true;
    return false;
}

// A bad bus index, a missing field or a value outside 0-3 all give -1.
int TConsoleSource::ProtocolOf(int bus) const
{
    if (bus < 0 || bus >= BusCount())
        return -1;
    const int protocol = FBuses[static_cast<std::size_t>(bus)].Info.value(QLatin1String("protocol")).toInt(-1);
    return protocol >= 0 && protocol <= 3 ? protocol : -1;
}

// The parts go in this order: one part naming every live host, then one per bus that is not live
// in bus order, then the count left out.
QString TConsoleSource::StatusText() const
{
    QStringList live;
    QStringList down;
    for (const TBus &bus : FBuses) {
        switch (bus.Link->Phase()) {
        case TOrvandConnection::TPhase::Live: live << bus.Link->HostText(); break;
        case TOrvandConnection::TPhase::Connecting:
            down << (bus.Link->Problem().isEmpty()
                         ? QStringLiteral("connecting to orvand at %1").arg(bus.Link->HostText())
                         : QStringLiteral("%1; trying again").arg(bus.Link->Problem()));
            break;
        case TOrvandConnection::TPhase::Stopped:
            down << bus.Link->Problem();
            break;
        case TOrvandConnection::TPhase::Down:
            // The delay is rounded up to whole seconds: 1500 ms shows "2 s", 1000 ms "1 s".
            down << QStringLiteral("%1; trying again in %2 s")
                        .arg(bus.Link->Problem())
                        .arg((bus.Link->RetryDelayMs() + 999) / 1000);
        }
    }
    QStringList parts;
    if (!live.isEmpty())
        parts << QStringLiteral("Live from orvand at %1").arg(live.join(QStringLiteral(", ")));
    parts += down;
    if (FLeftOut > 0)
        parts << QStringLiteral("%1 units not shown (one console shows %2)").arg(FLeftOut).arg(TDeviceList::kCapacity);
    return parts.join(QStringLiteral(" · "));
}

// A unit whose record cannot be read is still listed, with a lost link. Names are cut to
// kNameSize, so a longer name compares as its cut form below.
void TConsoleSource::OnSnapshot(int index, const QJsonObject &info, const QJsonArray &units)
{
    TBus &bus = FBuses[static_cast<std::size_t>(index)];
    std::vector<std::pair<int, QString>> listed;
    std::map<int, TUpsInfo> records;
    std::set<int> seen;
    for (const QJsonValue &value : units) {
        const QJsonObject unit = value.toObject();
        const int addr = unit.value(QLatin1String("address")).toInt(-1);
        if (!TDeviceNode::IsBusAddress(addr) || !seen.insert(addr).second)
            continue; // a damaged message names no unit twice, nor one off the bus
        TUpsInfo rec;
        rec.Addr = static_cast<std::uint8_t>(addr);
        if (!ReadRecordJson(unit.value(QLatin1String("record")).toObject(), rec))
            rec.LinkState = kLinkLost;
        listed.emplace_back(addr, unit.value(QLatin1String("name")).toString().left(TDeviceNode::kNameSize));
        records[addr] = rec;
    }
    bus.Info = info;
    bus.Records = std::move(records);
    // With the same addresses and names in the same order and places already given, the layout
    // still holds and only records are copied. Any other change, or a first snapshot, places every
    // bus's units again.
    const bool sameList = listed == bus.Units;
    bus.Units = std::move(listed);
    if (sameList && !bus.Slots.empty()) {
        for (const auto &[addr, rec] : bus.Records)
            Show(bus, addr);
    } else {
        Rebuild();
    }
    emit statusChanged();
}

void TConsoleSource::OnUnit(int index, const QJsonObject &unit)
{
    TBus &bus = FBuses[static_cast<std::size_t>(index)];
    const int addr = unit.value(QLatin1String("address")).toInt(-1);
    const auto found = bus.Records.find(addr);
    if (found == bus.Records.end())
        return; // not in its snapshot: a new list comes as a new snapshot
    if (!ReadRecordJson(unit.value(QLatin1String("record")).toObject(), found->second))
        return; // a damaged message changes nothing
    found->second.Addr = static_cast<std::uint8_t>(addr);
    Show(bus, addr);
}

// Coming back to Live changes no record here; they stay as MarkDown left them until OnSnapshot or
// OnUnit writes them.
void TConsoleSource::OnPhase(int index)
{
    TBus &bus = FBuses[static_cast<std::size_t>(index)];
    if (bus.Link->Phase() != TOrvandConnection::TPhase::Live)
        MarkDown(bus);
    emit statusChanged();
}

void TConsoleSource::MarkDown(TBus &bus)
{
    for (auto &[addr, rec] : bus.Records) {
        rec.LinkState = kLinkLost;
        ClearUpsInfo(rec);
        Show(bus, addr);
    }
}

// A unit left out (no place) or without a record is skipped, so left-out units never touch the
// table.
void TConsoleSource::Show(const TBus &bus, int addr)
{
    const auto slot = bus.Slots.find(addr);
    const auto rec = bus.Records.find(addr);
    if (slot == bus.Slots.end() || rec == bus.Records.end())
        return;
    FState.UpsInfo[slot->second] = rec->second;
}

// Two buses that both use addresses 1 and 2: bus 0 keeps places 1 and 2; on bus 1 address 1 is
// taken, so the search finds 3, then address 2 finds 4. Once kCapacity places are taken, later
// units still count in total but get none.
void TConsoleSource::Rebuild()
{
    // A lone bus keeps every address as it is; more buses share the table.
    std::set<int> taken;
    int total = 0;
    for (TBus &bus : FBuses) {
        bus.Slots.clear();
        for (const auto &[addr, name] : bus.Units) {
            ++total;
            if (static_cast<int>(taken.size()) >= TDeviceList::kCapacity)
                continue;
            int slot = addr;
            if (taken.count(slot) != 0)
                for (slot = 1; taken.count(slot) != 0; ++slot) {
                }
            taken.insert(slot);
            bus.Slots[addr] = slot;
        }
    }
    FLeftOut = total - static_cast<int>(taken.size());

    // The table is reset first so places freed by the new layout keep no old record; the list is
    // built in bus order, then each bus's list order.
    TDeviceList list;
    FState.UpsInfo.Reset();
    for (const TBus &bus : FBuses)
        for (const auto &[addr, name] : bus.Units) {
            const auto slot = bus.Slots.find(addr);
            if (slot == bus.Slots.end())
                continue;
            list.AddDevice(TDeviceNode::Make(static_cast<quint8>(slot->second), name));
            Show(bus, addr);
        }
    FState.DeviceList = list;
    emit listChanged();
}
