/*
 * Builds the software parameter window's list entries from stored settings, maps chosen entries
 * back to stored values, checks the choices and writes them into TSettings. Stored values that no
 * standard entry covers are appended to the lists, and ItemIndex and PollModeIndex fall back to
 * entry 0 when nothing matches. ApplySoftwareChoices checks nothing itself; SoftwareChoicesProblem
 * holds the checks.
 */
#include "app/SoftwareParaChoices.h"

#include "app/TSettings.h"
#include "model/TProtocolTraits.h"
#include "model/TextLanguage.h"
#include "serial/ComPortName.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <QSet>

namespace {

const char *const kBaudRates[] = {"2400", "4800", "9600"};

QString ComName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

} // namespace

QStringList PortListItems(const QString &storedComName, const QStringList &systemDevices)
{
    QStringList items;
    QSet<QString> comDevices;
    for (int number = 1; number <= kComPortCount; ++number) {
        items << ComName(number);
        // The system device each COM name maps to, so a reported device that COM1 to COM256
        // already cover is not listed a second time under another name.
        comDevices.insert(SystemPortName(ComName(number)));
    }
    for (const QString &device : systemDevices) {
        if (!comDevices.contains(device) && !items.contains(device))
            items << device;
    }
    if (!storedComName.isEmpty() && !items.contains(storedComName))
        items << storedComName;
    return items;
}

QStringList BaudListItems(qint32 storedBaudRate)
{
    QStringList items;
    for (const char *rate : kBaudRates)
        items << QLatin1String(rate);
    const QString stored = QString::number(storedBaudRate);
    if (storedBaudRate > 0 && !items.contains(stored))
        items << stored;
    return items;
}

int ItemIndex(const QStringList &items, const QString &text)
{
    return std::max(0, static_cast<int>(items.indexOf(text)));
}

qint32 BaudRateFromText(const QString &text)
{
    bool ok = false;
    const qint32 rate = text.toInt(&ok);
    // Any whole number passes as it is, 0 and negatives too; "9600 baud" is no number and gives
    // 2400.
    return ok ? rate : 2400;
}

QStringList PollModeItems(bool chinese)
{
    return {LanguageText(chinese, "固定节拍", "Fixed pace"), LanguageText(chinese, "总线节拍", "Pace of the bus"),
            LanguageText(chinese, "状态优先", "State first")};
}

int PollModeIndex(quint8 pollMode)
{
    // Entry positions equal the PollMode codes 1 and 2, so those map to themselves; 0, 3 or 255
    // map to entry 0.
    return pollMode == TPortInfo::kPollBusPace || pollMode == TPortInfo::kPollStateFirst ? pollMode : 0;
}

QStringList SystemSerialDevices()
{
    QStringList devices;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        devices << port.systemLocation();
    devices.sort();
    return devices;
}

QStringList ProtocolListItems()
{
    QStringList items;
    for (int item = 0; item < ProtocolListSize(); ++item)
        items << QString::fromLatin1(ProtocolListName(item));
    return items;
}

int ProtocolItemIndex(quint8 protocol)
{
    return ProtocolListItem(protocol);
}

quint8 ProtocolFromItem(int index, quint8 stored)
{
    const int protocol = ProtocolOfListItem(index);
    // Choosing the stored code's own entry again keeps the code: a stored 3 with the Modbus entry
    // still chosen stays 3 instead of becoming that entry's code.
    if (protocol < 0 || index == ProtocolItemIndex(stored))
        return stored;
    return static_cast<quint8>(protocol);
}

QString SoftwareChoicesProblem(const TSoftwareChoices &choices, quint8 language)
{
    const bool zh = IsChineseLanguage(language);
    const QString name = choices.ComName.trimmed();
    const QString problem = PortNameProblem(name);
    if (!problem.isEmpty())
        return LanguageText(zh, "端口应为 COMn、设备路径、tcp://主机:端口 或 modbus-tcp://主机:端口。\n",
                            "The port is COMn, a device path, tcp://HOST:PORT or modbus-tcp://HOST:PORT.\n")
               + problem;
    QString error;
    const std::optional<TNetworkAddress> address = ParseNetworkPortName(name, &error);
    const int chosen = ProtocolOfListItem(choices.ProtocolIndex);
    // A name that is no network address yields no address and passes; a modbus-tcp name fails
    // unless the chosen entry is a Modbus protocol, and no chosen entry (-1) fails too.
    if (address && address->Kind == TNetworkKind::ModbusTcp && !(chosen >= 0 && IsModbusProtocol(static_cast<quint8>(chosen))))
        return LanguageText(zh, "Modbus TCP 只能使用 Modbus 协议；其他协议请用 tcp://主机:端口。",
                            "Modbus TCP carries the Modbus protocol only; for another protocol use tcp://HOST:PORT.");
    return {};
}

void ApplySoftwareChoices(TSettings &settings, const TSoftwareChoices &choices)
{
    TPortInfo &port = settings.PortInfo;
    port.ComName = choices.ComName.trimmed();
    port.BaudRate = BaudRateFromText(choices.BaudText);
    // The entry is mapped against the protocol stored before this call, so an unchanged entry
    // keeps the old code.
    port.Protocol = ProtocolFromItem(choices.ProtocolIndex, port.Protocol);
    port.AutoStart = choices.AutoStart;
    // The entry index goes through the same mapping as a stored code; an index of -1 wraps to 255
    // and becomes 0.
    port.PollMode = static_cast<quint8>(PollModeIndex(static_cast<quint8>(choices.PollModeIndex)));
}
