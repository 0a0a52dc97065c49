/*
 * Maps the NUT instant commands onto queued control writes. The list offered depends on the
 * protocol through ControlCommandsVisible, and Queue checks every name against that same list
 * first, so a command that is not offered is refused before anything is queued. Queue returns
 * nothing once the command is queued, or else the NUT error word to answer.
 */
#include "service/NutInstCmds.h"

#include "app/MainCommandRules.h"
#include "control/ControlCommands.h"
#include "service/NutErr.h"
#include "service/NutText.h"

namespace NutInstCmds {

namespace {

// The offered names in listing order; Description looks its texts up here too.
constexpr NutText::TNamedText kCommands[] = {
    {"load.off", "Turn off the load immediately"},
    {"load.on", "Turn on the load immediately"},
    {"test.battery.start", "Start a battery test; optional value: seconds (default 10)"},
    {"test.battery.stop", "Stop a running battery test"},
};

// No value gives the default. Otherwise a decimal whole number from 1 to 65535 is taken: "30"
// gives 30, while "0", "70000" or "1.5" give nothing and lead to INVALID-VALUE.
std::optional<qint64> TestSeconds(const std::optional<QByteArray> &value)
{
    if (!value)
        return kDefaultTestSeconds;
    bool ok = false;
    const qint64 seconds = value->toLongLong(&ok, 10);
    if (!ok || seconds < 1 || seconds > 0xFFFF)
        return std::nullopt;
    return seconds;
}

} // namespace

QByteArrayList Supported(quint8 protocol)
{
    QByteArrayList names;
    if (ControlCommandsVisible(protocol))
        for (const NutText::TNamedText &cmd : kCommands)
            names << QByteArray(cmd.Name);
    return names;
}

QString Description(QByteArrayView name)
{
    return NutText::TextNamed(kCommands, name);
}

std::optional<QByteArray> Queue(TCommandQueue &queue, quint8 protocol, std::uint8_t addr, QByteArrayView name,
                                const std::optional<QByteArray> &value)
{
    if (!Supported(protocol).contains(name.toByteArray()))
        return QByteArray(NutErr::kCmdNotSupported);
    if (name == "test.battery.start") {
        const std::optional<qint64> seconds = TestSeconds(value);
        if (!seconds)
            return QByteArray(NutErr::kInvalidValue);
        ControlCommands::QueueTest(queue, protocol, addr, *seconds);
        return std::nullopt;
    }
    // The other commands take no value; one given is a mistake worth saying.
    if (value)
        return QByteArray(NutErr::kInvalidArgument);
    // Stopping a test is queued as a test of 0 seconds. Only four names pass the Supported check,
    // so the final else is load.on.
    if (name == "test.battery.stop")
        ControlCommands::QueueTest(queue, protocol, addr, 0);
    else if (name == "load.off")
        ControlCommands::Queue(queue, addr, ControlCommands::kRegTurnOff, 1);
    else
        ControlCommands::Queue(queue, addr, ControlCommands::kRegTurnOn, 1);
    return std::nullopt;
}

} // namespace NutInstCmds
