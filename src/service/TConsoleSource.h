#pragma once

#include "model/TUpsInfo.h"
#include "service/TOrvandClient.h"
#include "service/TOrvandConnection.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

struct TMonitorState;

// The monitor's console mode: instead of polling a port it shows the buses
// of one or more orvand services, one TOrvandConnection per bus, by filling
// the same device list and status records that the engine fills, so every
// window reads them as it always does. Nothing is written to any bus and
// the device list file is never touched.
//
// The status table has one record per address of one bus. With several
// buses, each unit gets a place in the console's list and table: its own
// bus address when that place is free, otherwise the first free one; the
// record keeps the unit's address on its bus (TUpsInfo::Addr), which is
// what the windows show. Together the buses show at most
// TDeviceList::kCapacity units; beyond that the status text says how many
// are left out.
//
// While a bus's stream is down its units are shown with a lost link and
// cleared values at once, never as they were last heard.
class TConsoleSource : public QObject
{
    Q_OBJECT

public:
    struct TBusView {
        QString Host;    // host:port of its orvand
        QString Port;    // the bus's port on that host, as orvand names it
        int FirstPosition = 1; // its units' positions in the device list
        int Count = 0;
        bool Live = false;
        QString Problem; // why it is not live
    };

    TConsoleSource(TMonitorState &state, const QList<QUrl> &urls, QObject *parent = nullptr);
    ~TConsoleSource() override;

    // Certificates (PEM) every bus trusts for https besides the system's;
    // false when the file holds none.
    bool TrustCaFile(const QString &pemFile);

    void Start();
    void Stop();
    // Every bus's stream brings its frames too, or no longer.
    void SetFrames(bool frames);

    int BusCount() const { return static_cast<int>(FBuses.size()); }
    TOrvandConnection &Connection(int bus) { return *FBuses.at(static_cast<std::size_t>(bus)).Link; }
    std::vector<TBusView> Buses() const;
    // The bus of a unit at a 1-based list position; -1 when none.
    int BusOfPosition(int position) const;
    // The bus and the bus address of the unit at a place of the status
    // table; nothing for an empty place.
    struct TUnitPlace {
        int Bus = -1;
        int Address = 0;
    };
    std::optional<TUnitPlace> UnitAt(int slot) const;
    // The client for requests to the orvand of a bus, made on first use.
    TOrvandClient &Client(int bus);
    // Whether any bus is live: the windows' "port open".
    bool AnyLive() const;
    // One line for the status bar: the buses live, and each one that is not
    // with why and when it is tried again.
    QString StatusText() const;
    // Units left out because the buses together list more than one console shows.
    int UnitsLeftOut() const { return FLeftOut; }
    // The protocol of a bus as its orvand last said (0-3); -1 before that.
    int ProtocolOf(int bus) const;

signals:
    // The device list was made anew: the tree follows.
    void listChanged();
    // A live bus or one going down or coming back.
    void statusChanged();
    void eventReceived(int bus, const QJsonObject &event);
    void frameReceived(int bus, bool sent, const QDateTime &time, const QByteArray &bytes);

private:
    struct TBus {
        std::unique_ptr<TOrvandConnection> Link;
        QJsonObject Info;
        // Its units in its list order, by bus address, and their records as
        // its orvand last sent them.
        std::vector<std::pair<int, QString>> Units;
        std::map<int, TUpsInfo> Records;
        std::map<int, int> Slots; // bus address -> place in the console's table
        std::unique_ptr<TOrvandClient> Requests;
    };

    void OnSnapshot(int bus, const QJsonObject &info, const QJsonArray &units);
    void OnUnit(int bus, const QJsonObject &unit);
    void OnPhase(int bus);
    // Places every bus's units in the console's list and table.
    void Rebuild();
    void Show(const TBus &bus, int addr);
    void MarkDown(TBus &bus);

    TMonitorState &FState;
    std::vector<TBus> FBuses;
    int FLeftOut = 0;
};
