/*
 * Turns the control windows' commands into entries of the monitor state's command queue. The
 * port's protocol and the model name are read at each call, so a change to either applies to the
 * next command.
 */
#include "control/TControlRoute.h"

#include "app/TMonitorState.h"
#include "control/ControlCommands.h"
#include "control/ParaSetRules.h"

void TQueueControlRoute::BatteryTest(std::uint8_t addr, qint64 seconds)
{
    ControlCommands::QueueTest(FState.CmdQueue, FState.Settings.PortInfo.Protocol, addr, seconds);
}

void TQueueControlRoute::SwitchOutput(std::uint8_t addr, bool on)
{
    ControlCommands::Queue(FState.CmdQueue, addr, on ? ControlCommands::kRegTurnOn : ControlCommands::kRegTurnOff, 1);
}

void TQueueControlRoute::WriteParameter(std::uint8_t addr, int /*row*/, std::uint32_t reg, std::uint16_t value)
{
    ParaSetRules::QueueWrite(FState.CmdQueue, FState.Settings.PortInfo.Protocol, addr, FState.ModelName, reg, value);
}
