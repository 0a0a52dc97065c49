/*
 * Chooses which listed devices the HTTP side shows and which parts of their records it can show.
 * ExportedDevices pairs each node that has a bus address with its record, FilledValues says which
 * battery values a protocol reports, and ActiveAlarmCodes gives a record's alarm codes once each.
 */
#include "service/ExportedDevice.h"

#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "model/TProtocolTraits.h"

#include <algorithm>
#include <bitset>

bool TExportedDevice::Online() const
{
    return Link == kLinkOnline;
}

std::vector<TExportedDevice> ExportedDevices(const TDeviceList &devices, const TUpsInfoTable &records,
                                             bool portOpened)
{
    std::vector<TExportedDevice> out;
    std::bitset<TUpsInfoTable::kSize> seen;
    for (int position = 1; position <= devices.Count(); ++position) {
        const TDeviceNode *node = devices.At(position);
        // Nodes without a bus address are skipped, and so are later nodes on an address already
        // seen, so each address gives one entry named after its first node.
        if (!node->HasBusAddress() || seen.test(node->Addr))
            continue;
        seen.set(node->Addr);
        const TUpsInfo &rec = records[node->Addr];
        // While the port is closed, every device is shown as lost, whatever its record last held.
        out.push_back({node->Addr, node->NameText(), &rec, portOpened ? rec.LinkState : std::uint8_t{kLinkLost}});
    }
    return out;
}

TFilledValues FilledValues(quint8 protocol)
{
    // A protocol that does not report battery charge leaves both flags false; the others get the
    // defaults of TFilledValues.
    if (!ProtocolReportsBatteryCharge(protocol))
        return {false, false};
    return {};
}

std::vector<qint32> ActiveAlarmCodes(const TUpsInfo &rec)
{
    std::vector<qint32> codes;
    // AlarmCount is capped at the list size. Repeated codes keep the position of their first
    // occurrence.
    const int count = std::min<int>(rec.AlarmCount, kAlarmListSize);
    for (int i = 0; i < count; ++i)
        if (std::find(codes.begin(), codes.end(), rec.AlarmList[i]) == codes.end())
            codes.push_back(rec.AlarmList[i]);
    return codes;
}
